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
    void Clear();                              // deletes every section; 1024 buckets

    float CellSize(int level) const;
    float GetBaseCellSize() const { return baseCellSize; }
    void SetBaseCellSize(float size) { baseCellSize = size; }
    int GetMaxObjectsPerSection() const { return maxObjectsPerSection; }
    const cHashTable& GetSections() const { return sections; }
    cHashSection* FindSection(const cString& key) const
    {
        return static_cast<cHashSection*>(sections.Find(key));
    }

    static void Link(cBoundedObject* a, cBoundedObject* b); // both ways, each at most once

    // one row for each object in the hash, found by its hash row: its identity and its world box as of the
    // last RefreshRows, so that a scan of neighbours reads one small table instead of every neighbour
    struct cRow
    {
        cBox box;
        uint64_t serial;
    };
    void RefreshRows();
    const cRow& GetRow(int32_t row) const { return rows[row]; }
    int GetRowCount() const { return rows.GetCount(); }
    int32_t GetRowOf(const cBoundedObject* object) const; // -1 for an object outside the hash

    // every pair of neighbours whose boxes overlap, once, named by its later object in identity order and
    // the index of the earlier one in the later one's neighbour list; found by sweeping the rows along x
    // after RefreshRows. False, with nothing found, where boxes or names would make that sweep unsure: a
    // box that is not finite or inside out, or a name changed since the object was listed
    struct cOverlap
    {
        cBoundedObject* later;
        cBoundedObject* earlier;
        int32_t index;
    };
    bool FindOverlappingNeighbours(cArray<cOverlap>& out);

    static constexpr int BUCKETS = 1024;
    static constexpr int MAX_LEVEL = 30; // finer cells than 100 / 2^30 are never needed

private:
    cCellRange ChooseLevel(cBoundedObject* object); // the coarsest level whose cells are not crowded
    void Reinsert(cBoundedObject* object);
    void LeaveSections(cBoundedObject* object); // out of every cell, the last first
    bool HasRow(const cBoundedObject* object) const;
    void TakeRow(cBoundedObject* object);
    void FreeRow(cBoundedObject* object);
    // the neighbour list changes, each with the list of rows beside it
    static void ListNeighbour(cBoundedObject* object, cBoundedObject* neighbour); // by name
    static void AppendNeighbour(cBoundedObject* object, cBoundedObject* neighbour);
    static void UnlistNeighbour(cBoundedObject* object, const cBoundedObject* neighbour);
    static void ClearNeighbours(cBoundedObject* object);
    static void SortNeighbours(cBoundedObject* object);

    float baseCellSize;
    cHashTable sections; // owned
    int maxObjectsPerSection;
    uint64_t lastLinkPass;
    cArray<cBoundedObject*> formerNeighbours; // scratch of Reinsert, storage kept
    cArray<cBoundedObject*> addedNeighbours;
    cArray<cRow> rows;
    cArray<cBoundedObject*> rowObjects; // null for a free row
    cArray<int32_t> freeRows;
    uint64_t membersChanged;    // counts the rows taken and freed and the names listed anew
    uint64_t rowsSwept;         // membersChanged when sweepOrder was last made afresh
    cArray<int32_t> sweepOrder; // the rows in use by the smallest x of their boxes, kept between sweeps
    cArray<int32_t> nameRanks;  // of each row in use: equal for equal names, ascending in name order
    void RankNames();           // of the rows in sweepOrder
    int FindNeighbour(const cBoundedObject* object, int32_t row) const; // its index in the list, or -1
};
