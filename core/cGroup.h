// A named set of modules, kept sorted by name with unique names, that game code walks by name
// ("PhysicsEntities", "Flowers", "Helpers"). The interpreter owns the groups; a group never owns its
// members. Joining and leaving go through cModule, which keeps both sides in step.
#pragma once

#include "base/cNamedList.h"
#include "base/cSearchable.h"

class cModule;

class cGroup : public cSearchable
{
public:
    cGroup();
    ~cGroup() override; // the members stay alive

    const cNamedList& GetMembers() const { return members; }
    cNamedList& GetMembers() { return members; } // the module side keeps its memberships in step here
    void Add(cModule* module);                   // may rename the module when a member already bears its name
    void Remove(cModule* module);                // this very module

private:
    cNamedList members; // pointers to cModule, not owned
};
