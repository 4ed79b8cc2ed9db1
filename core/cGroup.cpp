/*
 * Passes joins and departures on to the name-sorted list of member pointers.
 */
#include "core/cGroup.h"

#include "core/cModule.h"

cGroup::cGroup() {}

cGroup::~cGroup() {}

void cGroup::Add(cModule* module)
{
    members.AddUnique(module);
}

void cGroup::Remove(cModule* module)
{
    members.Remove(module);
}
