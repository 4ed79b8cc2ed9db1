// One cubic cell of the hierarchical spatial hash, named by its key "level:x,y,z". It holds pointers to
// the objects stored in it and to its parent and child cells; the hash space owns every section.
#pragma once

#include "base/cHashObject.h"
#include "base/cNamedList.h"

#include <cstdint>

class cBoundedObject;

class cHashSection : public cHashObject
{
public:
    cHashSection(const cString& key, int32_t level, int32_t x, int32_t y, int32_t z);
    ~cHashSection() override;

    static cString MakeKey(int32_t level, int32_t x, int32_t y, int32_t z);

    // while the object's neighbour list is made: every object of the parent cell and above, of this cell
    // and the cells below, into it
    void LinkAncestors(cBoundedObject* object);
    void LinkSubtree(cBoundedObject* object);

    int32_t level;
    int32_t x, y, z;
    cNamedList objects;   // cBoundedObject, not owned
    cHashSection* parent; // one level coarser; null at level 0
    cNamedList children;  // cHashSection one level finer, not owned (the space owns them)
};
