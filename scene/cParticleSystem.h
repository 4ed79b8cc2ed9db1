// A model holding a fixed number of particle slots and drawing every live one as a camera-facing textured
// quad with its own colour, size, rotation and atlas cell. The base stores and draws particles only: the
// kinds derived from it age, move and colour them, and the effectors create and push them.
#pragma once

#include "base/cArray.h"
#include "base/cBox.h"
#include "base/cMatrix4.h"
#include "base/cRandom.h"
#include "base/cVector3.h"
#include "render/cModel.h"

#include <cstdint>
#include <cstring>

// one particle slot; a plain record, copied whole
struct cParticle
{
    bool alive;
    cVector3 position;   // world coordinates for world-space systems, else the owner's
    uint32_t baseColour; // ARGB colour source of the flow kind; 0 takes the kind's colour curve
    uint32_t colour;     // ARGB vertex colour of the quad
    float width;         // before scale
    float height;
    float scale;
    float rotation; // radians, counter-clockwise in the camera plane
    int8_t frame;   // atlas cell; -1 takes the system's
};

class cpsDynamic;

class cParticleSystem : public cModel
{
public:
    // each slot owns 4 vertices of 16-bit indexed storage
    static constexpr int MAX_PARTICLES = 16384;

    cParticleSystem();
    ~cParticleSystem() override;

    void Build() override;
    void UpdateTransform(const cMatrix4& parent, bool mark) override;
    virtual void SetParticleCount(uint16_t n);                  // counts above MAX_PARTICLES are clamped
    virtual void ResetParticles(uint16_t first, uint16_t last); // slots first to last - 1
    virtual cpsDynamic* AsDynamic() { return nullptr; }         // what a cast to cpsDynamic gives

    int AllocParticle(); // -1 when the system has no slots; inline: emitters take one for every particle
    void SetViewMatrix(const cMatrix4& view);
    // the facing axes another system was given: what SetViewMatrix with its view gives, without the inverse
    void CopyViewAxes(const cParticleSystem& from)
    {
        forward = from.forward;
        up = from.up;
        right = from.right;
    }
    void SetBillboardAxes(const cVector3& forward, const cVector3& up);
    void SetBounds(const cBox& box); // local and world bounds

    // the slots, settled; what is written through the array is seen by the kind's next pass and the next
    // Build, but not through an array kept from before a pass (ask again after it)
    cArray<cParticle>& GetParticles()
    {
        Settle();
        liveKept = -1;
        windowLength = -1;
        return particles;
    }
    // the slots for the passes that read flags and places and write velocities (the fields) and for whole
    // records written into AllocParticle's slots (the emitters): what moves is settled, a pending look is not
    cParticle* GetSlotsToWrite()
    {
        Settle(kSettleMotion);
        return particles.GetData();
    }
    cParticle& GetTemplate() { return particleTemplate; }
    int GetParticleCount() const { return particles.GetCount(); }
    int GetDrawnCount() const { return drawnCount; }
    int GetCursor() const { return cursor; }

    void SetFrame(int value) { frame = value; } // -1 is the whole texture
    int GetFrame() const { return frame; }
    void SetAtlasGrid(int n) { atlasGrid = n; } // an n x n atlas
    int GetAtlasGrid() const { return atlasGrid; }
    void SetWorldSpace(bool on) { worldSpace = on; }
    bool IsWorldSpace() const { return worldSpace; }

    const cVector3& GetForward() const { return forward; }
    const cVector3& GetUp() const { return up; }
    const cVector3& GetRight() const { return right; }
    const cBox& GetLocalBounds() const { return localBounds; }
    const cBox& GetWorldBounds() const { return worldBounds; }
    cRandom& GetRandom() { return random; }

    static int ClampParticleCount(int n); // to MAX_PARTICLES

    // the slots of begin to end - 1 that are alive, in order, into live (room for end - begin); their number.
    // A slot is taken without a branch on its flag
    static int CollectLive(const cParticle* slots, int begin, int end, int* live);
    static int CollectLiveOneByOne(const cParticle* slots, int begin, int end, int* live);
    static int CollectLiveWide(const cParticle* slots, int begin, int end, int* live); // eight flags at once
    static constexpr int LIVE_BLOCK = 256; // slots looked at per collection in the passes over all slots
    // whether the passes may take the wider instructions' encoding (the same operations, the same results)
    static bool HasWideLanes();

protected:
    void WriteGeometry() override; // the quads of the slots live at the last Build, as the slots stand now
    // the number of live slots as a pass of the kind leaves them, for the next Build while nothing else
    // writes the slots
    void KeepLiveCount(int n) { liveKept = n; }
    // before slots are placed anew or their count changes: pending work settled, the quads of the slots as
    // they were built written, and no kept count or window
    void BeginRewrite()
    {
        Settle();
        WritePendingGeometry();
        liveKept = -1;
        windowLength = -1;
    }
    // where the live slots can be: the slots from begins[i] to ends[i] - 1, in that order (one range or
    // two, around the end); their number
    int LiveRanges(int* begins, int* ends) const;
    // after a pass over the live slots that kept those alive or ended their lives, and no others: the
    // first of them in the order of the slots after the cursor (-1 when none is left), for LiveRanges
    void KeepLiveWindow(int first);

    // a kind that leaves work on its slots for its own pass sets bits of unsettled and finishes that work
    // in SettleSlots, which every reader or writer of the slots or motion records outside that pass calls
    // through Settle first (the accessors do): the motion (velocities a field pushes) and the look
    enum
    {
        kSettleMotion = 1,
        kSettleLook = 2
    };
    void Settle(unsigned parts = kSettleMotion | kSettleLook)
    {
        if (unsettled & parts) SettleSlots(unsettled & parts);
    }
    virtual void SettleSlots(unsigned parts) { unsettled = uint8_t(unsettled & ~parts); } // clears them
    uint8_t unsettled = 0;

    // sets the count; storage the array grows by is zeroed, so that a record never written reads as all 0
    template <typename T> static void SetCountZeroingNew(cArray<T>& array, int n);

    int32_t frame;
    int32_t atlasGrid;
    bool worldSpace;
    cArray<cParticle> particles;
    int32_t drawnCount;
    int32_t cursor;
    cVector3 forward;
    cVector3 up;
    cVector3 right;
    cRandom random; // seeded 0xEA38A250
    cBox localBounds;
    cBox worldBounds;
    cParticle particleTemplate;

private:
    void UpdateCells(int grid, float size);              // the cell table for this grid and cell size
    static int CountLive(const cParticle* slots, int n); // the slots of 0 to n - 1 that are alive

    int32_t indexedSlots; // slots whose six indices are written; they never change
    int32_t liveKept;     // the live slots as the kind's pass left them, or -1
    // the live slots lie among the windowLength slots (-1 when not known) up to windowEnd (the cursor at the
    // last kept window) and those AllocParticle moved the cursor over since (advanced)
    int32_t windowEnd;
    int32_t windowLength;
    int32_t advanced;
    // the top-left corner (u, v) of every atlas cell a particle's frame can name, by frame + 128, as Build
    // works them out: (f mod n) × k and (f div n) × k for the grid n and cell size k they were made for
    alignas(8) float cells[256][2]; // read eight bytes at a time
    int32_t cellGrid;
    float cellSize;
    // the camera axes of the last Build, which its quads face
    cVector3 quadRight;
    cVector3 quadUp;
};

inline int cParticleSystem::CollectLive(const cParticle* slots, int begin, int end, int* live)
{
    return HasWideLanes() ? CollectLiveWide(slots, begin, end, live)
                          : CollectLiveOneByOne(slots, begin, end, live);
}

inline int cParticleSystem::CollectLiveOneByOne(const cParticle* slots, int begin, int end, int* live)
{
    size_t count = 0; // the width of an address, so that no store widens it first
    int i = begin;
    for (; i + 4 <= end; i += 4)
    {
        const cParticle* p = slots + i;
        live[count] = i;
        count += p[0].alive ? 1 : 0;
        live[count] = i + 1;
        count += p[1].alive ? 1 : 0;
        live[count] = i + 2;
        count += p[2].alive ? 1 : 0;
        live[count] = i + 3;
        count += p[3].alive ? 1 : 0;
    }
    for (; i < end; i++)
    {
        live[count] = i;
        count += slots[i].alive ? 1 : 0;
    }
    return int(count);
}

inline int cParticleSystem::AllocParticle()
{
    int n = particles.GetCount();
    if (n == 0) return -1;
    liveKept = -1;
    if (drawnCount >= n)
    {
        // every slot was live when last drawn: the one after the cursor is overwritten (its pending look
        // first, which its writer may keep in part)
        Settle(kSettleLook);
        cursor++;
        if (cursor >= n) cursor = 0;
        if (advanced < n) advanced++; // no more than all the slots: it never grows past them
        return cursor;
    }
    // the search in a local, stored once: the slot loads could otherwise alias it
    int at = cursor >= n || cursor < 0 ? 0 : cursor;
    const int from = at;
    const cParticle* slots = particles.GetData();
    for (int looked = 0; looked < n && slots[at].alive; looked++)
        if (++at >= n) at = 0;
    cursor = at;
    advanced += at >= from ? at - from : at - from + n;
    if (advanced > n) advanced = n;
    if (slots[at].alive) Settle(kSettleLook); // none dead: a live one is overwritten
    return at;
}

template <typename T> void cParticleSystem::SetCountZeroingNew(cArray<T>& array, int n)
{
    int before = array.GetCapacity() / int(sizeof(T));
    array.SetCount(n);
    int after = array.GetCapacity() / int(sizeof(T));
    if (after > before)
        std::memset(static_cast<void*>(array.GetData() + before), 0, sizeof(T) * size_t(after - before));
}
