// A start point: a way-point of its own type that also keeps a side and an index. Nothing reads the two
// numbers; they are stored and saved with the world.
#pragma once

#include "world/ceWayPoint.h"

class ceStart : public ceWayPoint
{
public:
    static constexpr int kSideId = ceWayPoint::kFirstProperty + 4;
    static constexpr int kIndex = kSideId + 1;

    ceStart();

    cBody* Spawn(const cString& newName) override;
    void UpdateProperty(cProperty* property) override;
    void CommitProperty(cProperty* property) override;
    void Init() override; // joins "Starts", then the way-point's groups

    int sideId;
    int index;
};
