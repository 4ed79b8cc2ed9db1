// The hierarchical spatial hash over the moving bodies: cubic cells whose edge halves from level to
// level, created on first use with their chain of parents, found by key in a string hash table. Each
// object lives at one level, in every cell its world box touches, and is the neighbour of every object
// in those cells, their ancestors and their descendants. It owns its sections, never the objects.
#pragma once

#include "base/cBox.h"
#include "base/cHashTable.h"
#include "scene/cBoundedObject.h"
#include "scene/cHashSection.h"

class cHashSpace
{
public:
    cHashSpace();
    ~cHashSpace(); // deletes every section
    cHashSpace(const cHashSpace&) = delete;
    cHashSpace& operator=(const cHashSpace&) = delete;

    cCellRange ComputeCellRange(int level, const cBox& box) const;
    cHashSection* GetSection(int level, int x, int y, int z,
                             bool create); // null for a missing cell unless created
    int CountObjects(const cCellRange& range);
    void InsertObject(cBoundedObject* object, const cCellRange& range);
    void AddObject(cBoundedObject* object); // at the coarsest level that is not crowded
    void RemoveObject(cBoundedObject* object);
    void UpdateObject(cBoundedObject* object); // re-inserts only when the cell range changed
    void FollowRename(cBoundedObject* object); // puts an object renamed since its insertion back in order
    static bool IsRenamed(const cBoundedObject* object) { return !(object->listedName == object->GetName()); }
    void Clear(); // deletes every section; 1024 buckets

    float CellSize(int level) const;
    float GetBaseCellSize() const { return baseCellSize; }
    void SetBaseCellSize(float size);
    int GetMaxObjectsPerSection() const { return maxObjectsPerSection; }
    const cHashTable& GetSections() const { return sections; }
    cHashSection* FindSection(const cString& key) const
    {
        return static_cast<cHashSection*>(sections.Find(key));
    }

    // the neighbour relation, read off the cells: a cell of one object is, or contains, a cell of the other
    static bool AreNeighbours(const cBoundedObject* a, const cBoundedObject* b);
    // an object's neighbour list made afresh from its cells, if the hash changed since it was last made
    static void ListNeighbours(const cBoundedObject* object);
    static void Link(cBoundedObject* object, cBoundedObject* o); // o into the list being made, once

    // one row for each object in the hash, found by its hash row: its identity and its cells, and beside it
    // its world box as of the last RefreshRows, so that the overlap search reads small tables, not objects
    struct cRow
    {
        uint64_t serial;
        cCellRange cells;
    };
    void RefreshRows();
    int GetRowCount() const { return rows.GetCount(); }
    int32_t GetRowOf(const cBoundedObject* object) const; // -1 for an object outside the hash

    // every pair of neighbours whose boxes overlap, once, named by its later object in identity order and
    // the earlier one's place in neighbour-list order (listed name, then identity), in no particular order;
    // found through a uniform grid over the rows' boxes after RefreshRows. False, with nothing found, where
    // a box is not finite or inside out
    struct cOverlap
    {
        cBoundedObject* later;
        cBoundedObject* earlier;
        int32_t rank;
    };
    bool FindOverlappingNeighbours(cArray<cOverlap>& out);

    static constexpr int BUCKETS = 1024;
    static constexpr int MAX_LEVEL = 30; // finer cells than 100 / 2^30 are never needed

private:
    // the coarsest level whose cells are not crowded
    cCellRange ChooseLevel(cBoundedObject* object, const cCellRange* own);
    void KnowRange(cBoundedObject* object);     // its range is its box's, as the cells are sized now
    void Reinsert(cBoundedObject* object);      // out of its cells and in again, keeping its row
    void LeaveSections(cBoundedObject* object); // out of every cell, the last first
    bool HasRow(const cBoundedObject* object) const;
    void TakeRow(cBoundedObject* object);
    void FreeRow(cBoundedObject* object);

    float baseCellSize;
    uint64_t sizing;     // numbers the cell sizes: new with each base size, and on Clear
    cHashTable sections; // owned
    // the same sections by level and indices: open addressing, at most half full
    cHashSection* FindCell(int32_t level, int32_t x, int32_t y, int32_t z) const;
    void IndexCell(cHashSection* section);
    cArray<cHashSection*> cellIndex;
    int cellsIndexed;
    int maxObjectsPerSection;
    cArray<cRow> rows;
    cArray<cBox> boxes;                 // of each row, as of the last RefreshRows
    cArray<cBoundedObject*> rowObjects; // null for a free row
    cArray<int32_t> freeRows;
    uint64_t membersChanged;         // counts the rows taken and freed and the names listed anew
    uint64_t rowsRanked;             // membersChanged when rowsInUse and nameRanks were last made
    cArray<int32_t> rowsInUse;       // ascending
    cArray<int32_t> nameOrder;       // the rows in use in neighbour-list order
    cArray<int32_t> nameRanks;       // of each row in use: its place in neighbour-list order
    void RankNames();                // of the rows in use, unless no member changed since
    cArray<cBoundedObject*> listing; // scratch of ListNeighbours

    // the overlap search's grid, storage kept: the cells each row's box touches, the cells in use found
    // by their packed indices in an open-addressed table, and the rows of each cell side by side
    struct cGridRange
    {
        int32_t x0, y0, z0, x1, y1, z1;
    };
    void ChooseGridEdge(); // from the sizes of the boxes in use
    void GroupByCell(const cGridRange& extent, int64_t entries);
    template <typename CellOf> void ListEntries(CellOf cellOf);
    void Report(int32_t a, int32_t b, cArray<cOverlap>& out); // the pair, if neighbours
    int overlapsFound;
    uint64_t gridSized; // membersChanged when gridEdge was chosen
    bool gridMisfit;    // the last search found the edge unfit for the boxes
    float gridEdge;
    cArray<cGridRange> gridRanges; // by row
    cArray<uint64_t> gridSlots;    // packed cell indices, or EMPTY
    cArray<int32_t> gridSlotCells; // the cell of each slot
    cArray<int32_t> gridStarts;    // of each cell's boxes in gridMembers, and the end
    cArray<int32_t> gridFill;
    cArray<int32_t> gridEntries;  // the cell of each small row's each cell, row after row
    cArray<uint32_t> gridTags;    // beside each: the row in that cell, as gridMembers holds it
    cArray<uint32_t> gridMembers; // each row times 8, plus a bit for each axis on which the cell is its first
    cArray<int32_t> largeRows;    // rows over too many cells to grid, tried against every row
    cArray<int32_t> largeIndex;   // by row: 1 + the index in largeRows, or 0
};
