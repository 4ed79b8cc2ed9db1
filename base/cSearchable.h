// A named object with an order key: the base of modules, properties, commands, groups and every
// record the engine keeps by name. Keeping names unique and sorted is the job of cNamedList.
#pragma once

#include "base/cSortable.h"
#include "base/cString.h"

class cSearchable : public cSortable
{
public:
    cSearchable() {}
    virtual ~cSearchable() {}
    virtual void SetName(const cString& newName) { name = newName; }
    const cString& GetName() const { return name; }

protected:
    friend class cNamedList; // renames clashing objects straight in the field, without SetName
    cString name;
};
