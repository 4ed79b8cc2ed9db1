#include "scene/cHashSpace.h"

#include "core/cConsole.h"
#include "platform/cpu.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cfloat>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

static_assert(sizeof(cBox) == 6 * sizeof(float) && sizeof(cCellRange) == 8 * sizeof(int32_t),
              "the overlap search compares boxes and ranges bit for bit");
static_assert(offsetof(cBox, max) == 3 * sizeof(float), "a box's six bounds are read as one run of floats");

namespace
{
// cell indices stay far inside int32, so range widths and keys never overflow; the hash of a body
// that far out is meaningless anyway
const int32_t INDEX_LIMIT = 1 << 28;

int32_t CellIndex(float quotient)
{
    // the floor, without the library's floor: a float this size truncates exactly, and a negative one that
    // is not whole truncates one too high
    if (std::isnan(quotient)) return 0;
    if (quotient >= float(INDEX_LIMIT)) return INDEX_LIMIT;
    if (quotient < float(-INDEX_LIMIT + 1)) return -INDEX_LIMIT;
    int32_t i = static_cast<int32_t>(quotient);
    return quotient < static_cast<float>(i) ? i - 1 : i;
}

const int MAX_HALVES = cHashSpace::MAX_LEVEL + 2; // the level choice looks one level beyond the last

// counts the changes of any hash's cells and listed names: a neighbour list made since the last one holds
std::atomic<uint64_t> gHashChanges{1};
// numbers the makings of neighbour lists
std::atomic<uint64_t> gNextListing{1};

void HashChanged()
{
    gHashChanges.fetch_add(1, std::memory_order_relaxed);
}

// numbers the cell sizes of every hash: an object's range computed under one number holds while it lasts
std::atomic<uint64_t> gNextSizing{1};

uint64_t NextSizing()
{
    return gNextSizing.fetch_add(1, std::memory_order_relaxed);
}

// the cells two ranges of one level share
int64_t SharedCells(const cCellRange& a, const cCellRange& b)
{
    if (a.level != b.level) return 0;
    int64_t x = int64_t(std::min(a.x1, b.x1)) - std::max(a.x0, b.x0) + 1;
    int64_t y = int64_t(std::min(a.y1, b.y1)) - std::max(a.y0, b.y0) + 1;
    int64_t z = int64_t(std::min(a.z1, b.z1)) - std::max(a.z0, b.z0) + 1;
    return x > 0 && y > 0 && z > 0 ? x * y * z : 0;
}

int32_t FloorHalf(int32_t i)
{
    return i >> 1; // arithmetic shift: rounds down for negative indices too
}

// into a cell's list by name and out of it again; a cell that holds nothing else needs no name compared
void EnterCell(cHashSection* section, cBoundedObject* object)
{
    if (section->objects.GetCount() == 0)
        section->objects.Append(object);
    else
        section->objects.InsertByName(object);
}

void LeaveCell(cHashSection* section, const cBoundedObject* object)
{
    if (section->objects.GetCount() == 1 && section->objects[0] == object)
        section->objects.RemoveAll();
    else
        section->objects.RemoveIdentical(object);
}
} // namespace

cHashSpace::cHashSpace()
    : baseCellSize(100.0f), sizing(NextSizing()), cellsIndexed(0), maxObjectsPerSection(128),
      membersChanged(0), rowsRanked(~uint64_t(0)), overlapsFound(0), gridSized(~uint64_t(0)),
      gridMisfit(false), gridEdge(1.0f), baseKept(false), baseMembers(0), bases(0), stillBase(~uint64_t(0)),
      stillEver(0), decidingRow(-1), decidingBase(0), deciding(0), keptFor(0), metListing(1), failedTries(0),
      skipMoved(0), touchedCount(0)
{
    sections.SetBucketCount(BUCKETS);
}

cHashSpace::~cHashSpace()
{
    sections.DeleteAll();
}

namespace
{
// 0.5 to the power of each level the hash reaches, exact as the power in double precision is
struct cHalves
{
    float at[MAX_HALVES];
    constexpr cHalves() : at()
    {
        for (int level = 0; level < MAX_HALVES; level++)
            at[level] = 1.0f / static_cast<float>(uint64_t(1) << level);
    }
};
constexpr cHalves kHalves;
} // namespace

float cHashSpace::CellSize(int level) const
{
    float half =
        level >= 0 && level < MAX_HALVES ? kHalves.at[level] : static_cast<float>(std::pow(0.5, level));
    return baseCellSize * half;
}

cCellRange cHashSpace::ComputeCellRange(int level, const cBox& box) const
{
    float c = CellSize(level);
    cCellRange r;
    r.x0 = CellIndex(box.min.x / c);
    r.x1 = CellIndex(box.max.x / c);
    r.y0 = CellIndex(box.min.y / c);
    r.y1 = CellIndex(box.max.y / c);
    r.z0 = CellIndex(box.min.z / c);
    r.z1 = CellIndex(box.max.z / c);
    int64_t count = (int64_t(r.x1) - r.x0 + 1) * (int64_t(r.y1) - r.y0 + 1) * (int64_t(r.z1) - r.z0 + 1);
    r.count = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
    r.level = level;
    return r;
}

namespace
{
uint64_t CellHash(int32_t level, int32_t x, int32_t y, int32_t z)
{
    uint64_t h =
        uint64_t(uint32_t(x)) * 0x9E3779B97F4A7C15ull ^ uint64_t(uint32_t(y)) * 0xC2B2AE3D27D4EB4Full ^
        uint64_t(uint32_t(z)) * 0x165667B19E3779F9ull ^ uint64_t(uint32_t(level)) * 0x27D4EB2F165667C5ull;
    return h ^ h >> 31;
}

bool IsCell(const cHashSection* s, int32_t level, int32_t x, int32_t y, int32_t z)
{
    return s->x == x && s->y == y && s->z == z && s->level == level;
}
} // namespace

// the key table finds a section by its text; the cell index finds the same section by its numbers, so a
// lookup formats no key
cHashSection* cHashSpace::FindCell(int32_t level, int32_t x, int32_t y, int32_t z) const
{
    int slots = cellIndex.GetCount();
    if (slots == 0) return nullptr;
    const uint64_t mask = uint64_t(slots) - 1;
    for (uint64_t slot = CellHash(level, x, y, z) & mask;; slot = (slot + 1) & mask)
    {
        cHashSection* s = cellIndex[int(slot)];
        if (!s || IsCell(s, level, x, y, z)) return s;
    }
}

void cHashSpace::IndexCell(cHashSection* section)
{
    if (2 * (cellsIndexed + 1) > cellIndex.GetCount())
    {
        cArray<cHashSection*> old = cellIndex;
        int slots = cellIndex.GetCount() ? 2 * cellIndex.GetCount() : 256;
        cellIndex.SetCount(slots);
        for (int i = 0; i < slots; i++)
            cellIndex[i] = nullptr;
        cellsIndexed = 0;
        for (int i = 0; i < old.GetCount(); i++)
            if (old[i]) IndexCell(old[i]);
    }
    const uint64_t mask = uint64_t(cellIndex.GetCount()) - 1;
    uint64_t slot = CellHash(section->level, section->x, section->y, section->z) & mask;
    while (cellIndex[int(slot)])
        slot = (slot + 1) & mask;
    cellIndex[int(slot)] = section;
    cellsIndexed++;
}

cHashSection* cHashSpace::GetSection(int level, int x, int y, int z, bool create)
{
    CatchUpCells();
    return create ? MakeSection(level, x, y, z) : FindCell(level, x, y, z);
}

cHashSection* cHashSpace::MakeSection(int32_t level, int32_t x, int32_t y, int32_t z)
{
    if (cHashSection* found = FindCell(level, x, y, z)) return found;
    cHashSection* section = NEW cHashSection(cHashSection::MakeKey(level, x, y, z), level, x, y, z);
    if (level > 0)
    {
        section->parent = MakeSection(level - 1, FloorHalf(x), FloorHalf(y), FloorHalf(z));
        section->parent->children.InsertByName(section);
    }
    sections.Insert(section);
    IndexCell(section);
    return section;
}

int cHashSpace::CountObjects(const cCellRange& range)
{
    int64_t total = 0;
    for (int32_t x = range.x0; x <= range.x1; x++)
        for (int32_t y = range.y0; y <= range.y1; y++)
            for (int32_t z = range.z0; z <= range.z1; z++)
                if (cHashSection* s = FindCell(range.level, x, y, z)) total += s->objects.GetCount();
    // an object whose cells lag is counted in the cells of its range, not in those it is still listed in
    for (int i = 0; i < behind.GetCount(); i++)
        total += SharedCells(range, behind[i]->cellRange) - SharedCells(range, behind[i]->enteredRange);
    return static_cast<int>(total);
}

namespace
{
bool RelatedCells(const cCellRange& a, const cCellRange& b)
{
    // at one level, whether the runs meet on every axis; the bodies of a world mostly share a level
    if (a.level == b.level)
        return (int(a.x0 <= b.x1) & int(a.x1 >= b.x0) & int(a.y0 <= b.y1) & int(a.y1 >= b.y0) &
                int(a.z0 <= b.z1) & int(a.z1 >= b.z0)) != 0;
    const cCellRange& coarse = a.level <= b.level ? a : b;
    const cCellRange& fine = a.level <= b.level ? b : a;
    // the fine cells' ancestors at the coarse level, per axis: halving rounds down, so a run stays a run
    int shift = fine.level - coarse.level;
    return (fine.x0 >> shift) <= coarse.x1 && (fine.x1 >> shift) >= coarse.x0 &&
           (fine.y0 >> shift) <= coarse.y1 && (fine.y1 >> shift) >= coarse.y0 &&
           (fine.z0 >> shift) <= coarse.z1 && (fine.z1 >> shift) >= coarse.z0;
}
} // namespace

bool cHashSpace::AreNeighbours(const cBoundedObject* a, const cBoundedObject* b)
{
    return a != b && a->cells.GetCount() > 0 && b->cells.GetCount() > 0 &&
           RelatedCells(a->cellRange, b->cellRange);
}

void cHashSpace::ListNeighbours(const cBoundedObject* object)
{
    uint64_t now = gHashChanges.load(std::memory_order_relaxed);
    if (object->neighboursListedAt == now) return;
    cBoundedObject* self = const_cast<cBoundedObject*>(object);
    self->neighbours.RemoveAll();
    self->neighboursListedAt = now;
    cHashSpace* space = self->space;
    if (!space) return;
    space->CatchUpCells();
    self->gatheredInPass = gNextListing.fetch_add(1, std::memory_order_relaxed);
    for (int i = 0; i < self->cells.GetCount(); i++)
    {
        cHashSection* section = self->cells[i];
        section->LinkAncestors(self);
        section->LinkSubtree(self);
    }
    // in the order the contact search takes neighbours in: each into the place of its rank
    space->RankNames();
    cArray<cBoundedObject*>& byRank = space->listing;
    int ranks = space->rowsInUse.GetCount();
    byRank.SetCount(ranks);
    for (int i = 0; i < ranks; i++)
        byRank[i] = nullptr;
    for (int i = 0; i < self->neighbours.GetCount(); i++)
    {
        cBoundedObject* o = static_cast<cBoundedObject*>(self->neighbours[i]);
        byRank[space->rows[o->hashRow].rank] = o;
    }
    self->neighbours.RemoveAll();
    for (int i = 0; i < ranks; i++)
        if (byRank[i]) self->neighbours.Append(byRank[i]);
}

void cHashSpace::Link(cBoundedObject* object, cBoundedObject* o)
{
    // object->gatheredInPass numbers the listing at hand; o is marked with it once gathered
    if (o == object || o->gatheredInPass == object->gatheredInPass) return;
    o->gatheredInPass = object->gatheredInPass;
    object->neighbours.Append(o);
}

bool cHashSpace::HasRow(const cBoundedObject* object) const
{
    int32_t row = object->hashRow;
    return row >= 0 && row < rows.GetCount() && rows[row].object == object;
}

void cHashSpace::TakeRow(cBoundedObject* object)
{
    int32_t row;
    if (freeRows.GetCount() > 0)
    {
        row = freeRows[freeRows.GetCount() - 1];
        freeRows.RemoveAt(-1);
    }
    else
    {
        row = rows.Add(cRow{});
        boxes.Add(cBox());
        moved.Add(0);
        everMoved.Add(0);
        touched.Add(0);
        touchedRows.Add(0); // room for every row, as each is listed once
        // whole blocks of eight, the new ones inside out
        const int padded = (rows.GetCount() + 7) & ~7;
        for (int bound = 0; bound < 6; bound++)
            while (columns[bound].GetCount() < padded)
                columns[bound].Add(bound < 3 ? INFINITY : -INFINITY);
    }
    rows[row].object = object;
    SetFits(row, false);
    membersChanged++;
    boxes[row] = object->GetWorldBox();
    SetColumns(row, boxes[row]);
    Touch(row);
    rows[row].serial = object->serial;
    object->hashRow = row;
    object->space = this;
}

void cHashSpace::TouchAnew(int32_t row)
{
    touched[row] = 1;
    touchedRows[touchedCount++] = row;
}

void cHashSpace::FreeRow(cBoundedObject* object)
{
    if (!HasRow(object)) return;
    SetFits(object->hashRow, false);
    rows[object->hashRow].object = nullptr;
    SetColumns(object->hashRow,
               cBox(cVector3(INFINITY, INFINITY, INFINITY), cVector3(-INFINITY, -INFINITY, -INFINITY)));
    membersChanged++;
    freeRows.Add(object->hashRow);
    object->hashRow = -1;
    object->space = nullptr;
}

void cHashSpace::RefreshRows()
{
    for (int row = 0; row < rows.GetCount(); row++)
        if (const cBoundedObject* object = rows[row].object) FollowBox(row, object->GetWorldBox());
}

namespace
{
// finite and not inside out
[[maybe_unused]] bool Sweepable(const cBox& box)
{
    return std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.min.z) &&
           std::isfinite(box.max.x) && std::isfinite(box.max.y) && std::isfinite(box.max.z) &&
           box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z;
}

// the same, four bounds at a time
bool SweepableWide(const cBox& box)
{
#if defined(__SSE2__)
    const float* bounds = &box.min.x;
    const __m128 low = _mm_loadu_ps(bounds);      // min x, y, z and max x
    const __m128 high = _mm_loadu_ps(bounds + 2); // min z and max x, y, z
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(INT32_MAX));
    const __m128 largest = _mm_set1_ps(FLT_MAX);
    // a NaN is neither at most the largest float nor at most any bound
    const __m128 finite = _mm_and_ps(_mm_cmple_ps(_mm_and_ps(low, magnitude), largest),
                                     _mm_cmple_ps(_mm_and_ps(high, magnitude), largest));
    // min x, y, z against max x, y, z, and max x against itself
    const __m128 ordered = _mm_cmple_ps(low, _mm_shuffle_ps(high, high, _MM_SHUFFLE(1, 3, 2, 1)));
    return _mm_movemask_ps(_mm_and_ps(finite, ordered)) == 15;
#else
    return Sweepable(box);
#endif
}
} // namespace

void cHashSpace::RankNames()
{
    if (rowsRanked == membersChanged) return;
    rowsRanked = membersChanged;
    rowsInUse.SetCount(0);
    for (int row = 0; row < rows.GetCount(); row++)
        if (rows[row].object) rowsInUse.Add(row);
    int n = rowsInUse.GetCount();
    nameOrder = rowsInUse;
    int32_t* order = nameOrder.GetData();
    std::sort(order, order + n,
              [this](int32_t a, int32_t b)
              {
                  const cBoundedObject* x = rows[a].object;
                  const cBoundedObject* y = rows[b].object;
                  int c = cNamedList::Compare(x->listedName, y->listedName);
                  return c != 0 ? c < 0 : cBoundedObject::ComesBefore(x, y);
              });
    for (int i = 0; i < n; i++)
        rows[order[i]].rank = i;
}

namespace
{
// grid indices stay within 21 bits each, so that three pack into one key; clamping keeps them in order,
// which is all the search needs of them
const int32_t GRID_LIMIT = 1 << 20;
const uint64_t EMPTY = ~uint64_t(0);
const int64_t MAX_GRID_CELLS = 64; // a box over more cells is tried against every box instead

// one box made ready to be tried against many: the answers of cBox::IsDisjointNoBranch, NaN included, from
// two compares of four bounds each
class cProbe
{
public:
    explicit cProbe(const cBox& box)
#if defined(__SSE2__)
        : maxLow(_mm_set_ps(INFINITY, box.max.z, box.max.y, box.max.x)),
          minHigh(_mm_set_ps(box.min.z, box.min.y, box.min.x, -INFINITY))
#else
        : box(box)
#endif
    {
    }
    bool IsDisjoint(const cBox& other) const
    {
#if defined(__SSE2__)
        const float* bounds = &other.min.x;
        const __m128 low = _mm_loadu_ps(bounds);      // min x, y, z and max x
        const __m128 high = _mm_loadu_ps(bounds + 2); // min z and max x, y, z
        // max below the other's min on an axis, or min above its max; the infinite lanes never are
        return _mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(maxLow, low), _mm_cmpgt_ps(minHigh, high))) != 0;
#else
        return cBox::IsDisjointNoBranch(box, other);
#endif
    }

private:
#if defined(__SSE2__)
    __m128 maxLow;  // max x, y, z and +inf
    __m128 minHigh; // -inf and min x, y, z
#else
    cBox box;
#endif
};

[[maybe_unused]] int32_t GridIndex(float q)
{
    // any mapping that keeps the order will do, so truncation: cells 0 and -1 are one, twice as wide
    if (!(q > float(-GRID_LIMIT))) return -GRID_LIMIT;
    if (q > float(GRID_LIMIT - 1)) return GRID_LIMIT - 1;
    return static_cast<int32_t>(q);
}

uint64_t GridKey(int32_t x, int32_t y, int32_t z)
{
    return uint64_t(x + GRID_LIMIT) << 42 | uint64_t(y + GRID_LIMIT) << 21 | uint64_t(z + GRID_LIMIT);
}

// the top bits of a multiplicative hash pick the slot
uint64_t SlotOf(uint64_t key, int shift)
{
    return (key * 0x9E3779B97F4A7C15ull) >> shift;
}

// a row in one of its cells: the row times 8, plus a bit for each axis on which the cell is the box's first
uint32_t Tag(int32_t row, bool firstX, bool firstY, bool firstZ)
{
    return uint32_t(row) << 3 | uint32_t(firstX) << 2 | uint32_t(firstY) << 1 | uint32_t(firstZ);
}

float LargestEdge(const cBox& box)
{
    return std::max(box.SizeX(), std::max(box.SizeY(), box.SizeZ()));
}
} // namespace

// twice the median of the boxes' largest edges: a typical box touches a few cells, a cell holds a few boxes
void cHashSpace::ChooseGridEdge()
{
    int n = rowsInUse.GetCount();
    cArray<float> edges;
    edges.SetCount(n);
    for (int i = 0; i < n; i++)
        edges[i] = LargestEdge(boxes[rowsInUse[i]]);
    float* first = edges.GetData();
    std::nth_element(first, first + n / 2, first + n);
    float edge = n > 0 ? 2.0f * first[n / 2] : 1.0f;
    gridEdge = edge > 0.0f && std::isfinite(edge) ? edge : 1.0f;
}

namespace
{
cHashSpace::cOverlap OverlapOf(const cHashSpace::cRow& rowA, int32_t a, const cHashSpace::cRow& rowB,
                               int32_t b)
{
    const bool aLater = rowA.serial > rowB.serial;
    const cHashSpace::cRow& earlier = aLater ? rowB : rowA;
    return cHashSpace::cOverlap{aLater ? rowA.object : rowB.object, earlier.object, earlier.rank,
                                aLater ? a : b};
}
} // namespace

void cHashSpace::Emit(int32_t a, int32_t b, cArray<cOverlap>& out)
{
    if (overlapsFound == out.GetCount()) out.SetCount(2 * overlapsFound + 64);
    out[overlapsFound++] = OverlapOf(rows[a], a, rows[b], b);
}

namespace
{
// whether two rows whose boxes overlap are neighbours: always so where both are at one level and both boxes
// map to their cells, as a point the boxes share lies in a cell of each
bool RelatedRows(const cHashSpace::cRow& a, const cHashSpace::cRow& b)
{
    return (a.fits && b.fits && a.cells.level == b.cells.level) || RelatedCells(a.cells, b.cells);
}
} // namespace

void cHashSpace::Report(int32_t a, int32_t b, cArray<cOverlap>& out)
{
    if (RelatedRows(rows[a], rows[b])) Emit(a, b, out);
}

namespace
{
static_assert(sizeof(cHashSpace::cGridRange) == 6 * sizeof(int32_t) &&
                  offsetof(cHashSpace::cGridRange, y1) == 16,
              "a grid range is written as six indices in a row");

cHashSpace::cGridRange GridRangeOf(const cBox& box, float inverse)
{
    // a product with the inverse rounds in order as the quotient does: a point shared by two boxes falls
    // in a cell of both
#if defined(__SSE2__)
    // GridIndex four bounds at a time: a NaN or a product at or below the lowest index takes the lowest
    // (the maximum gives its second operand for a NaN), one above the highest the highest, the rest truncate
    const __m128 scale = _mm_set1_ps(inverse);
    const __m128 lowest = _mm_set1_ps(float(-GRID_LIMIT)), highest = _mm_set1_ps(float(GRID_LIMIT - 1));
    const float* bounds = &box.min.x;
    const __m128 low = _mm_mul_ps(_mm_loadu_ps(bounds), scale);      // min x, y, z and max x
    const __m128 high = _mm_mul_ps(_mm_loadu_ps(bounds + 2), scale); // min z and max x, y, z
    const __m128i first = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(low, lowest), highest));
    const __m128i last = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(high, lowest), highest));
    cHashSpace::cGridRange r;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&r.x0), first);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&r.y1), _mm_unpackhi_epi64(last, last));
    return r;
#else
    return {GridIndex(box.min.x * inverse), GridIndex(box.min.y * inverse), GridIndex(box.min.z * inverse),
            GridIndex(box.max.x * inverse), GridIndex(box.max.y * inverse), GridIndex(box.max.z * inverse)};
#endif
}

int64_t GridCells(const cHashSpace::cGridRange& r)
{
    return (int64_t(r.x1) - r.x0 + 1) * (int64_t(r.y1) - r.y0 + 1) * (int64_t(r.z1) - r.z0 + 1);
}

void Widen(cHashSpace::cGridRange& extent, const cHashSpace::cGridRange& r)
{
    extent = {std::min(extent.x0, r.x0), std::min(extent.y0, r.y0), std::min(extent.z0, r.z0),
              std::max(extent.x1, r.x1), std::max(extent.y1, r.y1), std::max(extent.z1, r.z1)};
}

const cHashSpace::cGridRange NO_EXTENT = {GRID_LIMIT,  GRID_LIMIT,  GRID_LIMIT,
                                          -GRID_LIMIT, -GRID_LIMIT, -GRID_LIMIT};
} // namespace

bool cHashSpace::FindOverlappingNeighbours(cArray<cOverlap>& out)
{
    RankNames();
    overlapsFound = 0;
    int incremental = SearchMoved(out);
    bool swept = incremental > 0 || (incremental == 0 && SearchAll(out));
    if (!swept)
    {
        baseKept = false;
        overlapsFound = 0;
    }
    out.SetCount(overlapsFound);
    return swept;
}

// a pair is taken in the first cell the two share: the one at the larger of their first indices on each
// axis, so where on every axis the cell is the first of one of them
int64_t cHashSpace::PairWithinCells(const cCellTable& table, cArray<cOverlap>& out)
{
    int64_t tests = 0;
    for (int c = 0; c + 1 < table.starts.GetCount(); c++)
    {
        const int32_t from = table.starts[c], to = table.starts[c + 1];
        tests += int64_t(to - from) * (to - from - 1) / 2;
        // the last of a cell has none after it to be tried against
        for (int32_t i = from; i + 1 < to; i++)
        {
            const uint32_t p = table.members[i];
            const cProbe probe(boxes[int32_t(p >> 3)]);
            for (int32_t j = i + 1; j < to; j++)
            {
                const uint32_t q = table.members[j];
                // one branch, taken rarely: which test fails is as good as random
                if (int((p | q) & 7) == 7 && !probe.IsDisjoint(boxes[int32_t(q >> 3)]))
                    Report(int32_t(p >> 3), int32_t(q >> 3), out);
            }
        }
    }
    return tests;
}

// the grid cells of each listed box, by row, and the boxes over few cells apart from those over many; the
// entries of the few and their extent; -1 where a box is not finite or inside out
int64_t cHashSpace::SplitBySize(const cArray<int32_t>& list, float inverse, cArray<cGridRange>& ranges,
                                cArray<int32_t>& small, cArray<int32_t>& large, cArray<int32_t>& largeAt,
                                cGridRange* extent)
{
    if (ranges.GetCount() != rows.GetCount()) ranges.SetCount(rows.GetCount());
    if (largeAt.GetCount() != rows.GetCount()) largeAt.SetCount(rows.GetCount());
    // written by index, the counts set at the end
    const int count = list.GetCount();
    if (small.GetCount() < count) small.SetCount(count);
    if (large.GetCount() < count) large.SetCount(count);
    int smallCount = 0, largeCount = 0;
    int64_t entries = 0;
    cGridRange spanned = NO_EXTENT;
    for (int i = 0; i < count; i++)
    {
        int32_t row = list[i];
        if (!SweepableWide(boxes[row]))
        {
            small.SetCount(smallCount);
            large.SetCount(largeCount);
            return -1;
        }
        cGridRange r = GridRangeOf(boxes[row], inverse);
        ranges[row] = r;
        int64_t cells = GridCells(r);
        if (cells > MAX_GRID_CELLS)
        {
            large[largeCount++] = row;
            largeAt[row] = largeCount;
            continue;
        }
        largeAt[row] = 0;
        small[smallCount++] = row;
        entries += cells;
        if (extent) Widen(spanned, r);
    }
    small.SetCount(smallCount);
    large.SetCount(largeCount);
    if (extent) *extent = spanned;
    return entries;
}

bool cHashSpace::SearchAll(cArray<cOverlap>& out)
{
    for (int t = 0; t < touchedCount; t++)
        touched[touchedRows[t]] = 0;
    touchedCount = 0;
    // the edge follows the boxes: chosen again after members changed, or when it fit them badly last time
    if (gridSized != membersChanged || gridMisfit)
    {
        ChooseGridEdge();
        gridSized = membersChanged;
    }
    const int n = rowsInUse.GetCount();
    const float inverse = 1.0f / gridEdge;

    // the cells of each box, at most a few each; the larger boxes aside
    cGridRange extent;
    int64_t entries = SplitBySize(rowsInUse, inverse, gridRanges, smallRows, largeRows, largeIndex, &extent);
    if (entries < 0)
    {
        gridSized = ~uint64_t(0); // the edge was chosen from that box too
        return false;
    }
    GroupByCell(grid, smallRows, gridRanges, extent, entries);
    int64_t tests = PairWithinCells(grid, out);
    PairLargeWithAll(largeRows, largeIndex, nullptr, out);
    // too many boxes over too many cells, or too many boxes to a cell
    gridMisfit = largeRows.GetCount() > n / 16 + 1 || tests > 32 * int64_t(n) + 1024;

    // the base of the searches to come, unless those are searches of all for a while
    baseKept = skipMoved == 0;
    if (skipMoved > 0) skipMoved--;
    if (!baseKept) return true;
    baseMembers = membersChanged;
    for (int i = 0; i < movedRows.GetCount(); i++)
        moved[movedRows[i]] = 0;
    movedRows.SetCount(0);
    gridMet.SetCount(0);
    metListing++;
    if (metAt.GetCount() < rows.GetCount())
    {
        const int had = metAt.GetCount();
        metAt.SetCount(rows.GetCount());
        metFrom.SetCount(rows.GetCount());
        metCounts.SetCount(rows.GetCount());
        metRange.SetCount(rows.GetCount());
        for (int r = had; r < rows.GetCount(); r++)
            metAt[r] = 0;
    }
    for (int i = 0; i < everMovedRows.GetCount(); i++)
        everMoved[everMovedRows[i]] = 0;
    everMovedRows.SetCount(0);
    neverMoved.SetCount(columns[0].GetCount() / 8);
    for (int k = 0; k < neverMoved.GetCount(); k++)
        neverMoved[k] = 0xFF;
    bases++;
    baseBoxes = boxes;
    baseCells.SetCount(rows.GetCount());
    for (int i = 0; i < n; i++)
        baseCells[rowsInUse[i]] = rows[rowsInUse[i]].cells;
    basePairs.SetCount(overlapsFound);
    for (int i = 0; i < overlapsFound; i++)
        basePairs[i] = cKeptPair{out[i], out[i].earlier->hashRow};
    // each row's pairs, by counting
    const int rowCount = rows.GetCount();
    pairStarts.SetCount(rowCount + 1);
    for (int r = 0; r <= rowCount; r++)
        pairStarts[r] = 0;
    for (int i = 0; i < overlapsFound; i++)
    {
        pairStarts[basePairs[i].overlap.laterRow + 1]++;
        pairStarts[basePairs[i].earlierRow + 1]++;
    }
    for (int r = 1; r <= rowCount; r++)
        pairStarts[r] += pairStarts[r - 1];
    pairFill = pairStarts;
    pairsOfRow.SetCount(2 * overlapsFound);
    for (int i = 0; i < overlapsFound; i++)
    {
        pairsOfRow[pairFill[basePairs[i].overlap.laterRow]++] = i;
        pairsOfRow[pairFill[basePairs[i].earlierRow]++] = i;
    }
    return true;
}

// rows in order of their boxes' least x, from the order they had: a few steps each while the boxes move
// little, a sort where they came far out of order
void cHashSpace::SortByLeastX(cArray<int32_t>& list) const
{
    int32_t* order = list.GetData();
    const int count = list.GetCount();
    int64_t shifts = 0;
    for (int i = 1; i < count; i++)
    {
        const int32_t row = order[i];
        const float x = boxes[row].min.x;
        int j = i;
        for (; j > 0 && boxes[order[j - 1]].min.x > x; j--)
            order[j] = order[j - 1];
        order[j] = row;
        shifts += i - j;
        if (shifts > 8 * int64_t(count))
        {
            std::sort(order, order + count,
                      [this](int32_t a, int32_t b) { return boxes[a].min.x < boxes[b].min.x; });
            return;
        }
    }
}

// the pairs of boxes that did not move since the last search of all are the pairs it found of them; a moved
// box is tried against the other moved boxes, against the boxes that did not move through the last search's
// grid, and, when large, against every box
int cHashSpace::SearchMoved(cArray<cOverlap>& out)
{
    if (!baseKept || baseMembers != membersChanged || gridMisfit) return 0;
    const int n = rowsInUse.GetCount();
    // whether a row moved can have changed only where its box or cells were written anew since the last
    // search; the others are as that search found them
    // room for every row touched, written by index
    newlyMoved.SetCount(touchedCount);
    int newly = 0;
    for (int t = 0; t < touchedCount; t++)
    {
        const int32_t row = touchedRows[t];
        touched[row] = 0;
        if (!rows[row].object) continue;
        // bit for bit: a box whose zero only changed its sign counts as moved, which changes nothing found
        const bool m = std::memcmp(&boxes[row], &baseBoxes[row], sizeof(cBox)) != 0 ||
                       std::memcmp(&rows[row].cells, &baseCells[row], sizeof(cCellRange)) != 0;
        if (m && !moved[row]) newlyMoved[newly++] = row;
        if (m && !everMoved[row])
        {
            everMoved[row] = 1;
            everMovedRows.Add(row);
            if ((row >> 3) < neverMoved.GetCount()) neverMoved[row >> 3] &= uint8_t(~(1u << (row & 7)));
        }
        moved[row] = m;
    }
    touchedCount = 0;
    int stillMoved = 0;
    for (int i = 0; i < movedRows.GetCount(); i++)
        if (moved[movedRows[i]]) movedRows[stillMoved++] = movedRows[i];
    movedRows.SetCount(stillMoved + newly);
    for (int i = 0; i < newly; i++)
        movedRows[stillMoved + i] = newlyMoved[i];
    if (2 * movedRows.GetCount() > n)
    {
        // most boxes move: a while of searches of all before the next try, the longer the more tries failed
        failedTries = std::min(2 * failedTries + 1, 63);
        skipMoved = failedTries;
        return 0;
    }
    failedTries = 0;
    SortByLeastX(movedRows);

    // the pairs of the rows that did not move, as the last search reported them (ranks change only with the
    // members, which ends the base): those of two rows that never moved since, listed anew only when more
    // rows have, then those of each row that moved and is back where it was
    if (stillBase != bases || stillEver != everMovedRows.GetCount())
    {
        stillBase = bases;
        stillEver = everMovedRows.GetCount();
        const int kept = basePairs.GetCount();
        stillPairs.SetCount(kept);
        const uint8_t* ever = everMoved.GetData();
        cOverlap* to = stillPairs.GetData();
        int found = 0;
        for (int i = 0; i < kept; i++)
        {
            const cKeptPair& p = basePairs[i];
            to[found] = p.overlap;
            found += !(ever[p.overlap.laterRow] | ever[p.earlierRow]);
        }
        stillPairs.SetCount(found);
    }
    const int still = stillPairs.GetCount();
    if (out.GetCount() < still + 2 * basePairs.GetCount() + 64)
        out.SetCount(2 * (still + basePairs.GetCount()) + 64);
    if (still > 0) std::memcpy(out.GetData(), stillPairs.GetData(), sizeof(cOverlap) * size_t(still));
    overlapsFound = still;
    for (int e = 0; e < everMovedRows.GetCount(); e++)
    {
        const int32_t row = everMovedRows[e];
        if (moved[row]) continue;
        for (int k = pairStarts[row]; k < pairStarts[row + 1]; k++)
        {
            const cKeptPair& p = basePairs[pairsOfRow[k]];
            const int32_t other = p.overlap.laterRow == row ? p.earlierRow : p.overlap.laterRow;
            // a pair of two rows back where they were is taken from the one of the lower row
            if (moved[other] || (everMoved[other] && other < row)) continue;
            out[overlapsFound++] = p.overlap;
        }
    }

    const float inverse = 1.0f / gridEdge;
    // the others are as the last search found them, so the moved alone may be boxes that cannot be swept
    if (SplitBySize(movedRows, inverse, movedRanges, movedSmall, movedLarge, movedLargeIndex, nullptr) < 0)
        return -1;
    // the small moved boxes among themselves, few as they are: in order of their least x, each against those
    // after it that begin before it ends
    const int small = movedSmall.GetCount();
    for (int i = 0; i < small; i++)
    {
        const int32_t a = movedSmall[i];
        const float end = boxes[a].max.x;
        const cProbe probe(boxes[a]);
        for (int j = i + 1; j < small; j++)
        {
            const int32_t b = movedSmall[j];
            if (boxes[b].min.x > end) break;
            if (!probe.IsDisjoint(boxes[b])) Report(a, b, out);
        }
    }
    // the large boxes of the last search that did not move
    stillLarge.SetCount(0);
    for (int l = 0; l < largeRows.GetCount(); l++)
        if (!moved[largeRows[l]]) stillLarge.Add(largeRows[l]);
    // against the small boxes that did not move, in the cells of the last search's grid: the boxes met
    // there are listed anew only where the moved box's grid cells changed
    for (int i = 0; i < movedSmall.GetCount(); i++)
    {
        const int32_t m = movedSmall[i];
        const cGridRange& r = movedRanges[m];
        if (metAt[m] != metListing || std::memcmp(&metRange[m], &r, sizeof r) != 0) ListMetInGrid(m, r);
        const cProbe probe(boxes[m]);
        const int32_t* other = gridMet.GetData() + metFrom[m];
        for (int k = 0; k < metCounts[m]; k++)
            if (!moved[other[k]] && !probe.IsDisjoint(boxes[other[k]])) Report(m, other[k], out);
        // and against the large ones that did not move
        for (int l = 0; l < stillLarge.GetCount(); l++)
            if (!probe.IsDisjoint(boxes[stillLarge[l]])) Report(m, stillLarge[l], out);
    }
    PairLargeWithAll(movedLarge, movedLargeIndex, moved.GetData(), out);
    return 1;
}

namespace
{
// a mask of the four rows from the given one whose boxes overlap the box: none of its maxima below their
// minimum and none of its minima above their maximum, as cBox::IsDisjointNoBranch has it
class cBlockProbe
{
public:
    explicit cBlockProbe(const cBox& box)
#if defined(__SSE2__)
        : minX(_mm_set1_ps(box.min.x)), minY(_mm_set1_ps(box.min.y)), minZ(_mm_set1_ps(box.min.z)),
          maxX(_mm_set1_ps(box.max.x)), maxY(_mm_set1_ps(box.max.y)), maxZ(_mm_set1_ps(box.max.z))
#else
        : box(box)
#endif
    {
    }
    int Overlapping(const float* const (&columns)[6], int first) const
    {
#if defined(__SSE2__)
        const __m128 below = _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(maxX, _mm_loadu_ps(columns[0] + first)),
                                                 _mm_cmplt_ps(maxY, _mm_loadu_ps(columns[1] + first))),
                                       _mm_cmplt_ps(maxZ, _mm_loadu_ps(columns[2] + first)));
        const __m128 above = _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(minX, _mm_loadu_ps(columns[3] + first)),
                                                 _mm_cmpgt_ps(minY, _mm_loadu_ps(columns[4] + first))),
                                       _mm_cmpgt_ps(minZ, _mm_loadu_ps(columns[5] + first)));
        return ~_mm_movemask_ps(_mm_or_ps(below, above)) & 15;
#else
        int mask = 0;
        for (int i = 0; i < 4; i++)
        {
            const int r = first + i;
            const cBox other(cVector3(columns[0][r], columns[1][r], columns[2][r]),
                             cVector3(columns[3][r], columns[4][r], columns[5][r]));
            if (!cBox::IsDisjointNoBranch(box, other)) mask |= 1 << i;
        }
        return mask;
#endif
    }

private:
#if defined(__SSE2__)
    __m128 minX, minY, minZ, maxX, maxY, maxZ;
#else
    cBox box;
#endif
};

// a byte for each eight rows, the bits of those whose boxes overlap the box, four rows at a time
void MasksFour(const float* const (&columns)[6], int padded, const cBox& box, uint8_t* masks)
{
    const cBlockProbe probe(box);
    for (int first = 0; first < padded; first += 8)
        masks[first >> 3] =
            uint8_t(probe.Overlapping(columns, first) | probe.Overlapping(columns, first + 4) << 4);
}

#if defined(__x86_64__) || defined(__i386__)
// the same, eight at a time, where the processor has AVX2: the same compares, ordered, so NaN overlaps
__attribute__((target("avx2"))) void MasksWide(const float* const (&columns)[6], int padded, const cBox& box,
                                               uint8_t* masks)
{
    const __m256 minX = _mm256_set1_ps(box.min.x), minY = _mm256_set1_ps(box.min.y),
                 minZ = _mm256_set1_ps(box.min.z), maxX = _mm256_set1_ps(box.max.x),
                 maxY = _mm256_set1_ps(box.max.y), maxZ = _mm256_set1_ps(box.max.z);
    for (int first = 0; first < padded; first += 8)
    {
        const __m256 below =
            _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(maxX, _mm256_loadu_ps(columns[0] + first), _CMP_LT_OQ),
                                      _mm256_cmp_ps(maxY, _mm256_loadu_ps(columns[1] + first), _CMP_LT_OQ)),
                         _mm256_cmp_ps(maxZ, _mm256_loadu_ps(columns[2] + first), _CMP_LT_OQ));
        const __m256 above =
            _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(minX, _mm256_loadu_ps(columns[3] + first), _CMP_GT_OQ),
                                      _mm256_cmp_ps(minY, _mm256_loadu_ps(columns[4] + first), _CMP_GT_OQ)),
                         _mm256_cmp_ps(minZ, _mm256_loadu_ps(columns[5] + first), _CMP_GT_OQ));
        masks[first >> 3] = uint8_t(~_mm256_movemask_ps(_mm256_or_ps(below, above)));
    }
}
#endif
} // namespace

void cHashSpace::OverlapMasks(const float* const (&columns)[6], int padded, const cBox& box, uint8_t* masks,
                              bool wide)
{
#if defined(__x86_64__) || defined(__i386__)
    if (wide && platform::HasAvx2())
    {
        MasksWide(columns, padded, box, masks);
        return;
    }
#else
    (void)wide;
#endif
    MasksFour(columns, padded, box, masks);
}

// the rows of the last search's grid that a box over the grid range r meets first in one of its cells, as
// PairWithinCells pairs them: the cell they share first on every axis
void cHashSpace::ListMetInGrid(int32_t row, const cGridRange& r)
{
    // a list of lists, started afresh when it grew long
    if (gridMet.GetCount() > 8 * rows.GetCount() + 1024)
    {
        gridMet.SetCount(0);
        metListing++;
    }
    const int from = gridMet.GetCount();
    for (int32_t x = r.x0; x <= r.x1; x++)
        for (int32_t y = r.y0; y <= r.y1; y++)
            for (int32_t z = r.z0; z <= r.z1; z++)
            {
                const int32_t c = grid.CellAt(x, y, z);
                if (c < 0) continue;
                const uint32_t p = Tag(row, x == r.x0, y == r.y0, z == r.z0);
                for (int32_t j = grid.starts[c]; j < grid.starts[c + 1]; j++)
                {
                    const uint32_t q = grid.members[j];
                    if (int((p | q) & 7) == 7 && int32_t(q >> 3) != row) gridMet.Add(int32_t(q >> 3));
                }
            }
    metFrom[row] = from;
    metCounts[row] = gridMet.GetCount() - from;
    metRange[row] = r;
    metAt[row] = metListing;
}

// the large boxes against every box in use, each pair of two large ones once; largeAt holds a row's place
// in large plus one, or 0, and is read only of rows marked in among, where among is given. Where among is
// given, rows not in it are as the last search of all found them, so whether the first large box's cells
// are related to theirs is kept from search to search while its cells stay
void cHashSpace::PairLargeWithAll(const cArray<int32_t>& large, const cArray<int32_t>& largeAt,
                                  const uint8_t* among, cArray<cOverlap>& out)
{
    const int n = rowsInUse.GetCount();
    const int padded = columns[0].GetCount();
    const int blocks = padded / 8;
    const float* const bounds[6] = {columns[0].GetData(), columns[1].GetData(), columns[2].GetData(),
                                    columns[3].GetData(), columns[4].GetData(), columns[5].GetData()};
    metMasks.SetCount(blocks);
    uint8_t* const masks = metMasks.GetData();
    const int rowCount = rows.GetCount();
    if (decidedAt.GetCount() < rowCount)
    {
        const int had = decidedAt.GetCount();
        decidedAt.SetCount(rowCount);
        decided.SetCount(rowCount);
        for (int r = had; r < rowCount; r++)
            decidedAt[r] = 0;
    }
    for (int l = 0; l < large.GetCount(); l++)
    {
        const int32_t a = large[l];
        const cRow& rowA = rows[a];
        // the rows whose boxes overlap, first: a free row's box is inside out, so overlaps none, and the rows
        // met are rows in use
        OverlapMasks(bounds, padded, boxes[a], masks, true);
        const bool keeps = among && l == 0 && neverMoved.GetCount() == blocks;
        if (keeps && (decidingRow != a || decidingBase != bases || !decidingCells.SameCells(rowA.cells)))
        {
            decidingRow = a;
            decidingBase = bases;
            decidingCells = rowA.cells;
            deciding++;
        }
        // room for a pair with every row, so that none is asked for in the loop
        if (out.GetCount() < overlapsFound + n) out.SetCount(2 * (overlapsFound + n) + 64);
        cOverlap* to = out.GetData();
        int found = overlapsFound;
        // the rows met that moved since the last search of all; where they are kept, those that never did
        // stay in the masks
        const uint8_t* const never = neverMoved.GetData();
        for (int k = 0; k < blocks; k++)
        {
            unsigned hits = masks[k];
            if (keeps)
            {
                masks[k] = uint8_t(hits & never[k]);
                hits &= ~unsigned(never[k]);
            }
            for (; hits != 0; hits &= hits - 1)
            {
                const int32_t b = 8 * k + __builtin_ctz(hits);
                if (b == a || ((!among || among[b]) && largeAt[b] && largeAt[b] <= l + 1)) continue;
                const cRow& rowB = rows[b];
                if (RelatedRows(rowA, rowB)) to[found++] = OverlapOf(rowA, a, rowB, b);
            }
        }
        if (keeps)
        {
            // the same rows met as in the last search, with the same cells: the same pairs
            const uint64_t now = deciding;
            if (keptFor == now && keptStill.GetCount() == blocks &&
                std::memcmp(keptStill.GetData(), masks, size_t(blocks)) == 0)
            {
                const int pairs = keptPairs.GetCount();
                if (pairs > 0) std::memcpy(to + found, keptPairs.GetData(), sizeof(cOverlap) * size_t(pairs));
                found += pairs;
            }
            else
            {
                const int from = found;
                for (int k = 0; k < blocks; k++)
                    for (unsigned hits = masks[k]; hits != 0; hits &= hits - 1)
                    {
                        const int32_t b = 8 * k + __builtin_ctz(hits);
                        if (decidedAt[b] != now)
                        {
                            const cRow& rowB = rows[b];
                            decided[b] = RelatedRows(rowA, rowB) ? OverlapOf(rowA, a, rowB, b) : cOverlap{};
                            decidedAt[b] = now;
                        }
                        // the pair, or none
                        to[found] = decided[b];
                        found += decided[b].later != nullptr;
                    }
                keptFor = now;
                keptStill = metMasks;
                keptPairs.SetCount(found - from);
                if (found > from)
                    std::memcpy(keptPairs.GetData(), to + from, sizeof(cOverlap) * size_t(found - from));
            }
        }
        overlapsFound = found;
    }
}

int32_t cHashSpace::cCellTable::CellAt(int32_t x, int32_t y, int32_t z) const
{
    if (starts.GetCount() <= 1) return -1;
    if (dense)
    {
        if (x < extent.x0 || x > extent.x1 || y < extent.y0 || y > extent.y1 || z < extent.z0 ||
            z > extent.z1)
            return -1;
        return static_cast<int32_t>(((x - extent.x0) * sizeY + (y - extent.y0)) * sizeZ + (z - extent.z0));
    }
    const int slotCount = slots.GetCount();
    const uint64_t key = GridKey(x, y, z);
    const uint64_t mask = uint64_t(slotCount) - 1;
    for (uint64_t slot = SlotOf(key, shift);; slot = (slot + 1) & mask)
    {
        if (slots[int(slot)] == key) return slotCells[int(slot)];
        if (slots[int(slot)] == EMPTY) return -1;
    }
}

// each cell of each listed box, row after row in the order of the list: its cell's number and its tag
template <typename CellOf>
void cHashSpace::ListEntries(cCellTable& table, const cArray<int32_t>& list, const cArray<cGridRange>& ranges,
                             CellOf cellOf)
{
    int e = 0;
    for (int i = 0; i < list.GetCount(); i++)
    {
        int32_t row = list[i];
        const cGridRange& r = ranges[row];
        for (int32_t x = r.x0; x <= r.x1; x++)
            for (int32_t y = r.y0; y <= r.y1; y++)
                for (int32_t z = r.z0; z <= r.z1; z++, e++)
                {
                    table.entries[e] = cellOf(x, y, z);
                    table.tags[e] = Tag(row, x == r.x0, y == r.y0, z == r.z0);
                }
    }
}

// the listed boxes, side by side cell after cell: the cells numbered by their place in a dense table over
// the boxes' extent where that is compact, else in the order an open-addressed table of the cells met them
void cHashSpace::GroupByCell(cCellTable& table, const cArray<int32_t>& list, const cArray<cGridRange>& ranges,
                             const cGridRange& extent, int64_t entries)
{
    // entries are written by index: an Add for each would cost more than the rest of the work
    table.entries.SetCount(static_cast<int>(entries));
    table.tags.SetCount(static_cast<int>(entries));
    const int64_t sizeX = int64_t(extent.x1) - extent.x0 + 1, sizeY = int64_t(extent.y1) - extent.y0 + 1,
                  sizeZ = int64_t(extent.z1) - extent.z0 + 1;
    table.extent = extent;
    table.sizeY = sizeY;
    table.sizeZ = sizeZ;
    int cells = 0;
    // the product of all three only once that of two is known to be small: boxes at both ends of the
    // grid's indices on every axis would overflow it
    const int64_t denseLimit = 4 * entries + 256;
    table.dense = entries > 0 && sizeX * sizeY <= denseLimit && sizeX * sizeY * sizeZ <= denseLimit;
    if (table.dense)
    {
        cells = static_cast<int>(sizeX * sizeY * sizeZ);
        ListEntries(table, list, ranges,
                    [&](int32_t x, int32_t y, int32_t z) {
                        return static_cast<int32_t>(((x - extent.x0) * sizeY + (y - extent.y0)) * sizeZ +
                                                    (z - extent.z0));
                    });
    }
    else if (entries > 0)
    {
        int slots = 64, shift = 58;
        while (slots < 2 * entries)
        {
            slots *= 2;
            shift--;
        }
        table.shift = shift;
        const uint64_t mask = uint64_t(slots) - 1;
        table.slots.SetCount(slots);
        table.slotCells.SetCount(slots);
        for (int i = 0; i < slots; i++)
            table.slots[i] = EMPTY;
        ListEntries(table, list, ranges,
                    [&](int32_t x, int32_t y, int32_t z)
                    {
                        uint64_t key = GridKey(x, y, z);
                        uint64_t slot = SlotOf(key, shift);
                        while (table.slots[int(slot)] != key && table.slots[int(slot)] != EMPTY)
                            slot = (slot + 1) & mask;
                        if (table.slots[int(slot)] == EMPTY)
                        {
                            table.slots[int(slot)] = key;
                            table.slotCells[int(slot)] = cells++;
                        }
                        return table.slotCells[int(slot)];
                    });
    }
    // where each cell's boxes start, by counting; the entries come row after row in the order of the list
    table.starts.SetCount(cells + 1);
    for (int c = 0; c <= cells; c++)
        table.starts[c] = 0;
    for (int e = 0; e < table.entries.GetCount(); e++)
        table.starts[table.entries[e] + 1]++;
    for (int c = 1; c <= cells; c++)
        table.starts[c] += table.starts[c - 1];
    table.fill = table.starts;
    table.members.SetCount(table.entries.GetCount());
    for (int e = 0; e < table.entries.GetCount(); e++)
        table.members[table.fill[table.entries[e]]++] = table.tags[e];
}

void cHashSpace::InsertObject(cBoundedObject* object, const cCellRange& range)
{
    if (!HasRow(object)) TakeRow(object);
    LeaveSections(object); // an object is in the cells of one range only
    if (object->listedName != object->GetName())
    {
        object->listedName = object->GetName();
        membersChanged++;
    }
    EnterCells(object, range);
    object->cellRange = range;
    rows[object->hashRow].cells = range;
    SetFits(object->hashRow, false);
    Touch(object->hashRow);
    KnowLimits(object);
    HashChanged();
}

void cHashSpace::AddObject(cBoundedObject* object)
{
    if (object->cells.GetCount() > 0)
    {
        ::Log("Object already added to HashSpace.", 2, "", "HashSpace");
        return;
    }
    if (!object->HasFiniteWorldBox())
    {
        ::Log(cString("Cannot add '") + object->GetName() + "' to HashSpace. Its box is not finite.", 2, "",
              "HashSpace");
        object->outOfHash = true;
        return;
    }
    object->outOfHash = false;
    InsertObject(object, ChooseLevel(object, nullptr));
}

namespace
{
// floats numbered in their order, both zeros as 0, and back
int64_t OrderOf(float f)
{
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits >= 0 ? bits : -int64_t(bits & INT32_MAX);
}

float FloatOfOrder(int64_t order)
{
    int32_t bits = order >= 0 ? int32_t(order) : int32_t(uint32_t(-order) | 0x80000000u);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// the least finite value whose quotient by c rounds down to i or more (c positive and finite), +inf where
// there is none: a box's bound maps to cell i exactly from this value of i up to below that of i + 1, as the
// quotient never falls while the bound grows. Found from i * c by steps that double, then halving the
// span; near zero, where quotients underflow, the first steps do not settle it
float LeastOfCell(int32_t i, float c)
{
    if (i <= -INDEX_LIMIT) return -FLT_MAX; // every finite value
    if (i > INDEX_LIMIT) return INFINITY;
    auto reaches = [i, c](int64_t order) { return CellIndex(FloatOfOrder(order) / c) >= i; };
    const int64_t bottom = OrderOf(-FLT_MAX), top = OrderOf(FLT_MAX);
    const float guess = static_cast<float>(i) * c;
    const int64_t start = std::isfinite(guess) ? OrderOf(guess) : 0;
    int64_t below, at; // the one does not reach i, the other does
    if (reaches(start))
    {
        at = start;
        for (int64_t step = 1;; step *= 2)
        {
            below = std::max(start - step, bottom);
            if (!reaches(below)) break;
            if (below == bottom) return -FLT_MAX;
            at = below;
        }
    }
    else
    {
        below = start;
        for (int64_t step = 1;; step *= 2)
        {
            at = std::min(start + step, top);
            if (reaches(at)) break;
            if (at == top) return INFINITY;
            below = at;
        }
    }
    while (at - below > 1)
    {
        int64_t middle = below + (at - below) / 2;
        if (reaches(middle))
            at = middle;
        else
            below = middle;
    }
    return FloatOfOrder(at);
}

// the limits of one axis: of its minimum's cell, then of its maximum's
struct cAxisLimits
{
    float minFrom, minTo, maxFrom, maxTo;
};

// the limits of the cells first and last, given those of the cells hadFirst and hadLast where had is: a
// value of LeastOfCell is found once for each index
cAxisLimits AxisLimits(int32_t first, int32_t last, float c, const cAxisLimits* had, int32_t hadFirst,
                       int32_t hadLast)
{
    int32_t known[8];
    float value[8];
    int count = 0;
    if (had)
    {
        const int32_t indices[4] = {hadFirst, hadFirst + 1, hadLast, hadLast + 1};
        const float values[4] = {had->minFrom, had->minTo, had->maxFrom, had->maxTo};
        std::memcpy(known, indices, sizeof indices);
        std::memcpy(value, values, sizeof values);
        count = 4;
    }
    auto least = [&](int32_t i)
    {
        for (int k = 0; k < count; k++)
            if (known[k] == i) return value[k];
        known[count] = i;
        return value[count++] = LeastOfCell(i, c);
    };
    cAxisLimits a;
    a.minFrom = least(first);
    a.minTo = least(first + 1);
    a.maxFrom = least(last);
    a.maxTo = least(last + 1);
    return a;
}

// whether the box maps to the cells the limits were found for; false for a box that is not finite
bool WithinLimits(const float (&limits)[4][4], const cBox& box)
{
    const float* bounds = &box.min.x;
#if defined(__SSE2__)
    const __m128 low = _mm_loadu_ps(bounds);      // min x, y, z and max x
    const __m128 high = _mm_loadu_ps(bounds + 2); // min z and max x, y, z
    const __m128 in = _mm_and_ps(
        _mm_and_ps(_mm_cmpge_ps(low, _mm_loadu_ps(limits[0])), _mm_cmplt_ps(low, _mm_loadu_ps(limits[1]))),
        _mm_and_ps(_mm_cmpge_ps(high, _mm_loadu_ps(limits[2])), _mm_cmplt_ps(high, _mm_loadu_ps(limits[3]))));
    return _mm_movemask_ps(in) == 15;
#else
    int in = 1;
    for (int i = 0; i < 4; i++)
        in &= int(bounds[i] >= limits[0][i]) & int(bounds[i] < limits[1][i]) &
              int(bounds[i + 2] >= limits[2][i]) & int(bounds[i + 2] < limits[3][i]);
    return in != 0;
#endif
}
} // namespace

// the limits of the object's cells under the current cell sizes; none for cells that are not sized as
// cells, so that every update computes the range
void cHashSpace::KnowLimits(cBoundedObject* object, const cCellRange* had)
{
    const cCellRange& r = object->cellRange;
    const float c = CellSize(r.level);
    float(&limits)[4][4] = object->cellLimits;
    // the limits it holds are those of had, of the same cell size, where they hold for these sizes
    const bool reuse = had && object->limitsSizing == sizing && had->level == r.level;
    object->limitsSizing = 0;
    if (!(c > 0.0f) || !std::isfinite(c)) return;
    const cAxisLimits hadX = {limits[0][0], limits[1][0], limits[0][3], limits[1][3]},
                      hadY = {limits[0][1], limits[1][1], limits[2][2], limits[3][2]},
                      hadZ = {limits[0][2], limits[1][2], limits[2][3], limits[3][3]};
    const cAxisLimits x = AxisLimits(r.x0, r.x1, c, reuse ? &hadX : nullptr, had ? had->x0 : 0,
                                     had ? had->x1 : 0),
                      y = AxisLimits(r.y0, r.y1, c, reuse ? &hadY : nullptr, had ? had->y0 : 0,
                                     had ? had->y1 : 0),
                      z = AxisLimits(r.z0, r.z1, c, reuse ? &hadZ : nullptr, had ? had->z0 : 0,
                                     had ? had->z1 : 0);
    const float lowFrom[4] = {x.minFrom, y.minFrom, z.minFrom, x.maxFrom};
    const float lowTo[4] = {x.minTo, y.minTo, z.minTo, x.maxTo};
    const float highFrom[4] = {z.minFrom, x.maxFrom, y.maxFrom, z.maxFrom};
    const float highTo[4] = {z.minTo, x.maxTo, y.maxTo, z.maxTo};
    std::memcpy(limits[0], lowFrom, sizeof lowFrom);
    std::memcpy(limits[1], lowTo, sizeof lowTo);
    std::memcpy(limits[2], highFrom, sizeof highFrom);
    std::memcpy(limits[3], highTo, sizeof highTo);
    object->limitsSizing = sizing;
}

void cHashSpace::SetBaseCellSize(float size)
{
    baseCellSize = size;
    sizing = NextSizing();
    NoFits();
}

void cHashSpace::NoFits()
{
    for (int row = 0; row < rows.GetCount(); row++)
        SetFits(row, false);
}

// own, when given, is the range whose cells hold the object now: it counts as gone from them
cCellRange cHashSpace::ChooseLevel(cBoundedObject* object, const cCellRange* own)
{
    const cBox& box = object->GetWorldBox();
    if (baseCellSize == 0.0f)
    {
        float size = box.SizeX();
        if (box.SizeY() > size) size = box.SizeY();
        if (box.SizeZ() > size) size = box.SizeZ();
        SetBaseCellSize(size);
    }
    int level = 0;
    cCellRange r0 = ComputeCellRange(level, box);
    while (level < MAX_LEVEL)
    {
        cCellRange r1 = ComputeCellRange(level + 1, box);
        if (r1.count > object->maxCells && r1.count > r0.count) break;
        int64_t crowd = CountObjects(r0);
        if (own) crowd -= SharedCells(r0, *own);
        if (crowd <= maxObjectsPerSection) break;
        level++;
        r0 = r1;
    }
    return r0;
}

void cHashSpace::EnterCells(cBoundedObject* object, const cCellRange& range)
{
    for (int32_t x = range.x0; x <= range.x1; x++)
        for (int32_t y = range.y0; y <= range.y1; y++)
            for (int32_t z = range.z0; z <= range.z1; z++)
            {
                cHashSection* section = MakeSection(range.level, x, y, z);
                EnterCell(section, object);
                object->cells.Add(section);
            }
    object->sectionsListed = false;
}

void cHashSpace::StopLagging(cBoundedObject* object)
{
    if (!object->cellsBehind) return;
    object->cellsBehind = false;
    for (int i = 0; i < behind.GetCount(); i++)
        if (behind[i] == object)
        {
            behind.RemoveAt(i);
            return;
        }
}

void cHashSpace::LeaveSections(cBoundedObject* object)
{
    StopLagging(object);
    if (object->cells.GetCount() == 0) return;
    for (int i = object->cells.GetCount() - 1; i >= 0; i--)
        LeaveCell(object->cells[i], object);
    object->cells.SetCount(0);
    object->sectionsListed = false;
    HashChanged();
}

void cHashSpace::RemoveObject(cBoundedObject* object)
{
    LeaveSections(object);
    object->neighbours.RemoveAll();
    object->cellRange.level = 0;
    object->limitsSizing = 0;
    FreeRow(object);
}

void cHashSpace::UpdateMoved(cBoundedObject* object)
{
    const cBox& box = object->GetWorldBox();
    // a box within the limits of its cells has its range still
    const bool fits = object->limitsSizing == sizing && WithinLimits(object->cellLimits, box);
    if (fits && object->space == this)
    {
        // the row follows the box, so that a step that updates every object needs no RefreshRows; the box
        // maps to the row's cells, which is what SetFits records
        FollowBox(object->hashRow, box);
        SetFits(object->hashRow, true);
        return;
    }
    if (object->space == this) FollowBox(object->hashRow, box);
    if (!fits) UpdateCells(object);
    // the row's box is the object's now, wherever it still has a row
    if (object->space == this)
        SetFits(object->hashRow, object->limitsSizing == sizing && WithinLimits(object->cellLimits, box));
}

void cHashSpace::UpdateCells(cBoundedObject* object)
{
    const cBox& box = object->GetWorldBox();
    if (!object->HasFiniteWorldBox())
    {
        // a body whose momentum went non-finite has no place in any cell until it is placed again
        if (object->cells.GetCount() > 0)
        {
            ::Log(cString("'") + object->GetName() + "' leaves HashSpace. Its box is not finite.", 2, "",
                  "HashSpace");
            RemoveObject(object);
        }
        object->outOfHash = true;
        return;
    }
    if (object->outOfHash)
    {
        AddObject(object);
        return;
    }
    cCellRange range = ComputeCellRange(object->cellRange.level, box);
    if (!range.SameCells(object->cellRange))
        Reinsert(object);
    else
        KnowLimits(object);
}

namespace
{
// an object over at least this many cells leaves and enters them only when cells are next read: a long box
// (the pick ray) moves over dozens of cells at a time, and nothing but the hash's own lists reads its cells
const int32_t LAGGING_CELLS = 64;
} // namespace

// as RemoveObject followed by AddObject, but the object keeps its row, so the search keeps its order; at
// an unchanged level it leaves only the cells it no longer touches and enters only the new ones
void cHashSpace::Reinsert(cBoundedObject* object)
{
    const cCellRange from = object->cellRange;
    bool inCells = object->cells.GetCount() > 0;
    cCellRange to = ChooseLevel(object, inCells ? &from : nullptr);
    if (!inCells || to.level != from.level || IsRenamed(object) || to.count == INT32_MAX)
    {
        InsertObject(object, to);
        return;
    }
    if (std::max(from.count, to.count) >= LAGGING_CELLS)
    {
        if (!object->cellsBehind)
        {
            object->enteredRange = from;
            object->cellsBehind = true;
            behind.Add(object);
        }
    }
    else
    {
        MoveCells(object, object->cellsBehind ? object->enteredRange : from, to);
        StopLagging(object);
    }
    object->cellRange = to;
    rows[object->hashRow].cells = to;
    SetFits(object->hashRow, false);
    Touch(object->hashRow);
    KnowLimits(object, &from);
    HashChanged();
}

void cHashSpace::EnterBehind()
{
    // entering cells reads no count of a cell, so nothing comes onto the list meanwhile
    for (int i = 0; i < behind.GetCount(); i++)
    {
        cBoundedObject* object = behind[i];
        object->cellsBehind = false;
        MoveCells(object, object->enteredRange, object->cellRange);
    }
    behind.SetCount(0);
}

// the cells kept are found by their place in the walk of the old range: on each line along z that both
// ranges cross, the run from keptZ0 to keptZ1 (none where the ranges part on z)
void cHashSpace::MoveCells(cBoundedObject* object, const cCellRange& from, const cCellRange& to)
{
    object->sectionsListed = false;
    walked.SetCount(to.count);
    if (walked.GetCount() != to.count)
    {
        for (int i = object->cells.GetCount() - 1; i >= 0; i--)
            LeaveCell(object->cells[i], object);
        object->cells.SetCount(0);
        EnterCells(object, to);
        return;
    }
    const int64_t sizeY = int64_t(from.y1) - from.y0 + 1, sizeZ = int64_t(from.z1) - from.z0 + 1;
    const int32_t keptZ0 = std::max(from.z0, to.z0), keptZ1 = std::min(from.z1, to.z1);
    const bool keptZ = keptZ0 <= keptZ1;
    cHashSection* const* old = object->cells.GetData();
    cHashSection* const* line = old; // of the walk's line at x, y
    for (int32_t x = from.x0; x <= from.x1; x++)
    {
        const bool keptX = keptZ && x >= to.x0 && x <= to.x1;
        for (int32_t y = from.y0; y <= from.y1; y++, line += sizeZ)
        {
            const bool keptXY = keptX && y >= to.y0 && y <= to.y1;
            // the ends of the line the new range does not reach, or all of it
            const int64_t leftTo = keptXY ? keptZ0 - from.z0 : sizeZ;
            for (int64_t i = 0; i < leftTo; i++)
                LeaveCell(line[i], object);
            for (int64_t i = keptXY ? keptZ1 - from.z0 + 1 : sizeZ; i < sizeZ; i++)
                LeaveCell(line[i], object);
        }
    }
    cHashSection** into = walked.GetData();
    auto enter = [&](int32_t x, int32_t y, int32_t z)
    {
        cHashSection* section = MakeSection(to.level, x, y, z);
        EnterCell(section, object);
        *into++ = section;
    };
    for (int32_t x = to.x0; x <= to.x1; x++)
    {
        const bool keptX = keptZ && x >= from.x0 && x <= from.x1;
        for (int32_t y = to.y0; y <= to.y1; y++)
        {
            if (!keptX || y < from.y0 || y > from.y1)
            {
                for (int32_t z = to.z0; z <= to.z1; z++)
                    enter(x, y, z);
                continue;
            }
            for (int32_t z = to.z0; z < keptZ0; z++)
                enter(x, y, z);
            // the old walk's run of the kept cells on this line
            const int64_t at =
                ((int64_t(x) - from.x0) * sizeY + (int64_t(y) - from.y0)) * sizeZ + (keptZ0 - from.z0);
            const int64_t run = int64_t(keptZ1) - keptZ0 + 1;
            std::memcpy(into, old + at, sizeof(cHashSection*) * size_t(run));
            into += run;
            for (int32_t z = keptZ1 + 1; z <= to.z1; z++)
                enter(x, y, z);
        }
    }
    object->cells = walked;
}

// the section lists go back in name order; the neighbour lists follow the listed name when next made
void cHashSpace::FollowRename(cBoundedObject* object)
{
    if (!IsRenamed(object)) return;
    for (int i = 0; i < object->cells.GetCount(); i++)
    {
        cNamedList& list = object->cells[i]->objects;
        list.RemoveIdentical(object);
        list.InsertByName(object);
    }
    object->listedName = object->GetName();
    membersChanged++;
    HashChanged();
}

void cHashSpace::Clear()
{
    for (int i = 0; i < behind.GetCount(); i++)
        behind[i]->cellsBehind = false;
    behind.SetCount(0);
    sizing = NextSizing();
    NoFits();
    sections.DeleteAll();
    sections.SetBucketCount(BUCKETS);
    for (int i = 0; i < cellIndex.GetCount(); i++)
        cellIndex[i] = nullptr;
    cellsIndexed = 0;
    HashChanged();
}
