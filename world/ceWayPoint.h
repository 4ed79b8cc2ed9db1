// A named point of the garden: a position and a direction (the local Y axis), member of "WayPoints". Paths
// are its outgoing "ConnectTo" links; "JarWaypointID" marks the points of the jar conveyor.
#pragma once

#include "render/cBody.h"

class ceWayPoint : public cBody
{
public:
    ceWayPoint();

    cBody* Spawn(const cString& newName) override;
    void UpdateProperty(cProperty* property) override; // its own values are plain stored properties
    void CommitProperty(cProperty* property) override;
    void Init() override; // joins "WayPoints"
};
