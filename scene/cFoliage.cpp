#include "scene/cFoliage.h"

#include "platform/time.h"

#include <algorithm>
#include <cmath>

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

// NaN sorts last, so that the comparison stays a strict weak order
float SortKey(float y)
{
    return std::isnan(y) ? INFINITY : y;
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
    keys.Clear();
    sorted.Clear();
}

void cFoliage::Clear()
{
    groups.SetCount(0);
    blades.SetCount(0);
}

int cFoliage::BeginGroup(int count, int function)
{
    random.seed = GetTickCount();
    int first = blades.GetCount();
    groups.Add(cGroup{first, count, function});
    // the places before first hold the blades before first, so new blades are kept where they are planted
    blades.SetCount(first + count);
    if (order.GetCount() < first + count) order.SetCount(first + count);
    if (place.GetCount() < first + count) place.SetCount(first + count);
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
    for (int p = 0; p < n; p++)
        keys[p] = cKeyed{SortKey(blades[p].position.y), order[p]};
    cKeyed* first = keys.GetData();
    std::sort(first, first + n, [](const cKeyed& a, const cKeyed& b) { return a.y < b.y; });
    // the records follow the new order
    sorted.SetCount(n);
    for (int p = 0; p < n; p++)
    {
        int32_t b = keys[p].blade;
        sorted[p] = blades[place[b]];
        order[p] = b;
    }
    for (int p = 0; p < n; p++)
        place[order[p]] = p;
    blades = sorted;
}

void cFoliage::Animate(float dt)
{
    windClock += dt;
    float phase = windClock * 1.1f;
    float tilt = std::sin(windClock * 0.7f);
    // the groups cover every blade, and each blade's sway is its own: the records are taken as they lie
    int n = blades.GetCount();
    for (int p = 0; p < n; p++)
    {
        cBlade& blade = blades[p];
        blade.sway.x =
            blade.width * 0.25f * std::sin(blade.position.x * 0.01f + phase + blade.position.y * 0.025f);
        blade.sway.y = blade.sway.x * tilt;
    }
    rebuild = true;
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
    Vertex* vertices = reinterpret_cast<Vertex*>(GetVertexData());
    uint16_t* indices = reinterpret_cast<uint16_t*>(GetIndexData(0));
    if (!vertices || !indices || GetVertexCount() != 4 * n || GetIndexCount(0) != 6 * n) return;

    float cell = cellsPerRow > 0 ? 1.0f / float(cellsPerRow) : 1.0f;
    // from the last quad back: the sway has just walked the records forward, so the last ones are the
    // ones still in the cache
    for (int p = n - 1; p >= 0; p--)
    {
        const cBlade& blade = blades[p]; // the blade order[p]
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
        corner(v[2], blade.topLeft, blade.sway.x, blade.sway.y, uCell, vCell);
        corner(v[3], blade.topRight, blade.sway.x, blade.sway.y, uCell + size, vCell);
        uint16_t base = uint16_t(4 * p);
        uint16_t* i = indices + 6 * p;
        i[0] = base;
        i[1] = uint16_t(base + 1);
        i[2] = uint16_t(base + 2);
        i[3] = uint16_t(base + 3);
        i[4] = uint16_t(base + 2);
        i[5] = uint16_t(base + 1);
    }
}
