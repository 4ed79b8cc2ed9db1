// The grass of a garden: one model holding every blade, each a textured quad standing on the ground (the x-y
// plane, up is -z), planted in groups at random places inside a circle or a rectangle and swaying in a wind
// driven by one clock shared by every foliage. Each blade uses one square cell of the texture atlas.
#pragma once

#include "base/cArray.h"
#include "base/cRandom.h"
#include "base/cVector3.h"
#include "render/cModel.h"

#include <cstdint>

class cFoliage : public cModel
{
public:
    // 16-bit indices reach four vertices per blade up to this many blades; planting stops there
    static constexpr int kMaxBlades = 16384;

    struct cGroup
    {
        int32_t firstBlade;
        int32_t count;
        int32_t function; // kept for the caller; the foliage does not read it
    };

    struct cBlade
    {
        cVector3 position; // centre of the base
        cVector3 lean;     // unit
        cVector3 side;     // lean x (0, 0, 1), not normalised
        float width;
        float height;
        uint32_t color;
        cVector3 baseLeft, baseRight, topLeft, topRight;
        cVector3 sway; // offset of the top corners, in x and y only
        int32_t slot;  // atlas cell, -1 for the whole texture
    };

    cFoliage();
    ~cFoliage() override;

    void SetAtlas2x2() { cellsPerRow = 2; }
    void Clear();
    // a negative count plants nothing; blades beyond kMaxBlades in all are not planted
    void AddBladesInCircle(int count, int slot, float minSize, float maxSize, uint32_t color, int function,
                           float centerX, float centerY, float centerZ, float radius,
                           const cVector3& direction);
    void AddBladesInRectangle(int count, int slot, float minSize, float maxSize, uint32_t color, int function,
                              float xMin, float xMax, float yMin, float yMax, float z,
                              const cVector3& direction);
    void SortBlades(); // drawing order by ascending blade y; equal y in no particular order

    void Animate(float dt) override; // the wind; no colour fade
    void Build() override;

    int GetBladeCount() const { return blades.GetCount(); }
    int GetGroupCount() const { return groups.GetCount(); }
    cBlade GetBlade(int i) const; // i in planting order
    const cGroup& GetGroup(int i) const { return groups[i]; }
    int GetOrder(int p) const { return order[p]; }
    int GetCellsPerRow() const { return cellsPerRow; }

    static float GetWindClock();
    static void SetWindClock(float clock); // for tools and tests that need a known wind

    int32_t cellsPerRow;
    cRandom random;

private:
    // the base corners of the quad drawn at p, of the blade order[p]; the top corners stand above them
    struct cCorners
    {
        float leftX, leftY, rightX, rightY;
    };
    // what the wind reads of a blade: position.x × 0.01, position.y × 0.025 and width × 0.25
    struct cWind
    {
        float phaseX, phaseY, amplitude;
        int32_t p; // where the blade is drawn
    };
    // the same of the blade drawn at p, and its y
    struct cPlaced
    {
        float phaseX, phaseY, amplitude, y;
    };
    struct cKeyed
    {
        uint32_t key;
        int32_t index;
    };

    int BeginGroup(int count, int function); // the first new blade; count is clamped in place
    void PlantBlade(int b, const cVector3& position, const cVector3& lean, float size, uint32_t color,
                    int slot);
    cVector3 Sway(int b) const;
    void OrderWind();
    bool QuadsInPlace() const;
    void WriteQuads(uint8_t* vertices);

    cArray<cGroup> groups;
    cArray<cBlade> blades; // in planting order; their sway is not kept but worked out from the wind
    cArray<int32_t> order;
    cArray<int32_t> place; // place[b] is where blade b is drawn
    cArray<cCorners> corners;
    cArray<cPlaced> placed;
    // every blade once, run by run of 32 drawing places, each run about in the order of its wind terms
    cArray<cWind> wind;
    bool windOrdered = false;
    // storage of the sorts, kept between them
    cArray<cKeyed> keys, spareKeys;
    cArray<cCorners> spareCorners;
    cArray<cPlaced> sparePlaced;

    // the wind of the last sway; blades from swayed on were planted after it and have none yet
    float swayPhase = 0, swayTilt = 0;
    int32_t swayed = 0;
    // the vertex storage holds the quads as they stand (the sway then moves only their tops), and the
    // index storage the fixed pattern of indexedQuads quads
    bool quadsWritten = false;
    const uint8_t* quadsData = nullptr;
    int32_t quadsCells = 0;
    const uint8_t* indexedData = nullptr;
    int32_t indexedQuads = 0;
};
