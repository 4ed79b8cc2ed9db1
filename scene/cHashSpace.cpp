#include "scene/cHashSpace.h"

#include "core/cConsole.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>

namespace
{
// cell indices stay far inside int32, so range widths and keys never overflow; the hash of a body
// that far out is meaningless anyway
const int32_t INDEX_LIMIT = 1 << 28;

int32_t CellIndex(float quotient)
{
    float f = std::floor(quotient);
    if (!(f > -INDEX_LIMIT)) // also a quotient that is not a number
        return std::isnan(f) ? 0 : -INDEX_LIMIT;
    if (f > INDEX_LIMIT) return INDEX_LIMIT;
    return static_cast<int32_t>(f);
}

const int MAX_HALVES = cHashSpace::MAX_LEVEL + 2; // the level choice looks one level beyond the last

// numbers the insertions that link an object with no neighbours yet
std::atomic<uint64_t> gNextLinkPass{1};

int32_t FloorHalf(int32_t i)
{
    return i >> 1; // arithmetic shift: rounds down for negative indices too
}
} // namespace

cHashSpace::cHashSpace()
    : baseCellSize(100.0f), maxObjectsPerSection(128), lastLinkPass(0), membersChanged(0),
      rowsSwept(~uint64_t(0))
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

cHashSection* cHashSpace::GetSection(int level, int x, int y, int z, bool create)
{
    cString key = cHashSection::MakeKey(level, x, y, z);
    if (cHashSection* found = static_cast<cHashSection*>(sections.Find(key))) return found;
    if (!create) return nullptr;
    cHashSection* section = NEW cHashSection(key, level, x, y, z);
    if (level > 0)
    {
        section->parent = GetSection(level - 1, FloorHalf(x), FloorHalf(y), FloorHalf(z), true);
        section->parent->children.InsertByName(section);
    }
    sections.Insert(section);
    return section;
}

int cHashSpace::CountObjects(const cCellRange& range)
{
    int total = 0;
    for (int32_t x = range.x0; x <= range.x1; x++)
        for (int32_t y = range.y0; y <= range.y1; y++)
            for (int32_t z = range.z0; z <= range.z1; z++)
                if (cHashSection* s = GetSection(range.level, x, y, z, false)) total += s->objects.GetCount();
    return total;
}

void cHashSpace::Link(cBoundedObject* a, cBoundedObject* b)
{
    if (a->linkPass)
    {
        // a came in with no neighbours, so b is linked with it exactly when this pass linked b;
        // a's own list is put in order once at the end of the pass
        if (b->linkedInPass == a->linkPass) return;
        b->linkedInPass = a->linkPass;
        AppendNeighbour(a, b);
        // a former neighbour of a re-inserted object still holds it (among equal names in its old place)
        if (!a->keptPass || b->formerInPass != a->keptPass) ListNeighbour(b, a);
        return;
    }
    if (!a->neighbours.Contains(b)) ListNeighbour(a, b);
    if (!b->neighbours.Contains(a)) ListNeighbour(b, a);
}

void cHashSpace::ListNeighbour(cBoundedObject* object, cBoundedObject* neighbour)
{
    object->neighbourRows.InsertAt(object->neighbours.InsertByName(neighbour), neighbour->hashRow);
}

void cHashSpace::AppendNeighbour(cBoundedObject* object, cBoundedObject* neighbour)
{
    object->neighbours.Append(neighbour);
    object->neighbourRows.Add(neighbour->hashRow);
}

void cHashSpace::UnlistNeighbour(cBoundedObject* object, const cBoundedObject* neighbour)
{
    int at = -1;
    if (object->neighbours.RemoveIdentical(neighbour, &at)) object->neighbourRows.RemoveAt(at);
}

void cHashSpace::ClearNeighbours(cBoundedObject* object)
{
    object->neighbours.RemoveAll();
    object->neighbourRows.SetCount(0);
}

void cHashSpace::SortNeighbours(cBoundedObject* object)
{
    object->neighbours.SortByName();
    int count = object->neighbours.GetCount();
    object->neighbourRows.SetCount(count);
    for (int i = 0; i < count; i++)
        object->neighbourRows[i] = object->GetNeighbour(i)->hashRow;
}

bool cHashSpace::HasRow(const cBoundedObject* object) const
{
    int32_t row = object->hashRow;
    return row >= 0 && row < rowObjects.GetCount() && rowObjects[row] == object;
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
        row = rowObjects.Add(nullptr);
        rows.Add(cRow{});
    }
    rowObjects[row] = object;
    membersChanged++;
    rows[row].box = object->GetWorldBox();
    rows[row].serial = object->serial;
    object->hashRow = row;
}

void cHashSpace::FreeRow(cBoundedObject* object)
{
    if (!HasRow(object)) return;
    rowObjects[object->hashRow] = nullptr;
    membersChanged++;
    freeRows.Add(object->hashRow);
    object->hashRow = -1;
}

void cHashSpace::RefreshRows()
{
    for (int row = 0; row < rowObjects.GetCount(); row++)
        if (const cBoundedObject* object = rowObjects[row]) rows[row].box = object->GetWorldBox();
}

int32_t cHashSpace::GetRowOf(const cBoundedObject* object) const
{
    return HasRow(object) ? object->hashRow : -1;
}

namespace
{
bool Sweepable(const cBox& box)
{
    return std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.min.z) &&
           std::isfinite(box.max.x) && std::isfinite(box.max.y) && std::isfinite(box.max.z) &&
           box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z;
}
} // namespace

void cHashSpace::RankNames()
{
    int n = sweepOrder.GetCount();
    int32_t* order = sweepOrder.GetData();
    std::sort(order, order + n,
              [this](int32_t a, int32_t b)
              { return cNamedList::Compare(rowObjects[a]->GetName(), rowObjects[b]->GetName()) < 0; });
    nameRanks.SetCount(rows.GetCount());
    for (int i = 0; i < n; i++)
        nameRanks[order[i]] = i > 0 && cNamedList::Compare(rowObjects[order[i - 1]]->GetName(),
                                                           rowObjects[order[i]]->GetName()) == 0
                                  ? nameRanks[order[i - 1]]
                                  : i;
}

// IndexOf by the ranks of the names: the list is in name order, equal names side by side
int cHashSpace::FindNeighbour(const cBoundedObject* object, int32_t row) const
{
    const int32_t rank = nameRanks[row];
    int lo = 0, hi = object->neighbourRows.GetCount();
    while (lo < hi)
    {
        int mid = (lo + hi) / 2;
        if (nameRanks[object->neighbourRows[mid]] < rank)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int i = lo; i < object->neighbourRows.GetCount() && nameRanks[object->neighbourRows[i]] == rank; i++)
        if (object->neighbourRows[i] == row) return i;
    return -1;
}

bool cHashSpace::FindOverlappingNeighbours(cArray<cOverlap>& out)
{
    out.SetCount(0);
    for (int row = 0; row < rowObjects.GetCount(); row++)
    {
        const cBoundedObject* object = rowObjects[row];
        if (object && (!Sweepable(rows[row].box) || object->listedName != object->GetName())) return false;
    }
    int32_t* order;
    int n;
    if (rowsSwept != membersChanged)
    {
        sweepOrder.SetCount(0);
        for (int row = 0; row < rowObjects.GetCount(); row++)
            if (rowObjects[row]) sweepOrder.Add(row);
        RankNames();
        order = sweepOrder.GetData();
        n = sweepOrder.GetCount();
        std::sort(order, order + n,
                  [this](int32_t a, int32_t b) { return rows[a].box.min.x < rows[b].box.min.x; });
        rowsSwept = membersChanged;
    }
    else
    {
        // the boxes move little from one step to the next
        order = sweepOrder.GetData();
        n = sweepOrder.GetCount();
        for (int i = 1; i < n; i++)
        {
            int32_t row = order[i];
            float x = rows[row].box.min.x;
            int j = i;
            for (; j > 0 && rows[order[j - 1]].box.min.x > x; j--)
                order[j] = order[j - 1];
            order[j] = row;
        }
    }
    // a box overlaps the later ones in this order up to the first that starts beyond its end in x
    for (int i = 0; i < n; i++)
    {
        const cRow& p = rows[order[i]];
        for (int j = i + 1; j < n; j++)
        {
            const cRow& q = rows[order[j]];
            if (q.box.min.x > p.box.max.x) break;
            if (cBox::IsDisjoint(p.box, q.box)) continue;
            bool pLater = p.serial > q.serial;
            cBoundedObject* later = rowObjects[pLater ? order[i] : order[j]];
            cBoundedObject* earlier = rowObjects[pLater ? order[j] : order[i]];
            int index = FindNeighbour(later, earlier->hashRow);
            if (index >= 0) out.Add(cOverlap{later, earlier, index});
        }
    }
    return true;
}

void cHashSpace::InsertObject(cBoundedObject* object, const cCellRange& range)
{
    if (!HasRow(object)) TakeRow(object);
    if (object->listedName != object->GetName())
    {
        object->listedName = object->GetName();
        membersChanged++;
    }
    if (object->neighbours.GetCount() == 0)
        object->linkPass = gNextLinkPass.fetch_add(1, std::memory_order_relaxed);
    for (int32_t x = range.x0; x <= range.x1; x++)
        for (int32_t y = range.y0; y <= range.y1; y++)
            for (int32_t z = range.z0; z <= range.z1; z++)
            {
                cHashSection* section = GetSection(range.level, x, y, z, true);
                section->objects.InsertByName(object);
                object->sections.InsertByName(section);
                section->LinkAncestors(object);
                section->LinkSubtree(object);
            }
    lastLinkPass = object->linkPass;
    if (object->linkPass && !object->keptPass)
    {
        SortNeighbours(object);
        object->linkPass = 0;
    }
    object->cellRange = range;
}

void cHashSpace::AddObject(cBoundedObject* object)
{
    if (object->sections.GetCount() > 0)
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
    InsertObject(object, ChooseLevel(object));
}

cCellRange cHashSpace::ChooseLevel(cBoundedObject* object)
{
    const cBox& box = object->GetWorldBox();
    if (baseCellSize == 0.0f)
    {
        float size = box.SizeX();
        if (box.SizeY() > size) size = box.SizeY();
        if (box.SizeZ() > size) size = box.SizeZ();
        baseCellSize = size;
    }
    int level = 0;
    cCellRange r0 = ComputeCellRange(level, box);
    while (level < MAX_LEVEL)
    {
        cCellRange r1 = ComputeCellRange(level + 1, box);
        if (r1.count > object->maxCells && r1.count > r0.count) break;
        if (CountObjects(r0) <= maxObjectsPerSection) break;
        level++;
        r0 = r1;
    }
    return r0;
}

void cHashSpace::LeaveSections(cBoundedObject* object)
{
    while (object->sections.GetCount() > 0)
    {
        cHashSection* section = static_cast<cHashSection*>(object->sections[object->sections.GetCount() - 1]);
        section->objects.RemoveIdentical(object);
        object->sections.RemoveIdentical(section);
    }
}

void cHashSpace::RemoveObject(cBoundedObject* object)
{
    LeaveSections(object);
    for (int i = 0; i < object->neighbours.GetCount(); i++)
        UnlistNeighbour(object->GetNeighbour(i), object);
    ClearNeighbours(object);
    object->cellRange.level = 0;
    FreeRow(object);
}

void cHashSpace::UpdateObject(cBoundedObject* object)
{
    if (!object->HasFiniteWorldBox())
    {
        // a body whose momentum went non-finite has no place in any cell until it is placed again
        if (object->sections.GetCount() > 0)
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
    cCellRange range = ComputeCellRange(object->cellRange.level, object->GetWorldBox());
    if (range.SameCells(object->cellRange)) return;
    Reinsert(object);
}

// ends as RemoveObject followed by AddObject would, but the neighbours the object keeps are neither
// unlinked nor linked again: a body crossing into the next cell mostly keeps those of the coarser cells
void cHashSpace::Reinsert(cBoundedObject* object)
{
    uint64_t former = gNextLinkPass.fetch_add(1, std::memory_order_relaxed);
    formerNeighbours.SetCount(0);
    for (int i = 0; i < object->neighbours.GetCount(); i++)
    {
        cBoundedObject* n = object->GetNeighbour(i);
        n->formerInPass = former;
        formerNeighbours.Add(n);
    }
    ClearNeighbours(object);
    LeaveSections(object);
    object->cellRange.level = 0;

    object->keptPass = former;
    InsertObject(object, ChooseLevel(object));
    object->keptPass = 0;
    object->linkPass = 0;
    uint64_t pass = lastLinkPass;

    // the new list in name order: the kept former neighbours are in order already, the added ones are
    // sorted among themselves and merged in (equal names: kept ones first)
    addedNeighbours.SetCount(0);
    for (int i = 0; i < object->neighbours.GetCount(); i++)
        if (object->GetNeighbour(i)->formerInPass != former) addedNeighbours.Add(object->GetNeighbour(i));
    std::stable_sort(addedNeighbours.GetData(), addedNeighbours.GetData() + addedNeighbours.GetCount(),
                     [](const cBoundedObject* a, const cBoundedObject* b)
                     { return cNamedList::Compare(a->GetName(), b->GetName()) < 0; });
    ClearNeighbours(object);
    int added = 0;
    for (int i = 0; i < formerNeighbours.GetCount(); i++)
    {
        cBoundedObject* kept = formerNeighbours[i];
        if (kept->linkedInPass != pass)
        {
            UnlistNeighbour(kept, object);
            continue;
        }
        while (added < addedNeighbours.GetCount() &&
               cNamedList::Compare(addedNeighbours[added]->GetName(), kept->GetName()) < 0)
            AppendNeighbour(object, addedNeighbours[added++]);
        AppendNeighbour(object, kept);
    }
    while (added < addedNeighbours.GetCount())
        AppendNeighbour(object, addedNeighbours[added++]);
    formerNeighbours.SetCount(0);
    addedNeighbours.SetCount(0);
}

void cHashSpace::FollowRename(cBoundedObject* object)
{
    if (object->listedName == object->GetName()) return;
    for (int i = 0; i < object->sections.GetCount(); i++)
    {
        cNamedList& list = static_cast<cHashSection*>(object->sections[i])->objects;
        list.RemoveIdentical(object);
        list.InsertByName(object);
    }
    for (int i = 0; i < object->neighbours.GetCount(); i++)
    {
        UnlistNeighbour(object->GetNeighbour(i), object);
        ListNeighbour(object->GetNeighbour(i), object);
    }
    object->listedName = object->GetName();
    membersChanged++;
}

void cHashSpace::Clear()
{
    sections.DeleteAll();
    sections.SetBucketCount(BUCKETS);
}
