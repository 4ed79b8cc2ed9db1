// The hierarchical spatial hash over the moving bodies: cubic cells whose edge halves from level to
// level, created on first use with their chain of parents, found by key in a string hash table. Each
// object lives at one level, in every cell its world box touches, and is the neighbour of every object
// in those cells, their ancestors and their descendants. It owns its sections, never the objects.
#pragma once

#include "base/cBox.h"
#include "base/cHashTable.h"
#include "scene/cBoundedObject.h"
#include "scene/cHashSection.h"

#include <cstring>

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
    // an object over many cells enters and leaves them only when some cell's contents are read next: these
    // bring every such object's cells up to date, and the readers below call it first
    void CatchUpCells() const
    {
        if (behind.GetCount() > 0) const_cast<cHashSpace*>(this)->EnterBehind();
    }
    void InsertObject(cBoundedObject* object, const cCellRange& range);
    void AddObject(cBoundedObject* object); // at the coarsest level that is not crowded
    void RemoveObject(cBoundedObject* object);
    // re-inserts only when the cell range changed; a box that is still the one its row holds and that maps
    // to the row's cells costs no more than the compare
    void UpdateObject(cBoundedObject* object)
    {
        if (__builtin_expect(object->fitsIn == this, 1) &&
            __builtin_expect(std::memcmp(&object->fitBox, &object->worldBox, sizeof(cBox)) == 0, 1))
            return;
        UpdateMoved(object);
    }
    void FollowRename(cBoundedObject* object); // puts an object renamed since its insertion back in order
    static bool IsRenamed(const cBoundedObject* object) { return !(object->listedName == object->GetName()); }
    void Clear(); // deletes every section; 1024 buckets

    float CellSize(int level) const;
    float GetBaseCellSize() const { return baseCellSize; }
    void SetBaseCellSize(float size);
    int GetMaxObjectsPerSection() const { return maxObjectsPerSection; }
    const cHashTable& GetSections() const
    {
        CatchUpCells();
        return sections;
    }
    cHashSection* FindSection(const cString& key) const
    {
        CatchUpCells();
        return static_cast<cHashSection*>(sections.Find(key));
    }

    // the neighbour relation, read off the cells: a cell of one object is, or contains, a cell of the other
    static bool AreNeighbours(const cBoundedObject* a, const cBoundedObject* b);
    // an object's neighbour list made afresh from its cells, if the hash changed since it was last made
    static void ListNeighbours(const cBoundedObject* object);
    static void Link(cBoundedObject* object, cBoundedObject* o); // o into the list being made, once
    // the rows (of padded, a multiple of 8) whose boxes, given as columns of min x, y, z and max x, y, z,
    // overlap the box: bit r % 8 of masks[r / 8]; wide: eight at a time where the processor has AVX2, else
    // four
    static void OverlapMasks(const float* const (&columns)[6], int padded, const cBox& box, uint8_t* masks,
                             bool wide);

    // one row for each object in the hash, found by its hash row: its identity and its cells, and beside it
    // its world box as of the last RefreshRows, so that the overlap search reads small tables, not objects
    struct cRow
    {
        uint64_t serial;
        cCellRange cells;
        int32_t rank;           // in neighbour-list order, as of the last ranking
        bool fits;              // the row's box maps to exactly these cells under the current cell sizes
        cBoundedObject* object; // null for a free row
    };
    void RefreshRows(); // every row's box from its object; UpdateObject refreshes the object's own
    int GetRowCount() const { return rows.GetCount(); }
    int32_t GetRowOf(const cBoundedObject* object) const // -1 for an object outside the hash
    {
        return object->space == this ? object->hashRow : -1;
    }

    // every pair of neighbours whose boxes overlap, once, named by its later object in identity order and
    // the earlier one's place in neighbour-list order (listed name, then identity), in no particular order;
    // found through a uniform grid over the rows' boxes after RefreshRows. False, with nothing found, where
    // a box is not finite or inside out
    struct cOverlap
    {
        cBoundedObject* later;
        cBoundedObject* earlier;
        int32_t rank;
        int32_t laterRow; // the later one's row
    };
    bool FindOverlappingNeighbours(cArray<cOverlap>& out);
    struct cGridRange // the cells of the search's grid that a box touches
    {
        int32_t x0, y0, z0, x1, y1, z1;
    };

    static constexpr int BUCKETS = 1024;
    static constexpr int MAX_LEVEL = 30; // finer cells than 100 / 2^30 are never needed

private:
    // the coarsest level whose cells are not crowded
    cCellRange ChooseLevel(cBoundedObject* object, const cCellRange* own);
    // of its cells, as they are sized now; had, where given, is the range its limits were known for
    void KnowLimits(cBoundedObject* object, const cCellRange* had = nullptr);
    [[gnu::noinline]] void UpdateMoved(cBoundedObject* object); // UpdateObject for a box not known to fit
    void UpdateCells(cBoundedObject* object);                   // UpdateObject for a box that left its cells
    void Reinsert(cBoundedObject* object);      // out of its cells and in again, keeping its row
    void LeaveSections(cBoundedObject* object); // out of every cell, the last first
    cHashSection* MakeSection(int32_t level, int32_t x, int32_t y, int32_t z); // found, else created
    void EnterCells(cBoundedObject* object, const cCellRange& range);          // into every cell, walk order
    // from the cells of one range to those of another at its level, leaving and entering only the changed
    void MoveCells(cBoundedObject* object, const cCellRange& from, const cCellRange& to);
    void EnterBehind();                       // CatchUpCells for the objects listed in behind
    void StopLagging(cBoundedObject* object); // off the list of behind, its cells as they are
    cArray<cBoundedObject*> behind;           // the objects whose cells lag their cell range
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
    cArray<cBox> boxes; // of each row, as of the last RefreshRows
    cArray<int32_t> freeRows;
    uint64_t membersChanged;         // counts the rows taken and freed and the names listed anew
    uint64_t rowsRanked;             // membersChanged when rowsInUse and the rows' ranks were last made
    cArray<int32_t> rowsInUse;       // ascending
    cArray<int32_t> nameOrder;       // scratch of RankNames: the rows in use in neighbour-list order
    void RankNames();                // of the rows in use, unless no member changed since
    cArray<cBoundedObject*> listing; // scratch of ListNeighbours
    cArray<cHashSection*> walked;    // scratch of Reinsert

    // the overlap search's grid, storage kept: the cells each row's box touches, the cells in use found
    // by their packed indices in an open-addressed table, and the rows of each cell side by side
    struct cCellTable
    {
        bool dense = false; // cells numbered by their place in the extent, else by the slots below
        cGridRange extent = {};
        int64_t sizeY = 0, sizeZ = 0;
        int shift = 58;            // of the slots' hash
        cArray<uint64_t> slots;    // packed cell indices, or EMPTY
        cArray<int32_t> slotCells; // the cell of each slot
        cArray<int32_t> starts;    // of each cell's boxes in members, and the end
        cArray<int32_t> fill;
        cArray<int32_t> entries;  // the cell of each row's each cell, row after row
        cArray<uint32_t> tags;    // beside each: the row in that cell, as members holds it
        cArray<uint32_t> members; // each row times 8, plus a bit for each axis on which the cell is its first
        int32_t CellAt(int32_t x, int32_t y, int32_t z) const; // -1 where no box of the table is
    };
    void ChooseGridEdge(); // from the sizes of the boxes in use
    // the rows of the list, each over its range, into the table, cell after cell
    void GroupByCell(cCellTable& table, const cArray<int32_t>& list, const cArray<cGridRange>& ranges,
                     const cGridRange& extent, int64_t entries);
    template <typename CellOf>
    void ListEntries(cCellTable& table, const cArray<int32_t>& list, const cArray<cGridRange>& ranges,
                     CellOf cellOf);
    int64_t PairWithinCells(const cCellTable& table, cArray<cOverlap>& out); // the tests made
    void Report(int32_t a, int32_t b, cArray<cOverlap>& out);                // the pair, if neighbours
    void Emit(int32_t a, int32_t b, cArray<cOverlap>& out);                  // the pair
    // the extent of the small ones where asked for
    int64_t SplitBySize(const cArray<int32_t>& list, float inverse, cArray<cGridRange>& ranges,
                        cArray<int32_t>& small, cArray<int32_t>& large, cArray<int32_t>& largeAt,
                        cGridRange* extent);
    bool SearchAll(cArray<cOverlap>& out);  // false where a box is not finite or inside out
    int SearchMoved(cArray<cOverlap>& out); // 1 when done; 0 where a search of all is due; -1 as false above
    void SortByLeastX(cArray<int32_t>& list) const;
    void PairLargeWithAll(const cArray<int32_t>& large, const cArray<int32_t>& largeAt, const uint8_t* among,
                          cArray<cOverlap>& out);
    int overlapsFound;
    uint64_t gridSized; // membersChanged when gridEdge was chosen
    bool gridMisfit;    // the last search found the edge unfit for the boxes
    float gridEdge;
    cArray<cGridRange> gridRanges; // by row
    cArray<int32_t> smallRows;     // the rows in use over few cells, gridded
    cCellTable grid;               // of smallRows, as of the last search of all
    cArray<int32_t> largeRows;     // rows over too many cells to grid, tried against every row
    cArray<int32_t> largeIndex;    // by row: 1 + the index in largeRows, or 0
    cArray<uint8_t> metMasks;      // scratch of PairLargeWithAll: the rows a large box overlaps

    // what the last search of all found, so that a search where few boxes moved takes the pairs of the
    // others from it and tries only the moved boxes, against its grid
    struct cKeptPair
    {
        cOverlap overlap;
        int32_t earlierRow;
    };
    bool baseKept;
    uint64_t baseMembers;         // membersChanged then
    cArray<cBox> baseBoxes;       // by row
    cArray<cCellRange> baseCells; // by row
    cArray<cKeptPair> basePairs;
    cArray<int32_t> pairStarts; // by row, of its pairs in pairsOfRow, and the end
    cArray<int32_t> pairFill;
    cArray<int32_t> pairsOfRow;  // indices in basePairs, row after row
    uint64_t bases;              // counts the bases kept
    uint64_t stillBase;          // bases when stillPairs was listed
    int stillEver;               // the count of everMovedRows then
    cArray<cOverlap> stillPairs; // the base's pairs of two rows that never moved since
    // whether the first moved large box's cells relate to those of each row that did not move, with the
    // pair it makes (none where not), while that box keeps its row and cells within one base
    int32_t decidingRow;
    uint64_t decidingBase;
    cCellRange decidingCells;
    uint64_t deciding;          // numbers the choices of the three
    cArray<uint64_t> decidedAt; // by row: deciding when decided was made
    cArray<cOverlap> decided;   // by row
    uint64_t keptFor;           // deciding when the still rows it met and their pairs were kept
    cArray<uint8_t> keptStill;  // as masks
    cArray<cOverlap> keptPairs;
    // by row, for a moved small box: the rows of the base's grid it meets (gridMet from metFrom, metCounts of
    // them), listed for the grid range metRange while metAt is metListing
    void ListMetInGrid(int32_t row, const cGridRange& r);
    uint64_t metListing;
    cArray<int32_t> gridMet;
    cArray<uint64_t> metAt;
    cArray<int32_t> metFrom;
    cArray<int32_t> metCounts;
    cArray<cGridRange> metRange;
    int failedTries;           // in a row, where most boxes had moved
    int skipMoved;             // searches of all to make before the next try
    cArray<uint8_t> moved;     // by row: its box or cells differ from the base's, as of the last search
    cArray<int32_t> movedRows; // those rows, in no particular order
    cArray<uint8_t> everMoved; // by row: it moved at some search since the base
    cArray<int32_t> everMovedRows;
    cArray<uint8_t> neverMoved; // the rows that did not, as masks of eight rows
    cArray<int32_t> newlyMoved;
    // by row: its box or cells were written anew since the last search, and those rows
    cArray<uint8_t> touched;
    cArray<int32_t> touchedRows; // as many as there are rows, the first touchedCount in use
    int touchedCount;
    void Touch(int32_t row)
    {
        if (!touched[row]) TouchAnew(row);
    }
    [[gnu::noinline]] void TouchAnew(int32_t row);
    void FollowBox(int32_t row, const cBox& box) // the row's box, touched when it changed
    {
        cBox& kept = boxes[row];
        if (std::memcmp(&kept, &box, sizeof(cBox)) == 0) return;
        kept = box;
        SetFits(row, false);
        SetColumns(row, box);
        Touch(row);
    }
    // the rows' boxes bound by bound, so that one box is tried against several rows at a time: min x, y, z
    // and max x, y, z; a free row's box and those of the rows that pad the last eight are inside out
    cArray<float> columns[6];
    void SetColumns(int32_t row, const cBox& box)
    {
        columns[0][row] = box.min.x;
        columns[1][row] = box.min.y;
        columns[2][row] = box.min.z;
        columns[3][row] = box.max.x;
        columns[4][row] = box.max.y;
        columns[5][row] = box.max.z;
    }
    void NoFits();                       // no row is known to fit its cells: the cell sizes changed
    void SetFits(int32_t row, bool fits) // the row's fits, and its object's copy of its box where it does
    {
        rows[row].fits = fits;
        if (cBoundedObject* object = rows[row].object)
        {
            object->fitsIn = fits ? this : nullptr;
            if (fits) object->fitBox = boxes[row];
        }
    }
    cArray<int32_t> stillLarge; // scratch of SearchMoved: the large rows that did not move
    cArray<int32_t> movedSmall;
    cArray<int32_t> movedLarge;
    cArray<int32_t> movedLargeIndex; // by row: 1 + the index in movedLarge, or 0
    cArray<cGridRange> movedRanges;  // by row, of the moved ones
};
