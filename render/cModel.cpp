/*
 * Stores a model's vertices and its per-slot indices, materials and textures, places the model in
 * the world and fades its colour. Geometry lives either in pool memory or, in hardware mode, in
 * managed Direct3D buffers that must be locked before their bytes can be reached. Size the storage
 * first, set the used count next, then lock, write and unlock. Slots come into being on first
 * access, and managed materials and textures bound to them are also recorded with the resource
 * manager. Animate and SetColor only mark the model for rebuilding; the next visible
 * UpdateTransform carries it out through Build.
 */
#include "render/cModel.h"

#include "base/ColorHelpers.h"
#include "base/cMemoryPool.h"
#include "platform/d3d.h"
#include "render/cBody.h"
#include "render/cMaterial.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "render/cTexture.h"

#include <cstring>
#include <new>

namespace
{

const uint32_t fvfCodes[VERTEX_FORMAT_COUNT] = {0x042, 0x142, 0x112, 0x052, 0x152, 0x212, 0x242, 0x252};
// Indexed by the same format number as fvfCodes. A stride of 0 makes every size come out as 0
// bytes, so such a format gets no storage and reports no vertices.
const int strides[VERTEX_FORMAT_COUNT] = {16, 24, 0, 0, 36, 0, 0, 0};
const uint32_t d3dIndexFormats[INDEX_FORMAT_COUNT] = {D3DFMT_INDEX16, D3DFMT_INDEX32};

// a fade towards 0 would read as "no fade in progress", so black without alpha stands in
const uint32_t transparentBlack = 0x01000000;

cResourceManager* Resources()
{
    cRenderer* renderer = cRenderer::GetRenderer();
    return renderer ? renderer->GetResourceManager() : nullptr;
}

void ReleaseMaterialEntry(cMaterial* material, cModel* model, int slot)
{
    if (cResourceManager* resources = Resources()) resources->ReleaseMaterial(material, model, slot);
}

// only a managed texture was allocated to the slot (an unmanaged one, such as a font's, was merely shown
// there), so only a managed one is given back
void ReleaseTextureEntry(cTexture* texture, cModel* model, int slot, int stage)
{
    if (cResourceManager* resources = Resources())
    {
        if (texture->IsManaged()) resources->ReleaseTexture(texture, model, slot, stage);
        resources->RemoveSlotUser(texture, model, slot, stage);
    }
}

} // namespace

cModel::cModel()
    : vertexData(nullptr), usedVertexBytes(0), allocatedVertexBytes(0), vertexFormat(0), indexFormat(0),
      visible(true), hiddenIdle(true), owner(nullptr), vertexBuffer(nullptr), hardwareMode(false),
      geometryPending(false), clipWidth(0), clipHeight(0), rebuild(false), yDown(false), lineList(false),
      billboard(false), roll(0), colour(0), fadeStart(0), fadeTarget(0), fadeDuration(0), fadeElapsed(0),
      localMoved(true), parentStamp(0), passedFrom(nullptr), passedStamp(0), shownWakes(nullptr)
{
    // The loops of AssignMaterial, SetMaterial and SetTexture visit only existing slots, so one
    // slot lets them work on a fresh model.
    EnsureSlots(1);
}

cModel::~cModel()
{
    DestroyGeometry();
    slots.Clear();
}

uint32_t cModel::GetFVF(int format)
{
    return format >= 0 && format < VERTEX_FORMAT_COUNT ? fvfCodes[format] : 0;
}

int cModel::GetStride(int format)
{
    return format >= 0 && format < VERTEX_FORMAT_COUNT ? strides[format] : 0;
}

uint32_t cModel::GetD3DIndexFormat(int format)
{
    return format >= 0 && format < INDEX_FORMAT_COUNT ? d3dIndexFormats[format] : D3DFMT_INDEX16;
}

void cModel::Build()
{
    rebuild = false;
}

void cModel::Animate(float dt)
{
    // A duration of 0 stands for no fade, which also keeps the division below from dividing by
    // zero.
    if (fadeDuration == 0) return;
    fadeElapsed += dt;
    uint32_t next;
    if (fadeElapsed >= fadeDuration)
    {
        // The last step takes the target itself, not a blend with a factor past 1, and clears the
        // fade. With a duration of 2, steps of 0.5 blend at 0.25, 0.5 and 0.75, and the fourth
        // ends here.
        next = fadeTarget;
        fadeStart = fadeTarget = 0;
        fadeDuration = fadeElapsed = 0;
    }
    else
        next = LerpColor(fadeStart, fadeTarget, fadeElapsed / fadeDuration);
    if (next != colour)
    {
        colour = next;
        rebuild = true;
    }
}

void cModel::UpdateTransform(const cMatrix4& parent, bool mark)
{
    // the body's stamp stands for the matrix only when it was passed for this very call
    const uint64_t from = passedFrom == &parent ? passedStamp : 0;
    // The stamp is good for one call only; a later call without a fresh one sees 0 and multiplies
    // anew.
    passedFrom = nullptr;
    // A hidden model leaves localMoved and rebuild as they are, so the skipped work is done at the
    // first call after it is visible again.
    if (!visible) return;
    // the same local matrix times the same parent gives the bits already there
    if (localMoved || from == 0 || from != parentStamp)
    {
        worldMatrix = cMatrix4::MultiplyAffine(localMatrix, parent);
        localMoved = false;
        parentStamp = from;
    }
    if (rebuild) Build();
    if (mark)
        for (int i = 0; i < slots.GetCount(); i++)
            slots[i].drawPending = true;
}

// geometry storage

void cModel::ResizeVertices(int n)
{
    WritePendingGeometry();
    int bytes = GetStride(vertexFormat) * (n > 0 ? n : 0);
    if (bytes == allocatedVertexBytes) return;
    if (!hardwareMode)
    {
        uint8_t* block = bytes > 0
                             ? static_cast<uint8_t*>(cMemoryPool::Get().Alloc(size_t(bytes), "cModel", 334))
                             : nullptr;
        // The smaller size is copied: growing from 2400 to 4800 bytes keeps all 2400, shrinking to
        // 1200 keeps the first 1200. The old block is freed only after the copy.
        int keep = allocatedVertexBytes < bytes ? allocatedVertexBytes : bytes;
        if (block && vertexData && keep > 0) std::memcpy(block, vertexData, size_t(keep));
        if (vertexData) cMemoryPool::Get().Free(vertexData);
        vertexData = block;
        allocatedVertexBytes = bytes;
    }
    else
    {
        IDirect3DDevice9* device = cRenderer::GetDevice();
        if (!device) return;
        // A locked buffer is unlocked before it is released, which also clears vertexData. Unlike
        // the memory branch, this one does not carry the contents over, so the vertices must be
        // written again.
        UnlockVertices();
        if (vertexBuffer) vertexBuffer->Release();
        vertexBuffer = nullptr;
        // The size stays 0 unless the creation below succeeds, and the clamp at the end then
        // brings the used bytes to 0 as well.
        allocatedVertexBytes = 0;
        if (bytes > 0 && device->CreateVertexBuffer(UINT(bytes), 0, GetFVF(vertexFormat), D3DPOOL_MANAGED,
                                                    &vertexBuffer, nullptr) == D3D_OK)
            allocatedVertexBytes = bytes;
    }
    if (usedVertexBytes > allocatedVertexBytes) usedVertexBytes = allocatedVertexBytes;
}

void cModel::SetVertexCount(int n, bool grow)
{
    WritePendingGeometry();
    int bytes = GetStride(vertexFormat) * (n > 0 ? n : 0);
    // Storage grows on request but never shrinks here. With 2400 bytes allocated at stride 24,
    // asking for 150 vertices gives 100 without grow and, once the storage has grown, 150 with it.
    if (grow && bytes > allocatedVertexBytes) ResizeVertices(n);
    usedVertexBytes = bytes < allocatedVertexBytes ? bytes : allocatedVertexBytes;
}

int cModel::GetVertexCount() const
{
    int stride = GetStride(vertexFormat);
    return stride > 0 ? usedVertexBytes / stride : 0;
}

void cModel::ResizeIndices(int slot, int n)
{
    WritePendingGeometry();
    if (slot < 0) return;
    cModelSlot& s = GetSlot(slot);
    int bytes = GetIndexSize(indexFormat) * (n > 0 ? n : 0);
    if (bytes == s.allocatedIndexBytes) return;
    if (!hardwareMode)
    {
        uint8_t* block = bytes > 0
                             ? static_cast<uint8_t*>(cMemoryPool::Get().Alloc(size_t(bytes), "cModel", 390))
                             : nullptr;
        int keep = s.allocatedIndexBytes < bytes ? s.allocatedIndexBytes : bytes;
        if (block && s.indexData && keep > 0) std::memcpy(block, s.indexData, size_t(keep));
        if (s.indexData) cMemoryPool::Get().Free(s.indexData);
        s.indexData = block;
        s.allocatedIndexBytes = bytes;
    }
    else
    {
        IDirect3DDevice9* device = cRenderer::GetDevice();
        if (!device) return;
        UnlockIndices(slot);
        if (s.indexBuffer) s.indexBuffer->Release();
        s.indexBuffer = nullptr;
        s.allocatedIndexBytes = 0;
        if (bytes > 0 && device->CreateIndexBuffer(UINT(bytes), 0, D3DFORMAT(GetD3DIndexFormat(indexFormat)),
                                                   D3DPOOL_MANAGED, &s.indexBuffer, nullptr) == D3D_OK)
            s.allocatedIndexBytes = bytes;
    }
    if (s.usedIndexBytes > s.allocatedIndexBytes) s.usedIndexBytes = s.allocatedIndexBytes;
}

void cModel::SetIndexCount(int slot, int n, bool grow)
{
    WritePendingGeometry();
    if (slot < 0) return;
    int bytes = GetIndexSize(indexFormat) * (n > 0 ? n : 0);
    if (grow && bytes > GetSlot(slot).allocatedIndexBytes) ResizeIndices(slot, n);
    // Taken after the resize, so no call that could add slots comes between the reference and its
    // use.
    cModelSlot& s = GetSlot(slot);
    s.usedIndexBytes = bytes < s.allocatedIndexBytes ? bytes : s.allocatedIndexBytes;
}

int cModel::GetIndexCount(int slot)
{
    if (slot < 0) return 0;
    return GetSlot(slot).usedIndexBytes / GetIndexSize(indexFormat);
}

uint8_t* cModel::GetIndexData(int slot)
{
    if (slot < 0) return nullptr;
    WritePendingGeometry();
    // In hardware mode this is null except between LockIndices and UnlockIndices; in memory mode
    // it is the block itself.
    return GetSlot(slot).indexData;
}

int cModel::GetAllocatedIndexBytes(int slot)
{
    if (slot < 0) return 0;
    return GetSlot(slot).allocatedIndexBytes;
}

void cModel::LockVertices()
{
    WritePendingGeometry();
    // In hardware mode a non-null vertexData means the buffer is locked, so locks do not nest and
    // one unlock ends them. In memory mode the data is within reach without a lock and nothing is
    // done.
    if (!hardwareMode || !vertexBuffer || vertexData) return;
    void* data = nullptr;
    // Only the used bytes are locked, so the vertex count must be set before. Direct3D takes a
    // size of 0 as the whole buffer.
    if (vertexBuffer->Lock(0, UINT(usedVertexBytes), &data, 0) == D3D_OK)
        vertexData = static_cast<uint8_t*>(data);
}

void cModel::UnlockVertices()
{
    WritePendingGeometry();
    if (!hardwareMode || !vertexBuffer || !vertexData) return;
    vertexBuffer->Unlock();
    vertexData = nullptr;
}

void cModel::LockIndices(int slot)
{
    if (slot < 0) return;
    WritePendingGeometry();
    cModelSlot& s = GetSlot(slot);
    if (!hardwareMode || !s.indexBuffer || s.indexData) return;
    void* data = nullptr;
    if (s.indexBuffer->Lock(0, UINT(s.usedIndexBytes), &data, 0) == D3D_OK)
        s.indexData = static_cast<uint8_t*>(data);
}

void cModel::UnlockIndices(int slot)
{
    if (slot < 0) return;
    WritePendingGeometry();
    cModelSlot& s = GetSlot(slot);
    if (!hardwareMode || !s.indexBuffer || !s.indexData) return;
    s.indexBuffer->Unlock();
    s.indexData = nullptr;
}

void cModel::DestroyGeometry()
{
    geometryPending = false; // nothing is left to write it into
    // Calls WritePendingGeometry, hence the flag is cleared first; it must also run while
    // vertexBuffer still exists.
    UnlockVertices();
    for (int i = 0; i < slots.GetCount(); i++)
    {
        cModelSlot& s = slots[i];
        // The bindings are given back while the slot's index is still valid, since the manager is
        // told the model and slot.
        if (s.material) ReleaseMaterialEntry(s.material, this, i);
        s.material = nullptr;
        for (int stage = 0; stage < STAGES; stage++)
        {
            if (s.stageTextures[stage]) ReleaseTextureEntry(s.stageTextures[stage], this, i, stage);
            s.stageTextures[stage] = nullptr;
        }
        // indexData is a mapped address in hardware mode and a pool block otherwise, so only the
        // latter may be freed.
        if (hardwareMode)
        {
            if (s.indexBuffer && s.indexData) s.indexBuffer->Unlock();
            if (s.indexBuffer) s.indexBuffer->Release();
        }
        else if (s.indexData)
            cMemoryPool::Get().Free(s.indexData);
        s.indexBuffer = nullptr;
        s.indexData = nullptr;
        s.allocatedIndexBytes = 0;
        s.usedIndexBytes = 0;
        delete s.name;
        s.name = nullptr;
    }
    if (hardwareMode)
    {
        if (vertexBuffer) vertexBuffer->Release();
    }
    else if (vertexData)
        cMemoryPool::Get().Free(vertexData);
    vertexBuffer = nullptr;
    vertexData = nullptr;
    allocatedVertexBytes = 0;
    usedVertexBytes = 0;
    // The model is left without slots, not with the constructor's one; the next GetSlot or
    // EnsureSlots makes them afresh.
    slots.SetCount(0);
}

// slots, materials and textures

void cModel::EnsureSlots(int n)
{
    int old = slots.GetCount();
    if (n <= old) return;
    slots.SetCount(n);
    for (int i = old; i < slots.GetCount(); i++)
    {
        new (&slots[i]) cModelSlot();
        // Each slot gets a name string, possibly empty, so GetSlotName and FindSlot can follow the
        // pointer unchecked.
        slots[i].name = new ("cModel", 127) cString();
    }
}

cModelSlot& cModel::GetSlot(int slot)
{
    // GetSlot(5) on a model with one slot leaves it with six. A negative number would add nothing
    // and index before the array, which is why callers test for it first.
    EnsureSlots(slot + 1);
    return slots[slot];
}

void cModel::SetSlotName(int slot, const cString& text)
{
    if (slot < 0) return;
    *GetSlot(slot).name = text;
}

const cString& cModel::GetSlotName(int slot)
{
    static const cString none;
    if (slot < 0) return none;
    return *GetSlot(slot).name;
}

int cModel::FindSlot(const cString& slotName) const
{
    for (int i = 0; i < slots.GetCount(); i++)
    {
        const cString& candidate = *slots[i].name;
        if (candidate.GetLength() != slotName.GetLength()) continue;
        // The comparison is by bytes and so case-sensitive. An empty name matches the first slot
        // without one.
        if (candidate.GetLength() == 0 ||
            std::memcmp(candidate.CStr(), slotName.CStr(), size_t(candidate.GetLength())) == 0)
            return i;
    }
    return -1;
}

void cModel::AssignSlotMaterial(int slot, cMaterial* material)
{
    if (slot < 0) return;
    cModelSlot& s = GetSlot(slot);
    if (s.material) ReleaseMaterialEntry(s.material, this, slot);
    s.material = material;
    if (material && material->IsManaged())
        if (cResourceManager* resources = Resources()) resources->AllocateMaterial(this, slot, material);
}

void cModel::AssignMaterial(cMaterial* material)
{
    for (int i = 0; i < slots.GetCount(); i++)
        AssignSlotMaterial(i, material);
}

void cModel::SetSlotMaterial(int slot, const cString& materialName)
{
    if (slot < 0) return;
    cResourceManager* resources = Resources();
    cMaterial* material = resources ? resources->GetMaterial(materialName, true) : nullptr;
    // An unknown name falls back to the default material; the comparison avoids asking for that
    // one twice.
    if (!material && materialName != "SYSTEM/default" && resources)
        material = resources->GetMaterial("SYSTEM/default", true);
    if (material)
        AssignSlotMaterial(slot, material);
    else
        GetSlot(slot); // the slot exists, as after every slot access, and keeps its material
}

void cModel::SetMaterial(const cString& materialName)
{
    for (int i = 0; i < slots.GetCount(); i++)
        SetSlotMaterial(i, materialName);
}

void cModel::SetNamedSlotMaterial(const cString& slotName, const cString& materialName)
{
    int slot = FindSlot(slotName);
    if (slot >= 0) SetSlotMaterial(slot, materialName);
}

cMaterial* cModel::GetSlotMaterial(int slot)
{
    if (slot < 0) return nullptr;
    return GetSlot(slot).material;
}

cString cModel::GetSlotMaterialName(int slot)
{
    if (slot < 0) return cString();
    cMaterial* material = GetSlot(slot).material;
    return material ? material->GetName() : cString();
}

void cModel::ReleaseSlotMaterial(int slot)
{
    if (slot < 0) return;
    cModelSlot& s = GetSlot(slot);
    if (s.material) ReleaseMaterialEntry(s.material, this, slot);
    s.material = nullptr;
}

void cModel::SetSlotTexture(int slot, cTexture* texture, int stage)
{
    if (slot < 0 || stage < 0 || stage >= STAGES) return;
    cModelSlot& s = GetSlot(slot);
    // The old binding is given back before the new one is recorded under the same slot and stage,
    // so the release cannot hit the new record.
    if (s.stageTextures[stage]) ReleaseTextureEntry(s.stageTextures[stage], this, slot, stage);
    s.stageTextures[stage] = texture;
    if (cResourceManager* resources = texture ? Resources() : nullptr)
    {
        resources->AddSlotUser(texture, this, slot, stage);
        if (texture->IsManaged()) resources->AllocateTexture(this, slot, stage, texture);
    }
}

void cModel::SetTexture(cTexture* texture)
{
    for (int i = 0; i < slots.GetCount(); i++)
        SetSlotTexture(i, texture, 0);
}

void cModel::SetSlotTextureByName(int slot, const cString& textureName, int stage)
{
    if (slot < 0 || stage < 0 || stage >= STAGES) return;
    cResourceManager* resources = Resources();
    cTexture* texture = resources ? resources->GetTexture(textureName, true) : nullptr;
    // A name that yields no texture keeps the current one, whereas SetSlotTexture with null clears
    // the stage.
    if (texture) SetSlotTexture(slot, texture, stage);
}

void cModel::SetTextureByName(const cString& textureName, int stage)
{
    for (int i = 0; i < slots.GetCount(); i++)
        SetSlotTextureByName(i, textureName, stage);
}

cTexture* cModel::GetSlotTexture(int slot, int stage)
{
    if (slot < 0 || stage < 0 || stage >= STAGES) return nullptr;
    return GetSlot(slot).stageTextures[stage];
}

void cModel::ReleaseSlotTexture(int slot, int stage)
{
    if (slot < 0 || stage < 0 || stage >= STAGES) return;
    cModelSlot& s = GetSlot(slot);
    if (s.stageTextures[stage]) ReleaseTextureEntry(s.stageTextures[stage], this, slot, stage);
    s.stageTextures[stage] = nullptr;
}

bool cModel::IsDrawPending(int slot)
{
    if (slot < 0) return false;
    return GetSlot(slot).drawPending;
}

void cModel::ClearDrawPending(int slot)
{
    if (slot < 0) return;
    GetSlot(slot).drawPending = false;
}

// placement and appearance

void cModel::SetPosition(float x, float y, float z)
{
    localMatrix.m[12] = x;
    localMatrix.m[13] = y;
    localMatrix.m[14] = z;
    // Without this UpdateTransform could keep the old world matrix, as an unchanged parent stamp
    // alone means no work.
    localMoved = true;
}

void cModel::Shown()
{
    if (shownWakes) shownWakes->ModelShown();
}

void cModel::SetClipSize(float width, float height)
{
    clipWidth = width;
    clipHeight = height;
}

void cModel::SetColor(uint32_t newColour)
{
    // A running fade is cancelled even when the colour is the same, or the next Animate would
    // carry it on.
    fadeStart = fadeTarget = 0;
    fadeDuration = fadeElapsed = 0;
    if (newColour == colour) return;
    colour = newColour;
    rebuild = true;
}

void cModel::FadeTo(uint32_t target, float seconds)
{
    if (target == 0) target = transparentBlack;
    if (seconds <= 0)
    {
        // a fade without time would never run and would leave its target pending for good
        SetColor(target);
        return;
    }
    if (target != fadeTarget)
    {
        // A change of target in mid-fade starts from the colour reached so far, so there is no
        // jump.
        fadeStart = colour ? colour : transparentBlack;
        fadeTarget = target;
        fadeDuration = seconds;
        fadeElapsed = 0;
        return;
    }
    // The same target can only be reached sooner, never later. With a duration of 4 and 1 elapsed,
    // 3 remain: asking for 2 moves elapsed to 2, asking for 5 changes nothing.
    if (seconds < fadeDuration - fadeElapsed) fadeElapsed = fadeDuration - seconds;
}
