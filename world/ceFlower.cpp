#include "world/ceFlower.h"

#include "base/cMemoryPool.h"
#include "core/cProperty.h"
#include "world/cGameWorld.h"
#include "world/ceBug.h"
#include "world/ceMouseDetectorSphere.h"

namespace
{
const float kDetectorRadius = 6.0f;
}

ceFlower::ceFlower() : worker(nullptr), detector(nullptr), detectorB(nullptr), bonusSpotKind(-1)
{
    type = "FLOWER";
    RegisterCommands(); // the link commands under this type word
    int id = kFirstProperty;
    RegisterProperty("Save_State", id++, 0.0f, 0);
    RegisterProperty("Save_FlowerIndex", id++, 0.0f, 0);
    RegisterProperty("Save_CompostLeft", id++, 0.0f, 0);
    RegisterProperty("Save_WaterMidTimer", id++, 0.0f, 0);
    RegisterStringProperty("Icon", id++, "", 0);
    RegisterProperty("Value", id++, 0.0f, 0);
}

cBody* ceFlower::Spawn(const cString& newName)
{
    ceFlower* flower = NEW ceFlower();
    flower->SetName(newName);
    return flower;
}

void ceFlower::Init()
{
    JoinGroup("Flowers"); // not "PhysicsEntities": the flower meets nothing, its spheres take the mouse
    cGameWorld* world = GetGameWorld();
    if (!world) return;
    detector =
        dynamic_cast<ceMouseDetectorSphere*>(world->SpawnEntity("MouseDetector", "MOUSEDETECTORSPHERE"));
    detectorB =
        dynamic_cast<ceMouseDetectorSphere*>(world->SpawnEntity("MouseDetectorB", "MOUSEDETECTORSPHERE"));
    for (ceMouseDetectorSphere* sphere : {detector, detectorB})
    {
        if (!sphere) continue;
        sphere->SetOwner(this);
        sphere->SetRadius(kDetectorRadius);
    }
}

void ceFlower::ForgetBody(cBody* body)
{
    if (worker == body) worker = nullptr;
    if (detector == body) detector = nullptr;
    if (detectorB == body) detectorB = nullptr;
}

void ceFlower::CancelWork()
{
    if (GetState() == kStatePlanned)
    {
        SetState(kStateEmpty);
        worker = nullptr;
        SetProperty("Save_WaterMidTimer", 0.0f);
        return;
    }
    if (worker) worker->CancelJobsFor(this, false);
    worker = nullptr;
}

void ceFlower::ShowBonusSpot(int kind, bool announce)
{
    (void)announce;
    bonusSpotKind = kind;
}

void ceFlower::UpdateProperty(cProperty* property)
{
    if (property->GetId() < kFirstProperty) cpSphere::UpdateProperty(property);
}

void ceFlower::CommitProperty(cProperty* property)
{
    if (property->GetId() < kFirstProperty) cpSphere::CommitProperty(property);
}
