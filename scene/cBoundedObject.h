// A scene node with an axis-aligned bounding box and a bounding-sphere radius that can live in the
// hierarchical spatial hash (cHashSpace). It does not put itself into the hash nor take itself out:
// its owner (the physics world) does both, and removes it before deleting it.
#pragma once

#include "base/cBox.h"
#include "base/cNamedList.h"
#include "render/cBody.h"

#include <cstdint>

// the cells an object occupies at one level of the hash: inclusive indices per axis
struct cCellRange
{
    int32_t x0 = 0, x1 = 0;
    int32_t y0 = 0, y1 = 0;
    int32_t z0 = 0, z1 = 0;
    int32_t count = 0; // cells in the range, saturated at INT32_MAX
    int32_t level = 0;

    bool SameCells(const cCellRange& other) const
    {
        return x0 == other.x0 && x1 == other.x1 && y0 == other.y0 && y1 == other.y1 && z0 == other.z0 &&
               z1 == other.z1 && level == other.level;
    }
};

class cHashSection;
class cHashSpace;

class cBoundedObject : public cBody
{
public:
    cBoundedObject();
    ~cBoundedObject() override; // leaves the hash to its owner

    virtual void UpdateBounds(); // world box = local box moved by the position
    // UpdateBounds with no virtual call where the class keeps the base's
    void RefreshBounds()
    {
        if (baseBounds)
            MoveLocalBoxToPosition();
        else
            UpdateBounds();
    }
    virtual void ComputeBoundingSphere(); // shapes know their radius; the base logs and takes 0
    virtual void ComputeBoundingBox();    // a cube of ± radius around the position

    const cBox& GetLocalBox() const { return localBox; }
    const cBox& GetWorldBox() const { return worldBox; }
    void SetLocalBox(const cBox& box) { localBox = box; }
    void SetWorldBox(const cBox& box) { worldBox = box; }
    float GetBoundingRadius() const { return boundingRadius; }
    void SetBoundingRadius(float r) { boundingRadius = r; }
    bool HasFiniteWorldBox() const;

    bool IsStatic() const { return isStatic; }
    uint64_t GetSerial() const { return serial; } // creation order: the fixed identity order of bodies
    static bool ComesBefore(const cBoundedObject* a, const cBoundedObject* b)
    {
        return a->serial < b->serial;
    }

    // membership in the hash, kept by cHashSpace; the neighbour list is made from the cells when it is
    // read after the hash changed
    const cCellRange& GetCellRange() const { return cellRange; }
    const cNamedList& GetSections() const // by key
    {
        CatchUpCells();
        ListSections();
        return sections;
    }
    const cNamedList& GetNeighbours() const
    {
        ListNeighbours();
        return neighbours;
    }
    cBoundedObject* GetNeighbour(int i) const
    {
        ListNeighbours();
        return static_cast<cBoundedObject*>(neighbours[i]);
    }
    int GetNeighbourCount() const
    {
        ListNeighbours();
        return neighbours.GetCount();
    }
    int GetMaxCells() const { return maxCells; }

protected:
    void MoveLocalBoxToPosition() // world box = local box + translation of the local matrix
    {
        const cVector3 p = GetPosition();
        worldBox.min = cVector3(localBox.min.x + p.x, localBox.min.y + p.y, localBox.min.z + p.z);
        worldBox.max = cVector3(localBox.max.x + p.x, localBox.max.y + p.y, localBox.max.z + p.z);
    }

    cBox localBox;
    float boundingRadius;
    cBox worldBox;

private:
    uint64_t serial;

protected:
    bool isStatic; // never in the hash; only planes set it
    // UpdateBounds is the base's: a class that overrides it clears this in its constructor
    bool baseBounds;

private:
    friend class cHashSpace;
    friend class cHashSection;

    // what the hash's update of an unmoved object reads, next to the world box: the world coordinates a box
    // keeps cellRange within (the bounds min x, y, z and max x from [0] up to below [1], the bounds min z and
    // max x, y, z from [2] up to below [3], as a box's six floats are read four at a time), the cell sizing
    // they hold for (0 for none) and the object's place in the hash
    float cellLimits[4][4];
    uint64_t limitsSizing;
    cHashSpace* space; // the hash this object is in, else null; not owned
    int32_t hashRow;   // this object's row in the hash's table while it is in the hash, else -1
    // the hash where fitBox is the box of the object's row and maps to exactly the object's cells, else null
    const cHashSpace* fitsIn;
    cBox fitBox;
    cCellRange cellRange;
    // the sections of cellRange while in the hash, x outermost, z innermost, as the range is walked; of
    // enteredRange instead while cellsBehind (an object over many cells moves into its new cells when the
    // cells are next read)
    cArray<cHashSection*> cells;
    cCellRange enteredRange;
    bool cellsBehind;
    void ListSections() const;
    void CatchUpCells() const;   // of the hash: any object's cells may lag, not only this one's
    mutable cNamedList sections; // the same by key, made when read after they changed
    mutable bool sectionsListed;
    int maxCells;
    cString listedName; // the name the hash's lists order this object by
    bool outOfHash;     // left out for a non-finite box; back in once the box is finite again
    // the neighbours as of the hash's last change before they were read: by listed name, equal names in
    // identity order; symmetric, no duplicates
    void ListNeighbours() const;
    mutable cNamedList neighbours; // cBoundedObject, not owned
    mutable uint64_t neighboursListedAt;
    uint64_t gatheredInPass; // the last listing that found this object a neighbour
};
