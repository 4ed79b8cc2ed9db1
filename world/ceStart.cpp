/*
 * Extends a way-point with two whole numbers exposed as properties: UpdateProperty copies the
 * members out, CommitProperty reads them back, and other ids pass to the way-point.
 */
#include "world/ceStart.h"

#include "base/WholeNumber.h"
#include "base/cMemoryPool.h"
#include "core/cProperty.h"

ceStart::ceStart() : sideId(0), index(0)
{
    type = "START";
    // The way-point's constructor made this call while type was still "WAYPOINT"; here it runs
    // under "START".
    RegisterCommands();
    RegisterProperty("SideID", kSideId, 0.0f, 0);
    RegisterProperty("Index", kIndex, 0.0f, 0);
}

cBody* ceStart::Spawn(const cString& newName)
{
    ceStart* start = NEW ceStart();
    start->SetName(newName);
    return start;
}

void ceStart::Init()
{
    JoinGroup("Starts");
    ceWayPoint::Init();
}

void ceStart::UpdateProperty(cProperty* property)
{
    if (property->GetId() == kSideId)
        property->SetValue(float(sideId), 0);
    else if (property->GetId() == kIndex)
        property->SetValue(float(index), 0);
    else
        ceWayPoint::UpdateProperty(property);
}

void ceStart::CommitProperty(cProperty* property)
{
    // These ids must be caught here, because the way-point would pass them on to the body.
    if (property->GetId() == kSideId)
        sideId = ToWhole(property->GetValue(0));
    else if (property->GetId() == kIndex)
        index = ToWhole(property->GetValue(0));
    else
        ceWayPoint::CommitProperty(property);
}
