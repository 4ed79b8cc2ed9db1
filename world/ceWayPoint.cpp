#include "world/ceWayPoint.h"

#include "base/cMemoryPool.h"
#include "core/cProperty.h"

ceWayPoint::ceWayPoint()
{
    type = "WAYPOINT";
    RegisterCommands(); // the link commands under this type word
    RegisterProperty("JarWaypointID", cBody::MATERIAL_PROPERTIES + 3, 0.0f, 0);
}

cBody* ceWayPoint::Spawn(const cString& newName)
{
    ceWayPoint* point = NEW ceWayPoint();
    point->SetName(newName);
    return point;
}

void ceWayPoint::Init()
{
    JoinGroup("WayPoints");
}

void ceWayPoint::UpdateProperty(cProperty* property)
{
    if (property->GetId() < cBody::MATERIAL_PROPERTIES + 3) cBody::UpdateProperty(property);
}

void ceWayPoint::CommitProperty(cProperty* property)
{
    if (property->GetId() < cBody::MATERIAL_PROPERTIES + 3) cBody::CommitProperty(property);
}
