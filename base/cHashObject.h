// A named object kept in a cHashTable; its hash always follows its current name.
// It adds no virtual operations of its own to cSearchable.
#pragma once

#include "base/cSearchable.h"

#include <cstdint>

class cHashObject : public cSearchable
{
public:
    uint32_t GetHash(); // recomputed from the name while hashDirty is set (always)
    cString CopyName() const { return name; }

    uint32_t hash = 0;
    bool hashDirty = true;
};
