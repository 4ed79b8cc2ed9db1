// The hierarchical spatial hash: cell ranges and keys, the parent chain, the level choice, neighbours,
// removal, moving, and bodies whose boxes are not finite.
#include "tests/scene/PhysicsFixture.h"

#include "base/cRandom.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
std::string SectionKeys(const cBoundedObject* o)
{
    std::string keys;
    for (int i = 0; i < o->GetSections().GetCount(); i++)
        keys += std::string(i ? " " : "") + o->GetSections()[i]->GetName().CStr();
    return keys;
}

std::string NeighbourNames(const cBoundedObject* o)
{
    std::string names;
    for (int i = 0; i < o->GetNeighbourCount(); i++)
        names += std::string(i ? " " : "") + o->GetNeighbour(i)->GetName().CStr();
    return names;
}

cBox Cube(float lo, float hi)
{
    return cBox(cVector3(lo, lo, lo), cVector3(hi, hi, hi));
}
} // namespace

class HashSpaceTest : public PhysicsTest
{
protected:
    cBoundedObject* Boxed(const char* name, const cBox& box)
    {
        cBoundedObject* o = Make<cBoundedObject>(name);
        o->SetLocalBox(box);
        o->UpdateBounds();
        return o;
    }
    cHashSpace hash;

    // one search, after the boxes were refreshed unless every object moved was updated in the hash: every
    // overlapping pair of neighbours, once, in list order by rank; at least `least` of them
    void CheckOverlaps(const std::vector<cBoundedObject*>& objects, const std::string& when, size_t least,
                       bool refresh = true)
    {
        CheckOverlaps(hash, objects, when, least, refresh);
    }
    void CheckOverlaps(cHashSpace& hash, const std::vector<cBoundedObject*>& objects, const std::string& when,
                       size_t least, bool refresh)
    {
        if (refresh) hash.RefreshRows();
        cArray<cHashSpace::cOverlap> found;
        ASSERT_TRUE(hash.FindOverlappingNeighbours(found)) << when;
        std::map<std::pair<const cBoundedObject*, const cBoundedObject*>, int> ranks;
        for (int i = 0; i < found.GetCount(); i++)
        {
            const cHashSpace::cOverlap& o = found[i];
            ASSERT_TRUE(cBoundedObject::ComesBefore(o.earlier, o.later)) << when;
            ASSERT_EQ(o.laterRow, hash.GetRowOf(o.later)) << when;
            ASSERT_TRUE(ranks.emplace(std::make_pair(o.later, o.earlier), o.rank).second)
                << when << ": " << o.later->GetName().CStr() << " and " << o.earlier->GetName().CStr()
                << " twice";
        }
        size_t expected = 0;
        for (const cBoundedObject* later : objects)
        {
            // the earlier ones of each object in its list's order, with ranks ascending
            int lastRank = -1;
            for (int k = 0; k < later->GetNeighbourCount(); k++)
            {
                const cBoundedObject* earlier = later->GetNeighbour(k);
                if (!cBoundedObject::ComesBefore(earlier, later) ||
                    cBox::IsDisjoint(later->GetWorldBox(), earlier->GetWorldBox()))
                    continue;
                expected++;
                auto at = ranks.find(std::make_pair(later, earlier));
                ASSERT_NE(at, ranks.end()) << when << ": " << later->GetName().CStr() << " and "
                                           << earlier->GetName().CStr() << " missed";
                ASSERT_GT(at->second, lastRank) << when;
                lastRank = at->second;
            }
        }
        EXPECT_EQ(ranks.size(), expected) << when;
        EXPECT_GE(expected, least) << when;
    }
};

TEST_F(HashSpaceTest, CellRangesRoundDownAndBordersBelongToBothCells)
{
    struct
    {
        int level;
        cBox box;
        cCellRange expected; // x0 x1 y0 y1 z0 z1 count level
    } cases[] = {
        {0, Cube(-0.5f, 0.5f), {-1, 0, -1, 0, -1, 0, 8, 0}},
        {0, cBox(cVector3(0, 0, 0), cVector3(200, 0, 0)), {0, 2, 0, 0, 0, 0, 3, 0}},
        {1, cBox(cVector3(-50, 49, 100), cVector3(-0.1f, 50, 100)), {-1, -1, 0, 1, 2, 2, 2, 1}},
        {3, cBox(cVector3(12.5f, 0, 0), cVector3(12.5f, 0, 0)), {1, 1, 0, 0, 0, 0, 1, 3}},
        // negative quotients, whole and not, and a negative zero: -1, -0.0004, -1.5 and -2 round down
        {2, cBox(cVector3(-25, -0.01f, -37.5f), cVector3(-0.0f, 0.01f, -50)), {-1, 0, -1, 0, -2, -2, 4, 2}},
        // quotients of exactly -2^28 and 2^28, the clamp on both sides
        {0,
         cBox(cVector3(-26843545600.0f, 0, 0), cVector3(26843545600.0f, 0, 0)),
         {-268435456, 268435456, 0, 0, 0, 0, 536870913, 0}},
    };
    for (const auto& c : cases)
    {
        cCellRange r = hash.ComputeCellRange(c.level, c.box);
        EXPECT_TRUE(r.SameCells(c.expected))
            << c.box.min.x << " at level " << c.level << ": " << r.x0 << ".." << r.x1;
        EXPECT_EQ(r.count, c.expected.count);
    }
    EXPECT_FLOAT_EQ(hash.CellSize(0), 100.0f);
    EXPECT_FLOAT_EQ(hash.CellSize(3), 12.5f);
}

TEST_F(HashSpaceTest, SectionsAreKeyedAndComeWithTheirWholeParentChain)
{
    EXPECT_EQ(cHashSection::MakeKey(0, -1, 0, 2), "0:-1,0,2");
    EXPECT_EQ(cHashSection::MakeKey(30, -2147483647 - 1, 2147483647, -10), "30:-2147483648,2147483647,-10");
    EXPECT_EQ(cHashSection::MakeKey(1, 10, -100, 1000009), "1:10,-100,1000009");
    EXPECT_EQ(hash.GetSection(2, 5, 5, 5, false), nullptr);
    EXPECT_EQ(hash.FindSection("2:5,5,5"), nullptr);

    struct
    {
        int x;
        int parentX;
    } cases[] = {{-1, -1}, {-2, -1}, {-3, -2}, {1, 0}, {3, 1}, {0, 0}};
    for (const auto& c : cases)
    {
        cHashSection* s = hash.GetSection(1, c.x, 0, 0, true);
        ASSERT_NE(s->parent, nullptr);
        EXPECT_EQ(s->parent->x, c.parentX) << c.x;
        EXPECT_EQ(s->parent->level, 0);
        EXPECT_EQ(s->parent->parent, nullptr);
        EXPECT_TRUE(s->parent->children.Contains(s));
    }

    cHashSection* deep = hash.GetSection(3, -9, 4, 17, true);
    EXPECT_EQ(deep->GetName(), "3:-9,4,17");
    EXPECT_EQ(deep->parent->GetName(), "2:-5,2,8");
    EXPECT_EQ(deep->parent->parent->GetName(), "1:-3,1,4");
    EXPECT_EQ(deep->parent->parent->parent->GetName(), "0:-2,0,2");
    EXPECT_EQ(hash.GetSection(3, -9, 4, 17, false), deep);
}

TEST_F(HashSpaceTest, AnObjectGoesIntoEveryCellItsBoxTouches)
{
    cBoundedObject* o = Boxed("Box", Cube(-0.5f, 0.5f));
    hash.AddObject(o);
    EXPECT_EQ(SectionKeys(o), "0:-1,-1,-1 0:-1,-1,0 0:-1,0,-1 0:-1,0,0 0:0,-1,-1 0:0,-1,0 0:0,0,-1 0:0,0,0");
    EXPECT_EQ(o->GetCellRange().level, 0);
    for (int i = 0; i < o->GetSections().GetCount(); i++)
        EXPECT_TRUE(static_cast<cHashSection*>(o->GetSections()[i])->objects.Contains(o));
}

TEST_F(HashSpaceTest, CrowdedCellsPushNewObjectsOneLevelFiner)
{
    // 129 objects fill the level-0 cell; each further one finds more than 128 there and goes to level 1
    for (int i = 0; i < 129; i++)
    {
        cBoundedObject* o = Dot(("Dot" + std::to_string(1000 + i)).c_str(), cVector3(10, 10, 10));
        hash.AddObject(o);
        ASSERT_EQ(o->GetCellRange().level, 0) << i;
    }
    cBoundedObject* next = Dot("Next", cVector3(10, 10, 10));
    hash.AddObject(next);
    EXPECT_EQ(next->GetCellRange().level, 1);
    EXPECT_EQ(SectionKeys(next), "1:0,0,0");
    EXPECT_EQ(next->GetNeighbourCount(), 129); // every object of its ancestor cell

    // a box that a finer level would spread over more than 8 cells stays coarse however crowded
    cBoundedObject* wide = Boxed("Wide", Cube(10, 140));
    hash.AddObject(wide);
    EXPECT_EQ(wide->GetCellRange().level, 0);
    EXPECT_EQ(wide->GetSections().GetCount(), 8);
    EXPECT_EQ(hash.CountObjects(hash.ComputeCellRange(0, Cube(10, 10))), 130);
}

TEST_F(HashSpaceTest, NeighboursAreSharedCellsAncestorsAndDescendantsBothWays)
{
    // fill the cell at level 0 so that later objects land at level 1
    for (int i = 0; i < 129; i++)
        hash.AddObject(Dot(("Filler" + std::to_string(1000 + i)).c_str(), cVector3(90, 90, 90)));
    cBoundedObject* fine = Dot("Fine", cVector3(10, 10, 10));       // level 1, cell 0,0,0
    cBoundedObject* sibling = Dot("Sibling", cVector3(60, 10, 10)); // level 1, cell 1,0,0
    hash.AddObject(fine);
    hash.AddObject(sibling);
    ASSERT_EQ(SectionKeys(fine), "1:0,0,0");
    ASSERT_EQ(SectionKeys(sibling), "1:1,0,0");
    EXPECT_FALSE(fine->GetNeighbours().Contains(sibling));
    EXPECT_FALSE(sibling->GetNeighbours().Contains(fine));

    cBoundedObject* filler = static_cast<cBoundedObject*>(hash.FindSection("0:0,0,0")->objects[0]);
    EXPECT_TRUE(fine->GetNeighbours().Contains(filler));
    EXPECT_TRUE(filler->GetNeighbours().Contains(fine));
    EXPECT_TRUE(filler->GetNeighbours().Contains(sibling));

    // an object over several cells is one neighbour, once, of an object sharing all of them
    cBoundedObject* a = Boxed("SpanA", Cube(999.5f, 1000.5f));
    cBoundedObject* b = Boxed("SpanB", Cube(999.5f, 1000.5f));
    hash.AddObject(a);
    hash.AddObject(b);
    EXPECT_EQ(NeighbourNames(a), "SpanB");
    EXPECT_EQ(NeighbourNames(b), "SpanA");
}

TEST_F(HashSpaceTest, RemovalLeavesNoTraceButTheEmptySections)
{
    cBoundedObject* a = Boxed("A", Cube(-0.5f, 0.5f));
    cBoundedObject* b = Dot("B", cVector3(0.1f, 0.1f, 0.1f));
    hash.AddObject(a);
    hash.AddObject(b);
    ASSERT_EQ(NeighbourNames(b), "A");
    hash.RemoveObject(a);
    EXPECT_EQ(a->GetSections().GetCount(), 0);
    EXPECT_EQ(a->GetNeighbourCount(), 0);
    EXPECT_EQ(b->GetNeighbourCount(), 0);
    EXPECT_EQ(a->GetCellRange().level, 0);
    cHashSection* empty = hash.FindSection("0:-1,-1,-1");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->objects.GetCount(), 0);
    EXPECT_TRUE(hash.FindSection("0:0,0,0")->objects.Contains(b));
}

TEST_F(HashSpaceTest, UpdateReinsertsOnlyWhenTheCellRangeChanges)
{
    cBoundedObject* mover = Dot("Mover", cVector3(10, 10, 10));
    hash.AddObject(mover);
    // the cell fills up after the mover went in: staying in its cells keeps it at level 0
    for (int i = 0; i < 129; i++)
        hash.AddObject(Dot(("Crowd" + std::to_string(1000 + i)).c_str(), cVector3(20, 20, 20)));
    mover->SetPosition(cVector3(99, 50, 0));
    mover->UpdateBounds();
    hash.UpdateObject(mover);
    EXPECT_EQ(mover->GetCellRange().level, 0);
    EXPECT_EQ(SectionKeys(mover), "0:0,0,0");
    EXPECT_EQ(mover->GetNeighbourCount(), 129);

    // across the border it is inserted afresh, from level 0, with the new cells' neighbours only
    cBoundedObject* beyond = Dot("Beyond", cVector3(150, 50, 0));
    hash.AddObject(beyond);
    mover->SetPosition(cVector3(101, 50, 0));
    mover->UpdateBounds();
    hash.UpdateObject(mover);
    EXPECT_EQ(SectionKeys(mover), "0:1,0,0");
    EXPECT_EQ(NeighbourNames(mover), "Beyond");
    EXPECT_EQ(hash.FindSection("0:0,0,0")->objects.GetCount(), 128);
}

TEST_F(HashSpaceTest, AMoveChoosesTheLevelAsIfTheObjectHadLeftItsCells)
{
    // a box over cells 0 and 1 grows into cell 2 with a crowd in cell 0 or cell 2. Counted without its own
    // two entries, 128 beside it in cell 0 keep it at level 0, where it stays in two cells and enters one;
    // 129 in cell 2 send it to level 1. Then it shrinks out of cell 0 at level 0.
    struct
    {
        float crowdX;
        int crowd;
        int level;
        const char* keys;
        int inCell0;
    } cases[] = {{20, 128, 0, "0:0,0,0 0:1,0,0 0:2,0,0", 129},
                 {250, 129, 1, "1:1,0,0 1:2,0,0 1:3,0,0 1:4,0,0", 0}};
    for (const auto& c : cases)
    {
        cHashSpace space;
        cBoundedObject* mover = Boxed("Mover", cBox(cVector3(50, 10, 10), cVector3(150, 10, 10)));
        space.AddObject(mover);
        ASSERT_EQ(SectionKeys(mover), "0:0,0,0 0:1,0,0");
        for (int i = 0; i < c.crowd; i++)
        {
            cBoundedObject* o = Dot(("Crowd" + std::to_string(1000 + i)).c_str(), cVector3(c.crowdX, 20, 20));
            space.AddObject(o);
            ASSERT_EQ(o->GetCellRange().level, 0);
        }
        mover->SetLocalBox(cBox(cVector3(60, 10, 10), cVector3(210, 10, 10)));
        mover->UpdateBounds();
        space.UpdateObject(mover);
        EXPECT_EQ(mover->GetCellRange().level, c.level) << c.crowd;
        EXPECT_EQ(SectionKeys(mover), c.keys) << c.crowd;
        EXPECT_EQ(space.FindSection("0:0,0,0")->objects.GetCount(), c.inCell0) << c.crowd;
        if (c.level == 0)
        {
            mover->SetLocalBox(cBox(cVector3(110, 10, 10), cVector3(210, 10, 10)));
            mover->UpdateBounds();
            space.UpdateObject(mover);
            EXPECT_EQ(SectionKeys(mover), "0:1,0,0 0:2,0,0");
            EXPECT_FALSE(space.FindSection("0:0,0,0")->objects.Contains(mover));
            EXPECT_EQ(space.FindSection("0:1,0,0")->objects.GetCount(), 1);
            EXPECT_EQ(NeighbourNames(mover), "");
        }
        space.RemoveObject(mover);
    }
}

TEST_F(HashSpaceTest, AddingTwiceOnlyWarns)
{
    cBoundedObject* o = Dot("Twice", cVector3(1, 1, 1));
    hash.AddObject(o);
    Logged();
    hash.AddObject(o);
    std::vector<std::string> lines = Logged();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Object already added to HashSpace."), std::string::npos) << lines[0];
    EXPECT_EQ(SectionKeys(o), "0:0,0,0");
    EXPECT_EQ(hash.FindSection("0:0,0,0")->objects.GetCount(), 1);
}

TEST_F(HashSpaceTest, ClearDeletesEverySection)
{
    hash.GetSection(2, 1, 2, 3, true);
    hash.Clear();
    EXPECT_EQ(hash.FindSection("0:0,0,0"), nullptr);
    EXPECT_EQ(hash.GetSections().GetBucketCount(), cHashSpace::BUCKETS);
    EXPECT_FLOAT_EQ(hash.GetBaseCellSize(), 100.0f);
}

TEST_F(HashSpaceTest, ManySectionsAreFoundByTheirNumbersAsByTheirKeys)
{
    // thousands of cells at several levels, negative indices among them, then the same after a Clear
    struct Cell
    {
        int level, x, y, z;
    };
    std::vector<Cell> cells;
    cRandom random(3);
    for (int i = 0; i < 3000; i++)
        cells.push_back({int(random.FloatRange(0, 4.99f)), int(random.FloatRange(-60, 60)),
                         int(random.FloatRange(-60, 60)), int(random.FloatRange(-3, 3))});
    for (int round = 0; round < 2; round++)
    {
        for (const Cell& c : cells)
            hash.GetSection(c.level, c.x, c.y, c.z, true);
        for (const Cell& c : cells)
        {
            cHashSection* s = hash.GetSection(c.level, c.x, c.y, c.z, false);
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(s, hash.FindSection(cHashSection::MakeKey(c.level, c.x, c.y, c.z)));
            ASSERT_TRUE(s->level == c.level && s->x == c.x && s->y == c.y && s->z == c.z);
            if (s->parent)
            {
                ASSERT_EQ(s->parent, hash.GetSection(c.level - 1, c.x >> 1, c.y >> 1, c.z >> 1, false));
            }
        }
        EXPECT_EQ(hash.GetSection(5, 0, 0, 0, false), nullptr);
        hash.Clear();
        for (const Cell& c : cells)
            ASSERT_EQ(hash.GetSection(c.level, c.x, c.y, c.z, false), nullptr);
    }
}

TEST_F(HashSpaceTest, ASpaceWithoutBaseSizeTakesTheFirstObjectsLargestEdge)
{
    hash.SetBaseCellSize(0.0f);
    hash.AddObject(Boxed("First", cBox(cVector3(0, 0, 0), cVector3(4, 7, 7))));
    EXPECT_FLOAT_EQ(hash.GetBaseCellSize(), 7.0f);

    // a new base size moves an object that has not moved at its next update
    cHashSpace other;
    cBoundedObject* still = Dot("Still", cVector3(15, 15, 15));
    other.AddObject(still);
    other.UpdateObject(still);
    ASSERT_EQ(SectionKeys(still), "0:0,0,0");
    other.SetBaseCellSize(10.0f);
    other.UpdateObject(still);
    EXPECT_EQ(SectionKeys(still), "0:1,1,1");
    other.RemoveObject(still);
}

TEST_F(HashSpaceTest, NonFiniteBoxesStayOutAndFarBoxesGetClampedCells)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    cBoundedObject* lost = Dot("Lost", cVector3(nan, 0, 0));
    hash.AddObject(lost);
    EXPECT_EQ(lost->GetSections().GetCount(), 0);
    EXPECT_NE(Logged().size(), 0u);

    // a body in the hash whose box turns non-finite leaves it, and returns once it is placed again
    cBoundedObject* partner = Dot("Partner", cVector3(5, 5, 5));
    cBoundedObject* drifter = Dot("Drifter", cVector3(5, 5, 5));
    hash.AddObject(partner);
    hash.AddObject(drifter);
    drifter->SetPosition(cVector3(5, std::numeric_limits<float>::infinity(), 5));
    drifter->UpdateBounds();
    hash.UpdateObject(drifter);
    EXPECT_EQ(drifter->GetSections().GetCount(), 0);
    EXPECT_EQ(partner->GetNeighbourCount(), 0);
    drifter->SetPosition(cVector3(5, 5, 5));
    drifter->UpdateBounds();
    hash.UpdateObject(drifter);
    EXPECT_EQ(NeighbourNames(partner), "Drifter");
    lost->SetPosition(cVector3(6, 6, 6));
    lost->UpdateBounds();
    hash.UpdateObject(lost);
    EXPECT_EQ(SectionKeys(lost), "0:0,0,0");

    cCellRange far = hash.ComputeCellRange(0, cBox(cVector3(-1e30f, 0, 0), cVector3(1e30f, 0, 0)));
    EXPECT_EQ(far.x0, -(1 << 28));
    EXPECT_EQ(far.x1, 1 << 28);
    EXPECT_GT(far.count, 0);
}

TEST_F(HashSpaceTest, NamesAreNeverChangedAndRenamedObjectsAreFollowed)
{
    cBoundedObject* first = Dot("Same", cVector3(1, 1, 1));
    cBoundedObject* second = Dot("Same", cVector3(2, 2, 2));
    cBoundedObject* third = Dot("Zed", cVector3(3, 3, 3));
    hash.AddObject(second);
    hash.AddObject(first);
    hash.AddObject(third);
    EXPECT_EQ(second->GetName(), "Same");
    EXPECT_TRUE(first->GetNeighbours().Contains(second));
    // equal names stand in creation order, whatever the order they came in
    ASSERT_EQ(NeighbourNames(third), "Same Same");
    EXPECT_EQ(third->GetNeighbour(0), first);
    EXPECT_EQ(third->GetNeighbour(1), second);

    // renamed behind the lists' back, an object keeps its place until the hash follows the new name
    third->SetName("Alpha");
    EXPECT_EQ(NeighbourNames(first), "Same Alpha");
    hash.FollowRename(third);
    EXPECT_EQ(NeighbourNames(first), "Alpha Same");
    EXPECT_EQ(hash.FindSection("0:0,0,0")->objects[0], third);
    hash.RemoveObject(third);
    EXPECT_EQ(NeighbourNames(first), "Same");
}

namespace
{
void CollectSubtree(const cHashSection* s, std::set<const cBoundedObject*>& out)
{
    for (int i = 0; i < s->objects.GetCount(); i++)
        out.insert(static_cast<const cBoundedObject*>(s->objects[i]));
    for (int i = 0; i < s->children.GetCount(); i++)
        CollectSubtree(static_cast<const cHashSection*>(s->children[i]), out);
}

// the neighbours an object must have by the cells it is in
std::set<const cBoundedObject*> ExpectedNeighbours(const cBoundedObject* o)
{
    std::set<const cBoundedObject*> out;
    for (int i = 0; i < o->GetSections().GetCount(); i++)
    {
        const cHashSection* s = static_cast<const cHashSection*>(o->GetSections()[i]);
        CollectSubtree(s, out);
        for (const cHashSection* up = s->parent; up; up = up->parent)
            for (int j = 0; j < up->objects.GetCount(); j++)
                out.insert(static_cast<const cBoundedObject*>(up->objects[j]));
    }
    out.erase(o);
    return out;
}
} // namespace

TEST_F(HashSpaceTest, NeighbourListsFollowTheCellsThroughManyMoves)
{
    // enough objects in a small region for two levels and boxes over several cells, moved about at
    // random across cell borders
    std::vector<cBoundedObject*> objects;
    cRandom random(7);
    for (int i = 0; i < 250; i++)
    {
        cBoundedObject* o = Make<cBoundedObject>(("Body" + std::to_string(1000 + (i * 37) % 250)).c_str());
        float half = random.FloatRange(0.0f, 4.0f);
        o->SetLocalBox(Cube(-half, half));
        o->SetPosition(
            cVector3(random.FloatRange(0, 60), random.FloatRange(0, 60), random.FloatRange(0, 10)));
        o->UpdateBounds();
        hash.AddObject(o);
        objects.push_back(o);
    }
    for (int round = 1; round <= 20; round++)
    {
        for (cBoundedObject* o : objects)
        {
            cVector3 p = o->GetPosition();
            o->SetPosition(cVector3(p.x + random.FloatRange(-3, 3), p.y + random.FloatRange(-3, 3), p.z));
            o->UpdateBounds();
            hash.UpdateObject(o);
        }
        if (round % 5) continue;
        for (cBoundedObject* o : objects)
        {
            // in exactly the cells of its range, once in each
            const cCellRange& r = o->GetCellRange();
            ASSERT_EQ(o->GetSections().GetCount(), r.count);
            for (int i = 0; i < o->GetSections().GetCount(); i++)
            {
                const cHashSection* s = static_cast<const cHashSection*>(o->GetSections()[i]);
                ASSERT_TRUE(s->level == r.level && s->x >= r.x0 && s->x <= r.x1 && s->y >= r.y0 &&
                            s->y <= r.y1 && s->z >= r.z0 && s->z <= r.z1);
                int held = 0;
                for (int j = 0; j < s->objects.GetCount(); j++)
                    held += s->objects[j] == o;
                ASSERT_EQ(held, 1);
            }
            const cNamedList& list = o->GetNeighbours();
            std::set<const cBoundedObject*> listed;
            for (int i = 0; i < list.GetCount(); i++)
            {
                listed.insert(o->GetNeighbour(i));
                if (i > 0)
                {
                    ASSERT_LE(cNamedList::Compare(list[i - 1]->GetName(), list[i]->GetName()), 0)
                        << "name order";
                }
                ASSERT_TRUE(o->GetNeighbour(i)->GetNeighbours().Contains(o)) << "symmetric";
            }
            ASSERT_EQ(listed.size(), static_cast<size_t>(list.GetCount())) << "no duplicates";
            ASSERT_EQ(listed, ExpectedNeighbours(o)) << o->GetName().CStr() << " in round " << round;
            for (const cBoundedObject* other : objects)
                ASSERT_EQ(cHashSpace::AreNeighbours(o, other), listed.count(other) > 0)
                    << o->GetName().CStr() << " and " << other->GetName().CStr() << " in round " << round;
        }
    }
}

TEST_F(HashSpaceTest, TheOverlapSearchFindsEveryOverlappingPairOfNeighboursOnce)
{
    // small boxes of a few sizes, large ones over many cells of the search's grid overlapping each other,
    // touching ones, then a few far away, so that both ways of tabulating the grid's cells are taken
    std::vector<cBoundedObject*> objects;
    cRandom random(5);
    auto add = [&](const std::string& name, const cBox& box)
    {
        cBoundedObject* o = Boxed(name.c_str(), box);
        hash.AddObject(o);
        objects.push_back(o);
    };
    for (int i = 0; i < 300; i++)
    {
        float half = 0.5f * float(1 + i % 3);
        cVector3 c(random.FloatRange(0, 40), random.FloatRange(0, 5), random.FloatRange(0, 40));
        add("Box" + std::to_string((i * 7) % 300),
            cBox(cVector3(c.x - half, c.y - half, c.z - half), cVector3(c.x + half, c.y + half, c.z + half)));
    }
    add("LargeA", Cube(5, 35));
    add("LargeB", Cube(20, 60));
    add("LargeC", cBox(cVector3(-10, 0, 10), cVector3(50, 1, 11)));
    add("TouchA", Cube(70, 71));
    add("TouchB", Cube(71, 72));

    CheckOverlaps(objects, "close together", 300);
    add("FarA", Cube(9000, 9001));
    add("FarB", Cube(9000.5f, 9002));
    add("FarC", Cube(-9000, -8999));
    // beyond the grid's indices, which clamp, on both sides
    add("BeyondA", Cube(1e9f, 1e9f + 128));
    add("BeyondB", Cube(1e9f + 64, 1e9f + 256));
    add("BeyondC", Cube(-1e9f - 128, -1e9f));
    CheckOverlaps(objects, "far apart", 300);
}

TEST_F(HashSpaceTest, TheOverlapSearchFollowsAFewMovingBoxesAmongStillOnes)
{
    // still boxes, small and large; a few small movers that come back to where they started now and then,
    // and two long thin ones sweeping over them all as a pick ray does; then most boxes move at once, a
    // still box starts to move, one is renamed, one removed and one turned inside out
    std::vector<cBoundedObject*> objects;
    cRandom random(9);
    auto add = [&](const std::string& name, const cBox& box)
    {
        cBoundedObject* o = Make<cBoundedObject>(name.c_str());
        o->SetLocalBox(box);
        o->UpdateBounds();
        hash.AddObject(o);
        objects.push_back(o);
        return o;
    };
    auto place = [&](cBoundedObject* o, const cVector3& at)
    {
        o->SetPosition(at);
        o->UpdateBounds();
        hash.UpdateObject(o);
    };
    for (int i = 0; i < 200; i++)
    {
        float half = 0.5f * float(1 + i % 3);
        cBoundedObject* o = add("Still" + std::to_string((i * 7) % 200), Cube(-half, half));
        place(o, cVector3(random.FloatRange(0, 40), random.FloatRange(0, 5), random.FloatRange(0, 40)));
    }
    add("LargeStill", Cube(5, 35));
    std::vector<cBoundedObject*> movers;
    std::vector<cVector3> starts;
    for (int i = 0; i < 12; i++)
    {
        movers.push_back(add("Mover" + std::to_string(i), Cube(-1, 1)));
        starts.push_back(
            cVector3(random.FloatRange(0, 40), random.FloatRange(0, 5), random.FloatRange(0, 40)));
        place(movers.back(), starts.back());
    }
    cBoundedObject* ray = add("Ray", cBox(cVector3(0, 0, 0), cVector3(300, 0.5f, 0.5f)));
    cBoundedObject* across = add("Across", cBox(cVector3(0, 0, 0), cVector3(0.5f, 0.5f, 300)));
    CheckOverlaps(objects, "at the start", 100);
    for (int step = 1; step <= 40; step++)
    {
        std::string when = "step " + std::to_string(step);
        for (size_t i = 0; i < movers.size(); i++)
        {
            float t = float(step % 10) * (i == 0 ? 3.0f : 1.5f);
            place(movers[i], cVector3(starts[i].x + t, starts[i].y, starts[i].z - t));
        }
        place(ray, cVector3(-10, random.FloatRange(0, 5), float(step)));
        place(across, cVector3(float(step), random.FloatRange(0, 5), -10));
        if (step == 15)
            for (int i = 0; i < 150; i++)
            {
                cVector3 p = objects[i]->GetPosition();
                place(objects[i], cVector3(p.x + 0.25f, p.y, p.z));
            }
        if (step >= 20) place(objects[3], cVector3(float(step), 2, float(step)));
        if (step == 25)
        {
            objects[10]->SetName("Renamed");
            hash.FollowRename(objects[10]);
        }
        if (step == 30)
        {
            hash.RemoveObject(objects[20]);
            objects.erase(objects.begin() + 20);
        }
        CheckOverlaps(objects, when, 100, false);
        if (HasFatalFailure()) return;
    }

    // a box turned inside out stops the search, with nothing found, until it is whole again
    cBoundedObject* inverted = objects[50];
    cBox whole = inverted->GetLocalBox();
    inverted->SetLocalBox(cBox(whole.max, whole.min));
    inverted->UpdateBounds();
    hash.UpdateObject(inverted);
    cArray<cHashSpace::cOverlap> found;
    EXPECT_FALSE(hash.FindOverlappingNeighbours(found));
    EXPECT_EQ(found.GetCount(), 0);
    inverted->SetLocalBox(whole);
    inverted->UpdateBounds();
    hash.UpdateObject(inverted);
    CheckOverlaps(objects, "whole again", 100, false);
}

namespace
{
// the object is in the cells of its box's range as computed afresh at its level, once in each, in order of
// their keys, and in no other section of the space
void ExpectInTheCellsOfItsBox(const cHashSpace& space, const cBoundedObject* o, const std::string& when)
{
    const cCellRange& r = o->GetCellRange();
    cCellRange fresh = space.ComputeCellRange(r.level, o->GetWorldBox());
    ASSERT_TRUE(r.SameCells(fresh)) << when << ": x " << r.x0 << ".." << r.x1 << " for " << fresh.x0 << ".."
                                    << fresh.x1 << ", y " << r.y0 << ".." << r.y1 << " for " << fresh.y0
                                    << ".." << fresh.y1 << ", z " << r.z0 << ".." << r.z1 << " for "
                                    << fresh.z0 << ".." << fresh.z1;
    std::set<std::string> keys;
    for (int32_t x = r.x0; x <= r.x1; x++)
        for (int32_t y = r.y0; y <= r.y1; y++)
            for (int32_t z = r.z0; z <= r.z1; z++)
                keys.insert(cHashSection::MakeKey(r.level, x, y, z).CStr());
    std::string expected;
    for (const std::string& key : keys)
        expected += (expected.empty() ? "" : " ") + key;
    ASSERT_EQ(SectionKeys(o), expected) << when;
    size_t holding = 0;
    const cHashTable& sections = space.GetSections();
    for (int b = 0; b < sections.GetBucketCount(); b++)
        if (const cNamedList* bucket = sections.GetBucket(b))
            for (int i = 0; i < bucket->GetCount(); i++)
            {
                const cHashSection* s = static_cast<const cHashSection*>((*bucket)[i]);
                int held = 0;
                for (int j = 0; j < s->objects.GetCount(); j++)
                    held += s->objects[j] == o;
                ASSERT_LE(held, 1) << when << " in " << s->GetName().CStr();
                ASSERT_EQ(held == 1, keys.count(s->GetName().CStr()) > 0)
                    << when << " in " << s->GetName().CStr();
                holding += held;
            }
    ASSERT_EQ(holding, keys.size()) << when;
}
} // namespace

TEST_F(HashSpaceTest, UpdatesFollowCellBordersToTheLastFloat)
{
    // bounds a few floats either side of cell borders, walked up and then down, so that every border is
    // crossed both ways by the smallest step there is; cell edges whose multiples are exact and ones whose
    // are not, borders on both sides of zero and far out
    const float edges[] = {100.0f, 7.3f, 0.1f, 3.0f};
    const int borders[] = {-1000, -3, -1, 0, 1, 2, 5, 1 << 20};
    for (float edge : edges)
    {
        cHashSpace space;
        space.SetBaseCellSize(edge);
        cBoundedObject* o = Make<cBoundedObject>("Edge");
        space.AddObject(o);
        for (int k : borders)
            for (int way = 0; way < 2; way++)
                for (int step = -4; step <= 4; step++)
                {
                    float v = float(k) * edge, w = float(k + 2) * edge;
                    for (int i = 0; i < (way ? 4 - step : step + 4); i++)
                    {
                        v = std::nextafter(v, INFINITY);
                        w = std::nextafter(w, INFINITY);
                    }
                    for (int i = 0; i < 4; i++)
                    {
                        v = std::nextafter(v, -INFINITY);
                        w = std::nextafter(w, -INFINITY);
                    }
                    o->SetLocalBox(cBox(cVector3(v, -w, v), cVector3(w, -v, w)));
                    o->UpdateBounds();
                    space.UpdateObject(o);
                    ExpectInTheCellsOfItsBox(space, o,
                                             "edge " + std::to_string(edge) + ", border " +
                                                 std::to_string(k) + (way ? " down" : " up") + ", step " +
                                                 std::to_string(step));
                    if (HasFatalFailure()) return;
                }
        space.RemoveObject(o);
    }
}

TEST_F(HashSpaceTest, ALongBoxSlidingOverManyCellsKeepsExactlyTheCellsOfItsBox)
{
    // a box over some forty cells, and one over a hundred or more, as a pick ray's (whose cells are entered
    // only once they are read), slid and stretched across borders in every direction, beside a still object
    // whose cell it enters and leaves; its cells read every move or every few moves, the counts of cells
    // asked every move, and last taken out of the hash after moves not yet read
    struct
    {
        float height, depth, shortest;
        int readEvery;
    } cases[] = {{10, 250, 200, 1}, {150, 650, 600, 1}, {150, 650, 600, 4}};
    for (const auto& c : cases)
    {
        const std::string which =
            "box of depth " + std::to_string(int(c.depth)) + ", read every " + std::to_string(c.readEvery);
        cHashSpace space;
        cBoundedObject* still = Dot("Still", cVector3(350, 50, 150));
        space.AddObject(still);
        cBoundedObject* ray = Boxed("Ray", cBox(cVector3(0, 0, 0), cVector3(990, c.height, c.depth)));
        space.AddObject(ray);
        // the objects of a range's cells, each once for each cell it has there
        auto counted = [&](const cCellRange& q)
        {
            int total = 0;
            for (const cBoundedObject* o : {still, ray})
            {
                const cCellRange& r = o->GetCellRange();
                if (r.level != q.level) continue;
                int64_t x = int64_t(std::min(r.x1, q.x1)) - std::max(r.x0, q.x0) + 1;
                int64_t y = int64_t(std::min(r.y1, q.y1)) - std::max(r.y0, q.y0) + 1;
                int64_t z = int64_t(std::min(r.z1, q.z1)) - std::max(r.z0, q.z0) + 1;
                if (x > 0 && y > 0 && z > 0) total += int(x * y * z);
            }
            return total;
        };
        cRandom random(11);
        auto move = [&](int step)
        {
            cVector3 at(random.FloatRange(-150, 150), random.FloatRange(-150, 150),
                        random.FloatRange(-150, 150));
            if (step % 3 == 0)
            {
                float length = random.FloatRange(c.shortest, 990);
                ray->SetLocalBox(cBox(cVector3(0, 0, 0), cVector3(length, c.height, c.depth)));
            }
            ray->SetPosition(at);
            ray->UpdateBounds();
            space.UpdateObject(ray);
        };
        for (int step = 0; step < 60; step++)
        {
            move(step);
            std::string when = which + ", step " + std::to_string(step);
            const cCellRange around = space.ComputeCellRange(0, Cube(-300, 1300));
            for (const cCellRange& q : {ray->GetCellRange(), still->GetCellRange(), around})
                EXPECT_EQ(space.CountObjects(q), counted(q)) << when;
            if (step % c.readEvery != c.readEvery - 1) continue;
            ExpectInTheCellsOfItsBox(space, ray, when);
            if (HasFatalFailure()) return;
            EXPECT_EQ(still->GetNeighbours().Contains(ray), cHashSpace::AreNeighbours(still, ray)) << when;
            EXPECT_EQ(still->GetNeighbourCount(), ray->GetNeighbourCount()) << when;
        }
        move(60);
        move(61);
        space.RemoveObject(ray);
        ExpectInTheCellsOfItsBox(space, still, which + ", after the ray left");
        if (HasFatalFailure()) return;
        const cHashTable& sections = space.GetSections();
        for (int b = 0; b < sections.GetBucketCount(); b++)
        {
            const cNamedList* bucket = sections.GetBucket(b);
            for (int i = 0; bucket && i < bucket->GetCount(); i++)
                EXPECT_FALSE(static_cast<const cHashSection*>((*bucket)[i])->objects.Contains(ray))
                    << which << ": left in " << (*bucket)[i]->GetName().CStr();
        }
        space.RemoveObject(still);
    }
}

TEST_F(HashSpaceTest, TheOverlapSearchPairsMovingBoxesAmongThemselves)
{
    // movers of unit size on a lattice of half units, so that many overlap and many only touch, among
    // still ones; each step they move a little, every tenth step they are dealt out afresh: many movers
    // over the whole lattice, and a few crowded into a corner of it
    struct
    {
        int movers;
        float extent;
    } cases[] = {{30, 8}, {6, 1.5f}};
    for (const auto& c : cases)
    {
        cHashSpace space;
        std::vector<cBoundedObject*> objects;
        std::vector<cBoundedObject*> movers;
        cRandom random(13);
        auto add = [&](const std::string& name, const cVector3& at)
        {
            cBoundedObject* o = Make<cBoundedObject>(name.c_str(), at);
            o->SetLocalBox(Cube(0, 1));
            o->UpdateBounds();
            space.AddObject(o);
            objects.push_back(o);
            return o;
        };
        auto lattice = [&](float extent) { return 0.5f * float(int(random.FloatRange(0, 2 * extent))); };
        auto dealt = [&](float extent) { return cVector3(lattice(extent), lattice(2), lattice(extent)); };
        for (int i = 0; i < 40; i++)
            add("Still" + std::to_string(i), dealt(8));
        for (int i = 0; i < c.movers; i++)
            movers.push_back(add("Mover" + std::to_string(i), dealt(c.extent)));
        const std::string which = std::to_string(c.movers) + " movers, ";
        CheckOverlaps(space, objects, which + "at the start", 20, false);
        int among = 0; // pairs of two movers, over the steps
        for (int step = 1; step <= 30; step++)
        {
            for (cBoundedObject* o : movers)
            {
                cVector3 p = o->GetPosition();
                cVector3 at = step % 10 == 0
                                  ? dealt(c.extent)
                                  : cVector3(p.x + lattice(1) - 0.5f, p.y, p.z + lattice(1) - 0.5f);
                o->SetPosition(at);
                o->UpdateBounds();
                space.UpdateObject(o);
            }
            CheckOverlaps(space, objects, which + "step " + std::to_string(step), 20, false);
            if (HasFatalFailure()) return;
            for (size_t i = 0; i < movers.size(); i++)
                for (size_t j = i + 1; j < movers.size(); j++)
                    among += !cBox::IsDisjoint(movers[i]->GetWorldBox(), movers[j]->GetWorldBox());
        }
        EXPECT_GT(among, 30) << which;
        for (cBoundedObject* o : objects)
            space.RemoveObject(o);
    }
}

TEST_F(HashSpaceTest, AnUpdateAfterTheRowsWereRefreshedElsewhereReadsTheBoxAnew)
{
    // the rows refreshed while one box was away from the other, then that box back where its cells were
    // last checked and updated: the search sees it where it is
    cBoundedObject* a = Boxed("A", Cube(0, 1));
    cBoundedObject* b = Boxed("B", Cube(0.5f, 1.5f));
    hash.AddObject(a);
    hash.AddObject(b);
    hash.UpdateObject(a);
    hash.UpdateObject(b);
    CheckOverlaps({a, b}, "together", 1, false);
    a->SetPosition(cVector3(50, 0, 0));
    a->UpdateBounds();
    CheckOverlaps({a, b}, "apart, refreshed", 0);
    a->SetPosition(cVector3(0, 0, 0));
    a->UpdateBounds();
    hash.UpdateObject(a);
    CheckOverlaps({a, b}, "back, updated", 1, false);
}

TEST_F(HashSpaceTest, ALargeMovingBoxPairsAsItsCellsAndTheBoxesItMeetsChange)
{
    // a long box creeping along z and sliding along x, so that the boxes it meets change now and then, as
    // many as before or not, and its cells now and then, over still boxes of which two take turns between
    // two places, one of them their first
    std::vector<cBoundedObject*> objects;
    auto add = [&](const std::string& name, const cVector3& at)
    {
        cBoundedObject* o = Make<cBoundedObject>(name.c_str(), at);
        o->SetLocalBox(Cube(-1, 1));
        o->UpdateBounds();
        hash.AddObject(o);
        objects.push_back(o);
        return o;
    };
    for (int i = 0; i < 60; i++)
        add("Still" + std::to_string(i), cVector3(float(i % 10) * 3.0f, float(i / 10) * 3.0f, 90.0f));
    cBoundedObject* ray = Boxed("Ray", cBox(cVector3(-1, -1, 0), cVector3(14, 2, 60)));
    hash.AddObject(ray);
    objects.push_back(ray);
    cBoundedObject* turning[2] = {objects[3], objects[14]};
    const cVector3 firstPlaces[2] = {turning[0]->GetPosition(), turning[1]->GetPosition()};
    CheckOverlaps(objects, "at the start", 0, false);
    for (int step = 1; step <= 60; step++)
    {
        ray->SetPosition(cVector3(float(step % 20), float(step % 7) * 0.25f, float(step) * 1.5f));
        ray->UpdateBounds();
        hash.UpdateObject(ray);
        for (int t = 0; t < 2; t++)
        {
            turning[t]->SetPosition(step % 2 ? cVector3(float(t) * 5.0f, 0, 40) : firstPlaces[t]);
            turning[t]->UpdateBounds();
            hash.UpdateObject(turning[t]);
        }
        CheckOverlaps(objects, "step " + std::to_string(step), step >= 25 ? 5 : 0, false);
        if (HasFatalFailure()) return;
    }
}

TEST(HashSpaceRows, TheRowsABoxOverlapsAreFoundAlikeFourAndEightAtATime)
{
    // the overlap test of a box against rows of boxes in columns, with boxes that touch, miss by one axis,
    // hold NaN or infinite corners: the eight-lane masks (where the processor has them), the four-lane ones
    // and the plain rule give the same rows
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const int padded = 64;
    std::vector<float> storage(6 * padded);
    const float* columns[6];
    for (int c = 0; c < 6; c++)
        columns[c] = storage.data() + c * padded;
    cRandom random(7);
    const float odd[] = {nan, inf, -inf, -0.0f};
    for (int r = 0; r < padded; r++)
        for (int axis = 0; axis < 3; axis++)
        {
            float low = random.Float(20.0f) - 10.0f;
            float high = low + random.Float(5.0f);
            if (r % 9 == 4) (axis == r % 3 ? low : high) = odd[(r / 9 + axis) % 4];
            storage[size_t(axis * padded + r)] = low;
            storage[size_t((3 + axis) * padded + r)] = high;
        }
    const cBox boxes[] = {cBox(cVector3(-1, -1, -1), cVector3(1, 1, 1)),
                          cBox(cVector3(-10, -10, -10), cVector3(10, 10, 10)),
                          cBox(cVector3(3, -2, 0), cVector3(3, 2, 0.5f)),
                          cBox(cVector3(nan, 0, 0), cVector3(1, 1, nan)),
                          cBox(cVector3(-inf, -inf, -inf), cVector3(inf, inf, inf)),
                          cBox(cVector3(100, 100, 100), cVector3(101, 101, 101))};
    for (const cBox& box : boxes)
    {
        std::vector<int32_t> expected;
        for (int r = 0; r < padded; r++)
        {
            bool below = box.max.x < columns[0][r] || box.max.y < columns[1][r] || box.max.z < columns[2][r];
            bool above = box.min.x > columns[3][r] || box.min.y > columns[4][r] || box.min.z > columns[5][r];
            if (!below && !above) expected.push_back(r);
        }
        for (bool wide : {false, true})
        {
            std::vector<uint8_t> masks(padded / 8);
            cHashSpace::OverlapMasks(columns, padded, box, masks.data(), wide);
            std::vector<int32_t> met;
            for (int r = 0; r < padded; r++)
                if (masks[size_t(r / 8)] >> (r % 8) & 1) met.push_back(r);
            EXPECT_EQ(met, expected) << (wide ? "eight" : "four") << " lanes, box from " << box.min.x;
        }
    }
}

// The sections of an object that is up to date, read through that object, already hold an object over many
// cells that has just moved into them and not yet entered its cells
TEST_F(HashSpaceTest, TheSectionsOfAStillObjectHoldAnObjectThatMovedIntoThemLately)
{
    cBoundedObject* still = Dot("Still", cVector3(350, 50, 150));
    hash.AddObject(still);
    cBoundedObject* ray = Boxed("Ray", cBox(cVector3(0, 0, 0), cVector3(990, 10, 650)));
    ray->SetPosition(cVector3(0, 0, 2000));
    ray->UpdateBounds();
    hash.AddObject(ray);
    ray->SetPosition(cVector3(0, 0, 0));
    ray->UpdateBounds();
    hash.UpdateObject(ray);
    ASSERT_GE(ray->GetCellRange().count, 64);
    bool held = false;
    for (int i = 0; i < still->GetSections().GetCount(); i++)
        held |= static_cast<cHashSection*>(still->GetSections()[i])->objects.Contains(ray);
    EXPECT_TRUE(held) << "read through the still object's GetSections";
    cHashSection* s = hash.FindSection("0:3,0,1");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->objects.Contains(ray)) << "read through the hash's FindSection";
}
