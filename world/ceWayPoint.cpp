/*
 * Registers four values under consecutive ids and withholds those ids from the body in both
 * property methods. No member mirrors them: the property itself holds the only copy here.
 */
#include "world/ceWayPoint.h"

#include "base/cMemoryPool.h"
#include "core/cProperty.h"

namespace
{
// Must match the last id registered in the constructor; ceStart numbers its own properties from
// the next one, so another flag here would shift both.
const int kLastFlag = ceWayPoint::kFirstProperty + 3;
}

ceWayPoint::ceWayPoint()
{
    type = "WAYPOINT";
    RegisterCommands(); // world scripts link way-points like any body
    int id = kFirstProperty;
    RegisterProperty("IsSeedPlace", id++, 0.0f, 0);
    RegisterProperty("IsBugStart", id++, 0.0f, 0);
    RegisterProperty("IsHidden", id++, 0.0f, 0);
    RegisterProperty("JarWaypointID", id++, 0.0f, 0);
}

cBody* ceWayPoint::Spawn(const cString& newName)
{
    ceWayPoint* point = NEW ceWayPoint();
    point->SetName(newName);
    return point;
}

void ceWayPoint::Init()
{
    JoinGroup("Nulls");
    JoinGroup("WayPoints");
}

void ceWayPoint::UpdateProperty(cProperty* property)
{
    if (property->GetId() < kFirstProperty || property->GetId() > kLastFlag) cBody::UpdateProperty(property);
}

void ceWayPoint::CommitProperty(cProperty* property)
{
    if (property->GetId() < kFirstProperty || property->GetId() > kLastFlag) cBody::CommitProperty(property);
}
