// Spawning entities from their prototypes, despawning them and clearing the world for the next load.
#include "WorldFixture.h"

#include "core/cGroup.h"
#include "core/cJobHandler.h"
#include "core/cWorker.h"
#include "editor/ceGrid.h"
#include "world/ceBug.h"
#include "world/ceCamera.h"
#include "world/ceCollectible.h"
#include "world/ceFlower.h"
#include "world/ceJar.h"
#include "world/ceMouseDetectorSphere.h"
#include "world/ceWayPoint.h"

#include <atomic>
#include <chrono>
#include <thread>

TEST_F(WorldTest, TheBodyClassTableHoldsOnePrototypePerTypeWordAndNoActive)
{
    world->CreateBodyClasses();
    for (const char* typeWord : {"CAMERA", "GRID", "ANIMATED", "MOUSERAYCAST", "WAYPOINT", "START",
                                 "COLLECTIBLE", "BUG", "FOLIAGECONTROL", "MOUSEDETECTORSPHERE", "FLOWER",
                                 "PARTICLEHOLDER", "LIGHT", "STATIC", "JAR", "TEXTHOLDER"})
    {
        cBody* prototype = world->GetBodyClass(typeWord);
        ASSERT_NE(prototype, nullptr) << typeWord;
        EXPECT_STREQ(prototype->GetType().CStr(), typeWord);
        EXPECT_EQ(prototype->GetParent(), nullptr) << typeWord; // never in the world, never in a group
        EXPECT_FALSE(prototype->IsInGroup("PhysicsEntities")) << typeWord;
    }
    for (const char* typeWord : {"ACTIVE", "GAMEWORLD", "BODY"})
        EXPECT_EQ(world->GetBodyClass(typeWord), nullptr) << typeWord;
    EXPECT_TRUE(world->IsTreeChanged());
}

TEST_F(WorldTest, SpawningFilesTheBodyUnderAUniqueNameAndFailsForAnUnknownClass)
{
    Load();
    Logged(); // what the load itself reported
    world->ClearTreeChanged();
    world->Execute("SpawnEntity Camera CAMERA"); // the loaded world already has its "Camera"
    EXPECT_NE(world->FindEntity("Camera1"), nullptr);
    EXPECT_TRUE(world->IsTreeChanged());
    EXPECT_EQ(world->FindEntity("Camera1")->GetParent(), world);

    world->ClearTreeChanged();
    int children = world->GetChildCount();
    EXPECT_EQ(world->SpawnEntity("Door", "ACTIVE"), nullptr);
    EXPECT_EQ(Logged(),
              std::vector<std::string>{"GameWorld[GAMEWORLD]: Warning: Cannot spawn entity. Body class "
                                       "'ACTIVE' not found."});
    EXPECT_EQ(world->GetChildCount(), children);
    EXPECT_FALSE(world->IsTreeChanged());
    // the class must match exactly
    EXPECT_EQ(world->SpawnEntity("Cam", "camera"), nullptr);
}

TEST_F(WorldTest, StaticBodiesStayOutOfTheHashAndEveryBodyLeavesThePhysicsWorld)
{
    Load();
    cPhysicsWorld* physics = world->GetPhysicsWorld();
    int bodies = physics->GetBodyCount(); // the camera and the pick ray
    ceGrid* grid = Spawn<ceGrid>("Grid", "GRID");
    ceBug* bee = Spawn<ceBug>("Bee", "BUG");
    ASSERT_TRUE(grid && bee);
    EXPECT_TRUE(grid->IsStatic());
    EXPECT_TRUE(physics->HasBody(grid));
    EXPECT_TRUE(physics->HasBody(bee));
    EXPECT_EQ(grid->GetSections().GetCount(), 0);
    EXPECT_GT(bee->GetSections().GetCount(), 0);
    // a way-point is no rigid body
    cBody* point = world->SpawnEntity("Gate", "WAYPOINT");
    EXPECT_EQ(physics->GetBodyCount(), bodies + 2);
    EXPECT_TRUE(point->IsInGroup("WayPoints"));

    world->DespawnEntity("Grid");
    world->DespawnEntity("Bee");
    EXPECT_EQ(physics->GetBodyCount(), bodies);
    EXPECT_EQ(world->FindEntity("Bee"), nullptr);
    EXPECT_TRUE(cInterpreter::Get()->GetGroup("Bugs")->GetMembers().GetCount() == 0);

    // a missing name only raises the tree-changed flag
    world->ClearTreeChanged();
    int children = world->GetChildCount();
    world->Execute("DespawnEntity Nobody");
    EXPECT_EQ(world->GetChildCount(), children);
    EXPECT_TRUE(world->IsTreeChanged());
}

TEST_F(WorldTest, DespawnAllGoesInReverseNameOrder)
{
    world->CreateBodyClasses();
    std::vector<std::string> order;
    AttachProbe("0watcher")->forgotten = &order; // sorts first, so it goes last
    for (const char* name : {"b", "c", "a"})
        world->SpawnEntity(name, "START");
    world->DespawnAll();
    EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(world->GetChildCount(), 0);
}

TEST_F(WorldTest, SpawnBugPlacesItAtItsWayPointAndPostsItsClass)
{
    Load();
    cBody* gate = world->SpawnEntity("Gate", "WAYPOINT");
    gate->SetPosition(cVector3(10, 20, 0));
    gate->SetDirection(cVector3(1, 0, 0));
    ceBug* runner = dynamic_cast<ceBug*>(world->SpawnBug("Pest", "runner", 3, "Gate"));
    ASSERT_NE(runner, nullptr);
    EXPECT_FLOAT_EQ(runner->GetPosition().x, 10);
    EXPECT_FLOAT_EQ(runner->GetPosition().y, 20);
    EXPECT_NEAR(runner->GetDirection().x, 1, 1e-6);
    EXPECT_FLOAT_EQ(runner->GetProperty("Save_PlayerID"), 3);
    EXPECT_EQ(runner->targetWaypoint, gate);
    EXPECT_EQ(runner->bugState, ceBug::kRoam);

    // a missing way-point leaves the bug where it is and as it was
    ceBug* caterpillar = dynamic_cast<ceBug*>(world->SpawnBug("Crawler", "caterpillar", 1, "Nowhere"));
    EXPECT_FLOAT_EQ(caterpillar->GetPosition().x, 0);
    EXPECT_EQ(caterpillar->targetWaypoint, nullptr);
    EXPECT_EQ(caterpillar->bugState, ceBug::kStart);
    ceBug* bee = dynamic_cast<ceBug*>(world->SpawnBug("Worker", "bee", 1, ""));
    EXPECT_EQ(bee->targetWaypoint, nullptr);

    // the class scripts run on the job thread
    for (int i = 0; i < 100 && game->GetJobHandler()->GetJobCount() > 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    world->Update(0.01f, 0.01f); // the main thread takes the loads over
    EXPECT_STREQ(runner->GetBugClass().CStr(), "runner");
    EXPECT_TRUE(bee->IsBee());
    EXPECT_FALSE(runner->IsBee());
}

TEST_F(WorldTest, DespawnedEntitiesLeaveNoPointerBehind)
{
    Load();
    ceFlower* flower = Spawn<ceFlower>("Rose", "FLOWER");
    ceBug* bee = Spawn<ceBug>("Bee", "BUG");
    ASSERT_TRUE(flower && bee && flower->detectorA && flower->detectorB);
    ceMouseDetectorSphere* sphere = flower->detectorA;
    EXPECT_EQ(sphere->GetOwner(), flower);
    flower->workerBee = bee;
    bee->QueueJob(3, flower);
    bee->QueueJob(4, sphere);
    bee->PopJob();
    EXPECT_EQ(bee->commandTarget, flower);

    // the camera is a world shortcut; the flower is the sphere's owner and the bee's target
    world->Execute("DespawnEntity Camera");
    world->Execute("DespawnEntity Rose");
    EXPECT_EQ(world->GetCamera(), nullptr);
    EXPECT_EQ(sphere->GetOwner(), nullptr);
    EXPECT_EQ(bee->commandTarget, nullptr);
    EXPECT_EQ(bee->GetJobCount(), 1);

    // a jar on the conveyor names its way-points
    cBody* start = world->SpawnEntity("JarStart", "WAYPOINT");
    cBody* stop = world->SpawnEntity("JarStop", "WAYPOINT");
    start->SetProperty("JarWaypointID", 1);
    stop->SetPosition(cVector3(100, 0, 0));
    start->ConnectTo(stop, false);
    ceJar* jar = Spawn<ceJar>("jar_1", "JAR");
    ASSERT_NE(jar, nullptr);
    jar->SetJarType(0, 0);
    jar->SetState(2);
    for (int i = 0; i < 5; i++)
        world->Update(0.016f, 0.016f);
    ASSERT_EQ(jar->GetCurrentWayPoint(), start);
    ASSERT_EQ(jar->GetTargetWayPoint(), stop);
    world->Execute("DespawnEntity JarStart");
    world->Execute("DespawnEntity JarStop");
    EXPECT_EQ(jar->GetCurrentWayPoint(), nullptr);
    EXPECT_EQ(jar->GetTargetWayPoint(), nullptr);

    // the bee the flower's sphere and the bee's job still name
    world->Execute("DespawnEntity Bee");
    world->Execute("DespawnEntity GameRayCast");
    EXPECT_EQ(world->GetRayCast(), nullptr);
    for (int i = 0; i < 100; i++)
    {
        world->Update(0.016f, 0.016f);
        world->UpdateTransform(cMatrix4(), true);
    }
    // a left click with no ray and no camera does nothing
    world->OnEvent(world->GetHud(), EVENT_MOUSEDOWN, 0, 0, 0, nullptr);
    world->PlaceCamera(true);
}

TEST_F(WorldTest, DespawningTheHoveredBodyForgetsIt)
{
    Load();
    ceMouseDetectorSphere* sphere = Spawn<ceMouseDetectorSphere>("Spot", "MOUSEDETECTORSPHERE");
    sphere->SetPosition(cVector3(0, 0, 500));
    sphere->SetRadius(20);
    // a camera at the origin looking along +z, the mouse in the middle of the screen
    world->GetLayer()->view = cMatrix4();
    world->GetCamera()->SetPosition(cVector3());
    MouseAt(960, 600);
    for (int i = 0; i < 3; i++)
        world->Update(0.01f, 0.01f);
    ASSERT_EQ(world->GetHoveredBody(), sphere);
    world->Execute("DespawnEntity Spot");
    EXPECT_EQ(world->GetHoveredBody(), nullptr);
    EXPECT_EQ(world->GetRayCast()->GetHitEntity(), nullptr);
}

// blocks the main thread inside the world's update until the job thread has begun to clear
class ClearingWorker : public cWorker
{
public:
    explicit ClearingWorker(cGameWorld* world) : world(world) {}
    void DoJob(cJob* job) override
    {
        (void)job;
        started = true;
        world->Clear();
        cleared = true;
    }
    cGameWorld* world;
    std::atomic<bool> started{false};
    std::atomic<bool> cleared{false};
};

class BlockingBody : public cBody
{
public:
    BlockingBody(ClearingWorker* worker, cJobHandler* jobs) : worker(worker), jobs(jobs)
    {
        cSearchable::SetName("Blocker");
    }
    void Update(float step, float dt) override
    {
        if (!queued)
        {
            queued = true;
            jobs->AddJob(worker, 0, "Clear");
            for (int i = 0; i < 200 && !worker->started; i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // give the clear time to run past its wait if it would not wait
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            clearedWhileInside = worker->cleared;
        }
        cBody::Update(step, dt);
    }
    ClearingWorker* worker;
    cJobHandler* jobs;
    bool queued = false;
    bool clearedWhileInside = true;
};

TEST_F(WorldTest, AClearOnTheJobThreadWaitsForTheUpdateToEnd)
{
    Load();
    ASSERT_TRUE(game->GetJobHandler()->HasThread());
    ClearingWorker worker(world);
    BlockingBody* blocker = new BlockingBody(&worker, game->GetJobHandler());
    blocker->Attach(world);
    world->Update(0.01f, 0.01f);
    EXPECT_TRUE(worker.started);
    EXPECT_FALSE(blocker->clearedWhileInside);
    for (int i = 0; i < 100 && !worker.cleared; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(worker.cleared);
    EXPECT_FALSE(world->IsLoaded());
    EXPECT_EQ(world->GetChildCount(), 0);

    // the HUD's mode and freeze reach it on this thread, at its next frame
    world->GetHud()->SetFrozen(false);
    world->GetHud()->SetMode(3);
    game->Tick(0.01f);
    EXPECT_EQ(world->GetHud()->GetMode(), 0);
    EXPECT_TRUE(world->GetHud()->IsFrozen());
}
