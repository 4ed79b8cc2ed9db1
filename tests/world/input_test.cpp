// Clicks over the garden: the world acts on the hovered body and on everything along the pick ray.
#include "WorldFixture.h"

#include "core/cProperty.h"
#include "world/ceBug.h"
#include "world/ceCollectible.h"
#include "world/ceFlower.h"
#include "world/ceMouseDetectorSphere.h"

class InputTest : public RayAlongZTest
{
protected:
    ceBug* Bug(const char* bugName, const char* bugClass, float z)
    {
        ceBug* bug = Place<ceBug>(bugName, "BUG", z);
        bug->SetBugClass(bugClass, false);
        return bug;
    }
    // a growing plant whose first detector sphere lies on the ray at z, the second one a little behind it
    ceFlower* Flower(const char* flowerName, int kind, float z)
    {
        ceFlower* flower = Spawn<ceFlower>(flowerName, "FLOWER");
        flower->flowerIndex = kind;
        flower->state = ceFlower::Growing;
        flower->SetPosition(cVector3(0, 0, z + (kind == ceFlower::kWeed ? 4 : 4.5f))); // up is -z
        flower->detectorA->SetRadius(5);
        return flower;
    }
    void Aim() { Frames(3); }
    void Click(int button) { world->OnEvent(world->GetHud(), EVENT_MOUSEDOWN, 0, float(button), 0, nullptr); }
};

TEST_F(InputTest, ALeftClickHitsEveryPestOnceAndReachesEverythingAlongTheRay)
{
    ceBug* hovered = Bug("Ant", "runner", 100);
    ceBug* behind = Bug("Beetle", "caterpillar", 200);
    ceCollectible* coin = Place<ceCollectible>("Coin", "COLLECTIBLE", 300);
    ceCollectible* seed = Place<ceCollectible>("Seed", "COLLECTIBLE", 400);
    ceCollectible* flying = Place<ceCollectible>("Flying", "COLLECTIBLE", 450);
    coin->SetClickable(true);
    seed->SetClickable(true);
    ceFlower* weed = Flower("Weed", ceFlower::kWeed, 500);
    ceFlower* rose = Flower("Rose", 2, 600);
    Aim();
    ASSERT_EQ(world->GetHoveredBody(), hovered);
    hovered->health = behind->health = 10;
    Click(0);
    EXPECT_EQ(hovered->hits, 1);
    EXPECT_EQ(behind->hits, 1);
    EXPECT_TRUE(coin->clicked);
    EXPECT_TRUE(seed->clicked);
    EXPECT_FALSE(flying->clicked); // only what lies ready meets the ray
    EXPECT_TRUE(weed->detectorA->ConsumeClick());
    EXPECT_FALSE(rose->detectorA->ConsumeClick()); // not hovered, not a weed

    // the scripted shop spares the pests only
    world->GetHud()->SetMode(7);
    coin->clicked = seed->clicked = false;
    Click(0);
    EXPECT_EQ(hovered->hits, 1);
    EXPECT_EQ(behind->hits, 1);
    EXPECT_TRUE(coin->clicked && seed->clicked);
    EXPECT_TRUE(weed->detectorA->ConsumeClick());
}

TEST_F(InputTest, AClickPassesThroughABeeToTheSphereBehindIt)
{
    ceBug* bee = Bug("Bee", "bee", 100);
    ceFlower* rose = Flower("Rose", 2, 300);
    ceFlower* tulip = Flower("Tulip", 3, 200);
    ceBug* pest = Bug("Ant", "runner", 400);
    pest->health = 10;
    Aim();
    ASSERT_EQ(world->GetHoveredBody(), bee);
    Click(0);
    EXPECT_TRUE(tulip->detectorA->ConsumeClick()); // the nearest non-bug behind the bee
    EXPECT_FALSE(rose->detectorA->ConsumeClick());
    EXPECT_EQ(bee->hits, 0);
    EXPECT_EQ(pest->hits, 1);
}

TEST_F(InputTest, AHoveredSphereIsClickedButItsOwnersOtherWeedSphereIsNot)
{
    ceFlower* weed = Flower("Weed", ceFlower::kWeed, 100);
    ceFlower* other = Flower("Other", ceFlower::kWeed, 300);
    Aim();
    ASSERT_EQ(world->GetHoveredBody(), weed->detectorA);
    EXPECT_EQ(world->GetHoveredEntity(), weed);
    Click(0);
    EXPECT_TRUE(weed->detectorA->ConsumeClick());
    EXPECT_FALSE(weed->detectorB->ConsumeClick());
    EXPECT_TRUE(other->detectorA->ConsumeClick());
}

TEST_F(InputTest, RightClicksDropTheSeedOrCancelTheWorkOnTheHoveredFlower)
{
    ceFlower* rose = Flower("Rose", 2, 100);
    ceBug* bee = Bug("Bee", "bee", 900);
    bee->SetPosition(cVector3(500, 0, 0)); // off the ray
    rose->state = ceFlower::Growing;
    rose->workerBee = bee;
    bee->QueueJob(12, rose);
    bee->QueueJob(10, rose);
    Aim();
    ASSERT_EQ(world->GetHoveredEntity(), rose);

    // holding a seed, the click only drops it
    world->pickedSeedType = 4;
    Click(2);
    EXPECT_EQ(world->pickedSeedType, -1);
    EXPECT_EQ(bee->GetJobCount(), 2);
    EXPECT_EQ(rose->workerBee, bee);

    // the bee drops what it was to do at the flower, and the flower forgets it
    Click(2);
    EXPECT_EQ(bee->GetJobCount(), 0);
    EXPECT_EQ(rose->workerBee, nullptr);

    // a planned spot becomes empty again
    rose->state = ceFlower::Planned;
    Click(2);
    EXPECT_EQ(rose->GetState(), ceFlower::Empty);
}

// a shop item as a right click reads it: its special timer and its worker bee's name
class WorkedItem : public cBody
{
public:
    WorkedItem()
    {
        type = "ITEM";
        cSearchable::SetName("gym");
        RegisterProperty("Save_SpecTimer", 26, 0.0f, 0);
        RegisterStringProperty("Save_WorkerBeeID", 27, "", 0);
    }
    void UpdateProperty(cProperty* property) override { (void)property; }
    void CommitProperty(cProperty* property) override { (void)property; }
};

TEST_F(InputTest, ARightClickOnAnIdleItemSendsItsWorkerAway)
{
    WorkedItem* gym = new WorkedItem;
    gym->Attach(world);
    ceMouseDetectorSphere* sphere = Place<ceMouseDetectorSphere>("MouseDetector", "MOUSEDETECTORSPHERE", 100);
    sphere->SetOwner(gym);
    ceBug* bee = Bug("Bee", "bee", 900);
    bee->SetPosition(cVector3(500, 0, 0)); // off the ray
    bee->QueueJob(15, gym);
    gym->SetStringProperty("Save_WorkerBeeID", "Bee");
    Aim();
    ASSERT_EQ(world->GetHoveredEntity(), gym);

    // while the machine runs, the bee stays
    gym->SetProperty("Save_SpecTimer", 4);
    Click(2);
    EXPECT_EQ(bee->GetJobCount(), 1);
    EXPECT_STREQ(gym->GetStringProperty("Save_WorkerBeeID").CStr(), "Bee");

    gym->SetProperty("Save_SpecTimer", 0);
    Click(2);
    EXPECT_EQ(bee->GetJobCount(), 0);
    EXPECT_STREQ(gym->GetStringProperty("Save_WorkerBeeID").CStr(), "");
    Click(2); // without a worker nothing happens
}

TEST_F(InputTest, OtherEventsGoToTheHudAndChildWidgetsNeverReachTheGarden)
{
    ceBug* pest = Bug("Ant", "runner", 100);
    pest->health = 10;
    Aim();
    cGameInterface* hud = world->GetHud();
    world->OnEvent(hud, EVENT_MOUSEDOWN, 5, 0, 0, nullptr); // a widget of the HUD
    world->OnEvent(hud, EVENT_MOUSEDOWN, 0, 1, 0, nullptr); // the middle button
    world->OnEvent(hud, EVENT_MOUSEUP, 0, 0, 0, nullptr);
    world->OnEvent(hud, EVENT_MOUSEWHEEL, 0, 120, 0, nullptr);
    EXPECT_EQ(pest->hits, 0);
    EXPECT_EQ(hud->events, 0);
    world->OnEvent(hud, EVENT_KEYDOWN, 0, 1, 0, nullptr);
    world->OnEvent(hud, EVENT_CHAR, 0, 'a', 0, nullptr);
    EXPECT_EQ(hud->events, 2);

    // nothing hovered and nothing on the ray: a click does nothing
    world->DespawnEntity("Ant");
    Aim();
    Click(0);
    Click(2);
}

TEST_F(InputTest, APressOverTheGardenReachesTheWorldThroughTheHud)
{
    ceBug* pest = Bug("Ant", "runner", 100);
    pest->health = 10;
    Aim();
    ASSERT_EQ(world->GetHoveredBody(), pest);
    // the window's press, delivered by the GUI root's next update to the widget under the mouse
    cInterface* gui = cInterface::Get();
    gui->OnMouseDown(0);
    gui->Update(0.01f);
    gui->OnMouseUp(0);
    gui->Update(0.01f);
    EXPECT_EQ(pest->hits, 1);
}
