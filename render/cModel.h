// The drawable geometry every visible thing is made of: one block of vertices in one of the fixed vertex
// formats and one or more material slots, each with its own indices, material and stage textures. A model
// does not draw itself: the transform pass marks its slots and the renderer draws them. Subclasses build.
// A kind whose build is mostly the writing of its vertices may leave that writing pending: its Build sets
// what the simulation reads (the used sizes, its own counts) and keeps what the writing needs, and
// WriteGeometry writes the vertices and indices when the geometry is first read. Every read of the vertex
// or index data, every lock and every change to the storage or the vertex format writes pending geometry
// first, so that a reader finds what the build would have written there and then. The writing may read
// state of the kind's own that changes in the simulation (a particle system's slots): the frame writes it
// only before the transform pass builds again, never between that pass and the draw, so a reader after a
// write and before the next build finds the new state.
#pragma once

#include "base/cArray.h"
#include "base/cMatrix4.h"
#include "base/cString.h"

#include <cstdint>

class cBody;
class cMaterial;
class cTexture;
class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;

enum VertexFormat
{
    VERTEX_XYZ_DIFFUSE = 0,             // 16 bytes
    VERTEX_XYZ_DIFFUSE_TEX1 = 1,        // 24 bytes
    VERTEX_XYZ_NORMAL_TEX1 = 2,         // no stride: not used
    VERTEX_XYZ_NORMAL_DIFFUSE = 3,      // no stride: not used
    VERTEX_XYZ_NORMAL_DIFFUSE_TEX1 = 4, // 36 bytes
    VERTEX_XYZ_NORMAL_TEX2 = 5,         // no stride: not used
    VERTEX_XYZ_DIFFUSE_TEX2 = 6,        // no stride: not used
    VERTEX_XYZ_NORMAL_DIFFUSE_TEX2 = 7, // no stride: not used
    VERTEX_FORMAT_COUNT = 8
};

// the vertices of formats 0 and 1 as the builds write them
struct VertexDiffuse
{
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(VertexDiffuse) == 16, "the layout of vertex format 0");

struct VertexDiffuseTex1
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(VertexDiffuseTex1) == 24, "the layout of vertex format 1");

enum IndexFormat
{
    INDEX_16 = 0,
    INDEX_32 = 1,
    INDEX_FORMAT_COUNT = 2
};

class cModelSlot
{
public:
    uint8_t* indexData = nullptr; // system memory, or the locked hardware buffer
    int32_t usedIndexBytes = 0;
    int32_t allocatedIndexBytes = 0;
    cMaterial* material = nullptr;                // held through an allocation entry when managed
    cTexture* stageTextures[8] = {};              // overrides of the material's stage textures
    bool drawPending = false;                     // set by the transform pass, cleared by the renderer
    cString* name = nullptr;                      // owned
    IDirect3DIndexBuffer9* indexBuffer = nullptr; // hardware mode only
};

class cModel
{
public:
    static const int STAGES = 8;

    cModel();
    virtual ~cModel();
    cModel(const cModel&) = delete;
    cModel& operator=(const cModel&) = delete;

    virtual void Build();           // the base only clears the rebuild flag
    virtual void Animate(float dt); // the base advances the colour fade
    // an override that does anything while the model is hidden clears hiddenIdle
    virtual void UpdateTransform(const cMatrix4& parent, bool mark);

    // writes the geometry the last Build left pending, once
    void WritePendingGeometry()
    {
        if (!geometryPending) return;
        geometryPending = false;
        WriteGeometry();
    }
    bool IsGeometryPending() const { return geometryPending; }

    static uint32_t GetFVF(int format); // the Direct3D flexible-vertex-format code
    static int GetStride(int format);   // 0 for the formats no model uses
    static uint32_t GetD3DIndexFormat(int format);
    static int GetIndexSize(int format) { return format == INDEX_32 ? 4 : 2; } // 2 for formats not known

    // geometry storage
    void SetVertexFormat(int format) // before the first resize
    {
        WritePendingGeometry();
        vertexFormat = format;
    }
    int GetVertexFormat() const { return vertexFormat; }
    int GetIndexFormat() const { return indexFormat; }
    void ResizeVertices(int n);
    void SetVertexCount(int n, bool grow);
    int GetVertexCount() const;
    // the geometry as the last Build left it: writing what it left pending does not change that
    uint8_t* GetVertexData() const
    {
        const_cast<cModel*>(this)->WritePendingGeometry();
        return vertexData;
    }
    int GetAllocatedVertexBytes() const { return allocatedVertexBytes; }
    void ResizeIndices(int slot, int n);
    void SetIndexCount(int slot, int n, bool grow);
    int GetIndexCount(int slot);
    uint8_t* GetIndexData(int slot);
    int GetAllocatedIndexBytes(int slot);
    void LockVertices();
    void UnlockVertices();
    void LockIndices(int slot);
    void UnlockIndices(int slot);
    void DestroyGeometry();                              // afterwards no slots and no storage
    void SetHardwareMode(bool on) { hardwareMode = on; } // before the first resize
    bool IsHardwareMode() const { return hardwareMode; }
    IDirect3DVertexBuffer9* GetVertexBuffer() const
    {
        const_cast<cModel*>(this)->WritePendingGeometry();
        return vertexBuffer;
    }

    // slots, materials and textures; a negative slot or a stage outside 0 to 7 reads as empty and changes
    // nothing
    void EnsureSlots(int n);
    int GetSlotCount() const { return slots.GetCount(); }
    cModelSlot& GetSlot(int slot); // slot 0 or more; grows the slot array as every slot access does
    void SetSlotName(int slot, const cString& text);
    const cString& GetSlotName(int slot);
    int FindSlot(const cString& slotName) const; // -1 when no slot bears it
    void AssignSlotMaterial(int slot, cMaterial* material);
    void AssignMaterial(cMaterial* material);
    void SetSlotMaterial(int slot, const cString& materialName);
    void SetMaterial(const cString& materialName);
    void SetNamedSlotMaterial(const cString& slotName, const cString& materialName);
    cMaterial* GetSlotMaterial(int slot);
    cString GetSlotMaterialName(int slot); // the empty text when the slot has no material
    void ReleaseSlotMaterial(int slot);
    void SetSlotTexture(int slot, cTexture* texture, int stage);
    void SetTexture(cTexture* texture);
    void SetSlotTextureByName(int slot, const cString& textureName, int stage);
    void SetTextureByName(const cString& textureName, int stage);
    cTexture* GetSlotTexture(int slot, int stage);
    void ReleaseSlotTexture(int slot, int stage);
    bool IsDrawPending(int slot);
    void ClearDrawPending(int slot);

    // placement and appearance
    const cMatrix4& GetLocalMatrix() const { return localMatrix; }
    void SetLocalMatrix(const cMatrix4& matrix)
    {
        localMatrix = matrix;
        localMoved = true;
    }
    const cMatrix4& GetWorldMatrix() const { return worldMatrix; }
    void SetWorldMatrix(const cMatrix4& matrix) // the renderer turns billboards
    {
        worldMatrix = matrix;
        parentStamp = 0;
    }
    // tells the model that the matrix its next transform receives is a body's world matrix with that stamp
    // (cBody::GetWorldStamp)
    void PassParent(const cMatrix4* from, uint64_t stamp)
    {
        passedFrom = from;
        passedStamp = stamp;
    }
    bool IsTransformIdle() const { return !visible && hiddenIdle; } // its transform would do nothing
    void SetPosition(float x, float y, float z);
    void SetVisible(bool on)
    {
        if (on && !visible) Shown();
        visible = on;
    }
    bool IsVisible() const { return visible; }
    void SetBillboard(bool on) { billboard = on; }
    bool IsBillboard() const { return billboard; }
    void SetRoll(float radians) { roll = radians; }
    float GetRoll() const { return roll; }
    void SetYDown() { yDown = true; }
    bool IsYDown() const { return yDown; }
    void SetLineList(bool on) { lineList = on; }
    bool IsLineList() const { return lineList; }
    void SetDirty() { rebuild = true; }
    bool IsDirty() const { return rebuild; }
    void SetClipSize(float width, float height);
    float GetClipWidth() const { return clipWidth; }
    float GetClipHeight() const { return clipHeight; }
    void SetColor(uint32_t colour);
    uint32_t GetColor() const { return colour; }
    void FadeTo(uint32_t target, float seconds);
    uint32_t GetFadeTarget() const { return fadeTarget; }
    float GetFadeDuration() const { return fadeDuration; }
    float GetFadeElapsed() const { return fadeElapsed; }
    cBody* GetOwner() const { return owner; }
    // the body told when the model is shown again: its owner while it holds the model
    void SetShownWakes(cBody* body) { shownWakes = body; }
    cBody* GetShownWakes() const { return shownWakes; }
    void SetOwner(cBody* body) { owner = body; }

protected:
    // writes what the last Build left pending (see above); the base has nothing to write
    virtual void WriteGeometry() {}

    uint8_t* vertexData;
    cArray<cModelSlot> slots;
    int32_t usedVertexBytes;
    int32_t allocatedVertexBytes;
    int32_t vertexFormat;
    int32_t indexFormat;
    bool visible;
    bool hiddenIdle;      // the transform does nothing while the model is hidden
    cMatrix4 localMatrix; // written through SetLocalMatrix or SetPosition, which keep the world matrix's mark
    cMatrix4 worldMatrix;
    cBody* owner; // not owned
    IDirect3DVertexBuffer9* vertexBuffer;
    bool hardwareMode;
    bool geometryPending; // the last Build left its vertices or indices to WriteGeometry
    float clipWidth;
    float clipHeight;
    bool rebuild;
    bool yDown;
    bool lineList;
    bool billboard;
    float roll;
    uint32_t colour;
    uint32_t fadeStart;
    uint32_t fadeTarget;
    float fadeDuration;
    float fadeElapsed;

private:
    [[gnu::noinline]] void Shown(); // tells the body, whose pass has it to reach again
    // the world matrix is the product of the local matrix and the parent matrix whose stamp is parentStamp,
    // unless localMoved (0: of no known parent); the transform then skips the product
    bool localMoved;
    uint64_t parentStamp;
    const cMatrix4* passedFrom; // set by PassParent for the next transform, null otherwise
    uint64_t passedStamp;
    cBody* shownWakes;
};
