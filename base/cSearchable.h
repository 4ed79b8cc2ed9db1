// A named object with an order key: the base of modules, properties, commands, groups and every
// record the engine keeps by name. Keeping names unique and sorted is the job of cNamedList.
#pragma once

#include "base/cSortable.h"
#include "base/cString.h"

#include <atomic>
#include <cstdint>

class cSearchable : public cSortable
{
public:
    cSearchable() {}
    virtual ~cSearchable() {}
    virtual void SetName(const cString& newName)
    {
        name = newName;
        NoteNameChange();
    }
    const cString& GetName() const { return name; }
    // counts the names changed through SetName and by a list's renaming on a clash, the ways a module's
    // name changes, so that whoever keeps modules in name order can tell that none changed without
    // reading them
    static uint64_t GetNameChanges() { return nameChanges.load(std::memory_order_relaxed); }

protected:
    friend class cNamedList; // renames clashing objects straight in the field, without SetName
    static void NoteNameChange() { nameChanges.fetch_add(1, std::memory_order_relaxed); }
    cString name;

private:
    inline static std::atomic<uint64_t> nameChanges{0}; // objects are named on the job thread too
};
