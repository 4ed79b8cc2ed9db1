#include "scene/cFoliage.h"

#include "platform/time.h"
#include "render/QuadIndices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

struct Vertex
{
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(Vertex) == 36, "the layout of vertex format 4");

const float kPi = 3.14159265358979f;

float windClock = 0;

// the wind sways the blades run by run of this many drawing places
const int kWindRun = 32;

// u in [0, 1) from one step of the generator
float Draw(cRandom& random)
{
    return random.Float(1.0f);
}

cVector3 Lean(const cVector3& direction, float u)
{
    cVector3 lean(direction.x + (2 * u - 1), direction.y, direction.z);
    lean.Normalize();
    return lean;
}

// a key whose unsigned order is the order of the float y: negative values have every bit flipped, the
// others only the sign; NaN sorts with +infinity, last
uint32_t SortKey(float y)
{
    if (std::isnan(y)) y = INFINITY;
    uint32_t bits;
    std::memcpy(&bits, &y, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

} // namespace

float cFoliage::GetWindClock()
{
    return windClock;
}

void cFoliage::SetWindClock(float clock)
{
    windClock = clock;
}

cFoliage::cFoliage() : cellsPerRow(1), random(GetTickCount())
{
    billboard = false;
}

cFoliage::~cFoliage()
{
    order.Clear();
    blades.Clear();
    groups.Clear();
    place.Clear();
    corners.Clear();
    placed.Clear();
    wind.Clear();
    keys.Clear();
    spareKeys.Clear();
    spareCorners.Clear();
    sparePlaced.Clear();
}

void cFoliage::Clear()
{
    groups.SetCount(0);
    blades.SetCount(0);
    corners.SetCount(0);
    placed.SetCount(0);
    swayed = 0;
    windOrdered = false;
    quadsWritten = false;
}

cFoliage::cBlade cFoliage::GetBlade(int i) const
{
    cBlade blade = blades[i];
    blade.sway = Sway(i);
    return blade;
}

cVector3 cFoliage::Sway(int b) const
{
    if (b >= swayed) return cVector3(0, 0, 0);
    const cBlade& blade = blades[b];
    float x =
        blade.width * 0.25f * std::sin(blade.position.x * 0.01f + swayPhase + blade.position.y * 0.025f);
    return cVector3(x, x * swayTilt, 0);
}

int cFoliage::BeginGroup(int count, int function)
{
    random.seed = GetTickCount();
    int first = blades.GetCount();
    groups.Add(cGroup{first, count, function});
    // the places before first hold the blades before first, so new blades are drawn where they are planted
    blades.SetCount(first + count);
    corners.SetCount(first + count);
    placed.SetCount(first + count);
    if (order.GetCount() < first + count) order.SetCount(first + count);
    if (place.GetCount() < first + count) place.SetCount(first + count);
    windOrdered = false;
    quadsWritten = false;
    return first;
}

void cFoliage::PlantBlade(int b, const cVector3& position, const cVector3& lean, float size, uint32_t color,
                          int slot)
{
    place[b] = b;
    order[b] = b;
    cBlade& blade = blades[b];
    blade.position = position;
    blade.lean = lean;
    blade.side = cVector3(lean.y, -lean.x, 0);
    blade.width = size;
    blade.height = size;
    blade.color = color;
    float half = size / 2;
    blade.baseLeft = cVector3(position.x - half * blade.side.x, position.y - half * blade.side.y, position.z);
    blade.baseRight =
        cVector3(position.x + half * blade.side.x, position.y + half * blade.side.y, position.z);
    blade.topLeft = cVector3(blade.baseLeft.x, blade.baseLeft.y, blade.baseLeft.z - size);
    blade.topRight = cVector3(blade.baseRight.x, blade.baseRight.y, blade.baseRight.z - size);
    blade.sway = cVector3(0, 0, 0);
    blade.slot = slot;
    corners[b] = cCorners{blade.baseLeft.x, blade.baseLeft.y, blade.baseRight.x, blade.baseRight.y};
    placed[b] = cPlaced{position.x * 0.01f, position.y * 0.025f, size * 0.25f, position.y};
}

namespace
{
int Clamped(int count, int planted)
{
    if (count < 0) return 0;
    return std::min(count, std::max(0, cFoliage::kMaxBlades - planted));
}
} // namespace

void cFoliage::AddBladesInCircle(int count, int slot, float minSize, float maxSize, uint32_t color,
                                 int function, float centerX, float centerY, float centerZ, float radius,
                                 const cVector3& direction)
{
    count = Clamped(count, blades.GetCount());
    int first = BeginGroup(count, function);
    for (int b = first; b < first + count; b++)
    {
        float r = Draw(random) * radius;
        float a = Draw(random) * 2 * kPi - kPi;
        cVector3 lean = Lean(direction, Draw(random));
        float s = Draw(random) * (maxSize - minSize) + minSize;
        PlantBlade(b, cVector3(centerX + r * std::cos(a), centerY + r * std::sin(a), centerZ), lean, s, color,
                   slot);
    }
    rebuild = true;
}

void cFoliage::AddBladesInRectangle(int count, int slot, float minSize, float maxSize, uint32_t color,
                                    int function, float xMin, float xMax, float yMin, float yMax, float z,
                                    const cVector3& direction)
{
    count = Clamped(count, blades.GetCount());
    int first = BeginGroup(count, function);
    for (int b = first; b < first + count; b++)
    {
        cVector3 lean = Lean(direction, Draw(random));
        float s = Draw(random) * (maxSize - minSize) + minSize;
        float x = Draw(random) * (xMax - xMin) + xMin;
        float y = Draw(random) * (yMax - yMin) + yMin;
        PlantBlade(b, cVector3(x, y, z), lean, s, color, slot);
    }
    rebuild = true;
}

void cFoliage::SortBlades()
{
    int n = blades.GetCount();
    if (n < 2) return;
    keys.SetCount(n);
    spareKeys.SetCount(n);
    cKeyed* from = keys.GetData();
    cKeyed* to = spareKeys.GetData();
    uint32_t counts[4][256] = {};
    for (int p = 0; p < n; p++)
    {
        uint32_t key = SortKey(placed[p].y);
        from[p] = cKeyed{key, p};
        for (int d = 0; d < 4; d++)
            counts[d][(key >> (8 * d)) & 0xFF]++;
    }
    // a radix sort, lowest byte first; a byte that all keys share moves nothing and is passed over
    for (int d = 0; d < 4; d++)
    {
        int shift = 8 * d;
        uint32_t* next = counts[d];
        if (next[(from[0].key >> shift) & 0xFF] == uint32_t(n)) continue;
        uint32_t start = 0;
        for (int i = 0; i < 256; i++)
        {
            uint32_t c = next[i];
            next[i] = start;
            start += c;
        }
        for (int i = 0; i < n; i++)
            to[next[(from[i].key >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    // what is kept in drawing order follows the new order
    spareCorners.SetCount(n);
    sparePlaced.SetCount(n);
    // (the free key storage keeps the blade of each new place until order is written)
    for (int p = 0; p < n; p++)
    {
        int32_t was = from[p].index;
        spareCorners[p] = corners[was];
        sparePlaced[p] = placed[was];
        to[p].index = order[was];
    }
    for (int p = 0; p < n; p++)
    {
        order[p] = to[p].index;
        place[order[p]] = p;
    }
    corners = spareCorners;
    placed = sparePlaced;
    quadsWritten = false;
    windOrdered = false; // ordered again at the first frame that moves the quads in place
}

void cFoliage::OrderWind()
{
    // each run in the order of the sine's argument less the phase, so that the sine's own branches go the
    // same way for most blades in a row: the blades ordered by that term in 256 steps over the whole
    // grass, then dealt out to their runs
    int n = blades.GetCount();
    wind.SetCount(n);
    keys.SetCount(n);
    spareKeys.SetCount(n);
    double low = INFINITY, high = -INFINITY;
    for (int p = 0; p < n; p++)
    {
        double term = double(placed[p].phaseX) + placed[p].phaseY;
        if (std::isfinite(term))
        {
            low = std::min(low, term);
            high = std::max(high, term);
        }
    }
    double scale = high > low ? 255.99 / (high - low) : 0;
    uint32_t count[256] = {};
    for (int p = 0; p < n; p++)
    {
        double term = double(placed[p].phaseX) + placed[p].phaseY;
        uint32_t step = std::isfinite(term) ? uint32_t((term - low) * scale) : 0;
        keys[p] = cKeyed{step, p};
        count[step]++;
    }
    uint32_t start = 0;
    for (uint32_t& c : count)
    {
        uint32_t here = c;
        c = start;
        start += here;
    }
    for (int p = 0; p < n; p++)
        spareKeys[count[keys[p].key]++] = keys[p];
    // the key storage now counts what each run holds
    int runs = (n + kWindRun - 1) / kWindRun;
    for (int r = 0; r < runs; r++)
        keys[r].index = r * kWindRun;
    for (int i = 0; i < n; i++)
    {
        int p = spareKeys[i].index;
        const cPlaced& at = placed[p];
        wind[keys[p / kWindRun].index++] = cWind{at.phaseX, at.phaseY, at.amplitude, p};
    }
    windOrdered = true;
}

bool cFoliage::QuadsInPlace() const
{
    return quadsWritten && !IsHardwareMode() && vertexFormat == VERTEX_XYZ_NORMAL_DIFFUSE_TEX1 &&
           GetVertexData() == quadsData && GetVertexCount() == 4 * blades.GetCount() &&
           cellsPerRow == quadsCells;
}

void cFoliage::Animate(float dt)
{
    windClock += dt;
    swayPhase = windClock * 1.1f;
    swayTilt = std::sin(windClock * 0.7f);
    int n = blades.GetCount();
    swayed = n;
    rebuild = true;
    // quads not in place are written whole by the build, sway and all
    if (!QuadsInPlace())
    {
        quadsWritten = false;
        return;
    }
    // the tops move here, as Sway() gives: each run's sways in the wind's order, then its quads in drawing
    // order
    if (!windOrdered) OrderWind();
    float phase = swayPhase, tilt = swayTilt;
    Vertex* vertices = reinterpret_cast<Vertex*>(GetVertexData());
    const cWind* w = wind.GetData();
    const cCorners* at = corners.GetData();
    float sway[kWindRun];
    for (int run = 0; run < n; run += kWindRun)
    {
        int end = std::min(n, run + kWindRun);
        for (int i = run; i < end; i++)
        {
            sway[w[i].p - run] = w[i].amplitude * std::sin(w[i].phaseX + phase + w[i].phaseY);
            if (i + kWindRun < n)
            {
                Vertex* ahead = vertices + 4 * (i + kWindRun);
                __builtin_prefetch(&ahead[2].x, 1);
                __builtin_prefetch(&ahead[3].y, 1);
            }
        }
        for (int p = run; p < end; p++)
        {
            float x = sway[p - run], y = x * tilt;
            Vertex* v = vertices + 4 * p;
            v[2].x = at[p].leftX + x;
            v[2].y = at[p].leftY + y;
            v[3].x = at[p].rightX + x;
            v[3].y = at[p].rightY + y;
        }
    }
}

void cFoliage::WriteQuads(uint8_t* storage)
{
    Vertex* vertices = reinterpret_cast<Vertex*>(storage);
    int n = blades.GetCount();
    float cell = cellsPerRow > 0 ? 1.0f / float(cellsPerRow) : 1.0f;
    for (int p = 0; p < n; p++)
    {
        int b = order[p];
        const cBlade& blade = blades[b];
        cVector3 sway = Sway(b);
        float uCell = 0, vCell = 0, size = 1;
        if (blade.slot >= 0 && cellsPerRow > 0)
        {
            size = cell;
            uCell = float(blade.slot % cellsPerRow) * cell;
            vCell = float(blade.slot / cellsPerRow) * cell;
        }
        Vertex* v = vertices + 4 * p;
        auto corner = [&](Vertex& out, const cVector3& at, float dx, float dy, float u, float vv)
        { out = Vertex{at.x + dx, at.y + dy, at.z, 0, 0, -1, blade.color, u, vv}; };
        corner(v[0], blade.baseLeft, 0, 0, uCell, vCell + size);
        corner(v[1], blade.baseRight, 0, 0, uCell + size, vCell + size);
        corner(v[2], blade.topLeft, sway.x, sway.y, uCell, vCell);
        corner(v[3], blade.topRight, sway.x, sway.y, uCell + size, vCell);
    }
    quadsWritten = true;
    quadsData = storage;
    quadsCells = cellsPerRow;
}

void cFoliage::Build()
{
    rebuild = false;
    vertexFormat = VERTEX_XYZ_NORMAL_DIFFUSE_TEX1;
    int n = blades.GetCount();
    if (allocatedVertexBytes < 4 * n * int(sizeof(Vertex))) ResizeVertices(4 * n);
    SetVertexCount(4 * n, false);
    EnsureSlots(1);
    if (GetAllocatedIndexBytes(0) < 6 * n * int(sizeof(uint16_t))) ResizeIndices(0, 6 * n);
    SetIndexCount(0, 6 * n, false);
    if (n == 0) return;
    uint8_t* vertices = GetVertexData();
    uint16_t* indices = reinterpret_cast<uint16_t*>(GetIndexData(0));
    if (!vertices || !indices || GetVertexCount() != 4 * n || GetIndexCount(0) != 6 * n) return;

    // the sway of a frame moves the tops of quads in place itself
    if (!QuadsInPlace()) WriteQuads(vertices);
    // the indices depend on the drawing place only: those written into this storage stay right
    if (IsHardwareMode() || indexedData != GetIndexData(0) || indexedQuads < n)
    {
        for (int p = 0; p < n; p++)
            WriteQuadIndices(indices, p);
        indexedData = GetIndexData(0);
        indexedQuads = n;
    }
}
