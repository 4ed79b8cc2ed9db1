// A named, invisible point of the garden, placed by the world script and marked by flags that others read by
// name: seed places, pest starts, hiding places of power-up parts and the stops of the jar conveyor. It
// draws nothing and does nothing by itself; its flags are plain stored properties.
#pragma once

#include "render/cBody.h"

class ceWayPoint : public cBody
{
public:
    static constexpr int kFirstProperty = cBody::MATERIAL_PROPERTIES + 3; // after the body's own ids

    ceWayPoint();

    cBody* Spawn(const cString& newName) override;
    void UpdateProperty(cProperty* property) override;
    void CommitProperty(cProperty* property) override;
    void Init() override; // joins "Nulls", then "WayPoints"
};
