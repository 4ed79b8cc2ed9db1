// The world's update: fixed physics steps of 0.01 s, the animation time, killed entities, the creek, the
// ambient loops, the hover pass and the seed accounting.
#include "WorldFixture.h"

#include "core/cProperty.h"
#include "core/cJobHandler.h"
#include "core/cSoundChannel.h"
#include "core/cWorker.h"
#include "tests/support/ScratchFolder.h"
#include "render/cMaterial.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "world/ceCollectible.h"
#include "world/ceFlower.h"
#include "world/ceMouseDetectorSphere.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

TEST_F(WorldTest, FramesRunFixedStepsAndOnlyTheFirstStepAnimates)
{
    Load();
    ProbeBody* probe = AttachProbe("Probe");
    struct Frame
    {
        float dt;
        std::vector<float> steps; // what the probe is updated with
        std::vector<float> dts;
        float left; // in the accumulator afterwards
    };
    const Frame frames[] = {
        {0.016f, {0.01f}, {0.016f}, 0.006f},
        {0.035f, {0.01f, 0.01f, 0.01f, 0.01f}, {0.035f, 0, 0, 0}, 0.001f},
        {0.25f, {0}, {0.25f}, 0.001f}, // too long to step: models still animate by the whole frame
        {0.005f, {0}, {0.005f}, 0.006f},
    };
    for (const Frame& frame : frames)
    {
        probe->steps.clear();
        probe->dts.clear();
        world->Update(frame.dt, frame.dt);
        ASSERT_EQ(probe->steps.size(), frame.steps.size()) << frame.dt;
        for (size_t i = 0; i < frame.steps.size(); i++)
        {
            EXPECT_FLOAT_EQ(probe->steps[i], frame.steps[i]) << frame.dt;
            EXPECT_FLOAT_EQ(probe->dts[i], frame.dts[i]) << frame.dt;
        }
        EXPECT_NEAR(world->stepAccumulator, frame.left, 1e-5) << frame.dt;
    }
}

TEST_F(WorldTest, PausedOrEditingTheWorldTakesNoStepAndNoTime)
{
    Load();
    ProbeBody* probe = AttachProbe("Probe");
    for (bool edit : {false, true})
    {
        world->paused = !edit;
        world->editMode = edit;
        probe->steps.clear();
        probe->dts.clear();
        world->Update(0.05f, 0.05f);
        // paused, the frame's own no-step update follows the zero-time one; editing leaves that out
        std::vector<float> zeros(edit ? 1 : 2, 0.0f);
        EXPECT_EQ(probe->steps, zeros) << edit;
        EXPECT_EQ(probe->dts, zeros) << edit;
        EXPECT_TRUE(world->GetLayer()->paused);
    }
    world->paused = false;
    world->editMode = false;
    world->Update(0.01f, 0.01f);
    EXPECT_FALSE(world->GetLayer()->paused);
}

TEST_F(WorldTest, KilledNeighboursAreRemovedInTheSameUpdate)
{
    Load();
    cBody* first = world->SpawnEntity("k1", "START");
    cBody* second = world->SpawnEntity("k2", "START");
    world->SpawnEntity("k3", "START");
    first->Kill();
    second->Kill();
    world->Update(0.01f, 0.01f); // the killed bodies see the frame
    world->Update(0.01f, 0.01f);
    EXPECT_EQ(world->FindEntity("k1"), nullptr);
    EXPECT_EQ(world->FindEntity("k2"), nullptr);
    EXPECT_NE(world->FindEntity("k3"), nullptr);
}

TEST_F(WorldTest, KillsSeenAfterQuietFramesAndKilledBodiesJoiningLaterAreRemoved)
{
    Load();
    world->SpawnEntity("k1", "START");
    ProbeBody* holder = AttachProbe("Holder");
    ProbeBody* inner = new ProbeBody("Inner");
    inner->Attach(holder); // its kill is seen in the holder's update, but it is no child of the world
    for (int i = 0; i < 3; i++)
        world->Update(0.01f, 0.01f);
    world->FindEntity("k1")->Kill();
    inner->Kill();
    world->Update(0.01f, 0.01f);
    world->Update(0.01f, 0.01f);
    EXPECT_EQ(world->FindEntity("k1"), nullptr);
    ASSERT_TRUE(inner->IsKilledSeen());
    EXPECT_EQ(inner->GetParent(), holder);

    // it joins the world with its kill seen already: no body sees a kill in this frame, and still it goes
    holder->RemoveChild(inner);
    inner->Attach(world);
    world->Update(0.01f, 0.01f);
    EXPECT_EQ(world->FindEntity("Inner"), nullptr);
    EXPECT_NE(world->FindEntity("Holder"), nullptr);
}

namespace
{
// in its first update, attaches a new probe, despawns a sibling and renames another, as an entity's own
// update may
class MeddlingProbe : public ProbeBody
{
public:
    MeddlingProbe(cGameWorld* world, const char* probeName) : ProbeBody(probeName), world(world) {}
    void Update(float step, float dt) override
    {
        ProbeBody::Update(step, dt);
        if (done) return;
        done = true;
        (spawned = new ProbeBody("Aardvark"))->Attach(world); // sorts first: the walk must not step it now
        world->DespawnEntity(victim);
        if (cBody* other = world->FindEntity(renamed)) other->SetName("Zz");
    }
    cGameWorld* world;
    const char* victim = "";
    const char* renamed = "";
    ProbeBody* spawned = nullptr;
    bool done = false;
};
} // namespace

TEST_F(WorldTest, EachStepWalksTheChildrenAsTheyStoodWhenItBegan)
{
    Load();
    ProbeBody* first = AttachProbe("Probe");
    world->Update(0.01f, 0.01f);
    // one attached and one removed between frames are seen by the next step
    ProbeBody* second = AttachProbe("Probe2");
    world->Update(0.01f, 0.01f);
    EXPECT_EQ(first->steps.size(), 2u);
    EXPECT_EQ(second->steps.size(), 1u);
    world->DespawnEntity("Probe2");
    world->Update(0.01f, 0.01f);
    EXPECT_EQ(first->steps.size(), 3u);

    // within a step: a child attached meanwhile waits, one despawned is not stepped, one renamed past the
    // walk's place is stepped once
    MeddlingProbe* meddler = new MeddlingProbe(world, "Probe1"); // after Probe, before Probe3 and Probe4
    meddler->Attach(world);
    ProbeBody* victim = AttachProbe("Probe3");
    ProbeBody* renamed = AttachProbe("Probe4");
    meddler->victim = "Probe3";
    meddler->renamed = "Probe4";
    std::vector<std::string> forgotten;
    first->forgotten = &forgotten;
    (void)victim; // deleted in the step
    world->Update(0.01f, 0.01f);
    EXPECT_EQ(forgotten, std::vector<std::string>{"Probe3"});
    EXPECT_EQ(meddler->steps.size(), 1u);
    ASSERT_NE(meddler->spawned, nullptr);
    EXPECT_TRUE(meddler->spawned->steps.empty());
    EXPECT_EQ(renamed->steps.size(), 1u);
    EXPECT_STREQ(renamed->GetName().CStr(), "Zz");
    world->Update(0.01f, 0.01f);
    for (ProbeBody* probe : {first, static_cast<ProbeBody*>(meddler), meddler->spawned, renamed})
        EXPECT_EQ(probe->steps.size(), probe == first              ? 5u
                                       : probe == meddler->spawned ? 1u
                                                                   : 2u)
            << probe->GetName().CStr();
    first->forgotten = nullptr;
}

TEST_F(WorldTest, TheCreekScrollsItsTextureOncePerStep)
{
    Load();
    cMaterial* creek =
        cRenderer::GetRenderer()->GetResourceManager()->GetMaterial("SYSTEM/b_creek_01", false);
    ASSERT_NE(creek, nullptr);
    creek->GetStage(0).textureMatrix.m[8] = 0.002f;
    world->Update(0.035f, 0.035f); // three steps: 0.0005, then below 0 and wrapped, then once more
    EXPECT_EQ(creek->GetStage(0).textureTransformFlags, 2u);
    EXPECT_NEAR(creek->GetStage(0).textureMatrix.m[8], 1.0f + 0.002f - 3 * 0.0015f, 1e-5);
}

TEST_F(WorldTest, TheCreekScrollsTheMaterialOfItsNameAsTheMaterialsStandNow)
{
    Load();
    cResourceManager* resources = cRenderer::GetRenderer()->GetResourceManager();
    cMaterial* creek = resources->GetMaterial("SYSTEM/b_creek_01", false);
    ASSERT_NE(creek, nullptr);
    world->Update(0.01f, 0.01f); // the first look
    // put by another name, the creek scrolls nothing; a new material of the name is the one scrolled
    creek->SetName("SYSTEM/b_creek_01_old");
    float before = creek->GetStage(0).textureMatrix.m[8];
    world->Update(0.01f, 0.01f);
    EXPECT_EQ(creek->GetStage(0).textureMatrix.m[8], before);
    cMaterial* replacement = resources->CreateMaterial("SYSTEM/b_creek_01");
    ASSERT_NE(replacement, nullptr);
    replacement->GetStage(0).textureMatrix.m[8] = 0.5f;
    world->Update(0.01f, 0.01f);
    EXPECT_NEAR(replacement->GetStage(0).textureMatrix.m[8], 0.5f - 0.0015f, 1e-6);
    resources->DestroyMaterialObject(replacement, true);
    world->Update(0.01f, 0.01f); // its pointer is not kept, and the old one is still not the creek's
    EXPECT_EQ(creek->GetStage(0).textureMatrix.m[8], before);
    creek->SetName("SYSTEM/b_creek_01");
}

// the sample garden's loop under both names, in a data folder of the test's own
class AmbientTest : public WorldTest
{
protected:
    void SetUp() override
    {
        folder = std::make_unique<ScratchFolder>("ostra_ambient_",
                                                 std::initializer_list<const char*>{"Data/Audio/sfx"});
        std::filesystem::path sample =
            std::filesystem::path(OSTRA_BUILD_DIR) / "Data/Audio/sfx/ambient_field.ogg";
        for (const char* name : {"ambient_field.ogg", "ambient_cicada.ogg"})
            std::filesystem::copy_file(sample, folder->Path() / "Data/Audio/sfx" / name);
        WorldTest::SetUp();
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        folder.reset();
    }
    std::unique_ptr<ScratchFolder> folder;
};

TEST_F(AmbientTest, TheLoopsFadeInThenDriftWithinTheirRanges)
{
    Load();
    world->Update(0.1f, 0.1f); // starts both loops at level 0
    cSoundChannel* field = world->GetAmbientChannel(0);
    cSoundChannel* cicada = world->GetAmbientChannel(1);
    ASSERT_TRUE(field && cicada);
    EXPECT_NE(field, cicada);
    for (int frame = 0; frame < 10; frame++)
        world->Update(0.1f, 0.1f);
    EXPECT_NEAR(world->ambient[0].level, 0.3f, 1e-4);  // 0.3 a second toward 0.6
    EXPECT_NEAR(world->ambient[1].level, 0.05f, 1e-4); // 0.05 a second toward 0.4
    EXPECT_NEAR(field->GetLevel(), world->ambient[0].level, 1e-6);
    for (int frame = 0; frame < 80; frame++)
        world->Update(0.1f, 0.1f);
    // each reached its first target and drew a new one and a rate of 1/50 to 1/4 a second
    for (int loop = 0; loop < 2; loop++)
    {
        const cGameWorld::cAmbientLoop& ambient = world->ambient[loop];
        float low = loop == 0 ? 0.4f : 0.3f;
        float high = loop == 0 ? 0.8f : 0.5f;
        EXPECT_GE(ambient.target, low) << loop;
        EXPECT_LT(ambient.target, high) << loop;
        EXPECT_GE(ambient.rate, 1.0f / 50) << loop;
        EXPECT_LE(ambient.rate, 1.0f / 4) << loop;
        EXPECT_NE(ambient.level, loop == 0 ? 0.6f : 0.4f) << loop;
    }

    // a new load stops the loops and starts them afresh
    game->BeginWorld();
    EXPECT_EQ(world->GetAmbientChannel(0), nullptr);
    EXPECT_FALSE(field->IsPlaying());
    game->EndWorld();
    EXPECT_FLOAT_EQ(world->ambient[0].level, 0);
    EXPECT_FLOAT_EQ(world->ambient[0].target, 0.6f);
}

// the same data folder with no ambient sound in it at first, and a test clock
class MissingAmbientTest : public WorldTest
{
protected:
    void SetUp() override
    {
        folder = std::make_unique<ScratchFolder>("ostra_ambient_",
                                                 std::initializer_list<const char*>{"Data/Audio/sfx"});
        platform::TestClock clock;
        clock.tick = 5000;
        platform::SetTestClock(clock);
        WorldTest::SetUp();
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        platform::ClearTestClock();
        folder.reset();
    }
    void Place(const char* name)
    {
        std::filesystem::copy_file(std::filesystem::path(OSTRA_BUILD_DIR) /
                                       "Data/Audio/sfx/ambient_field.ogg",
                                   folder->Path() / "Data/Audio/sfx" / name);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; i++)
        {
            platform::AdvanceTestClock(10);
            world->Update(0.01f, 0.01f);
        }
    }
    std::unique_ptr<ScratchFolder> folder;
};

TEST_F(MissingAmbientTest, AMissingSoundIsLookedForAgainAfterASecondUnderAnotherNameOrAfterALoad)
{
    Load();
    Frames(10);
    EXPECT_EQ(world->GetAmbientChannel(0), nullptr);
    EXPECT_EQ(world->GetAmbientChannel(1), nullptr);

    // the file appears: not looked for in every frame, but within a second
    Place("ambient_field.ogg");
    Frames(90);
    EXPECT_EQ(world->GetAmbientChannel(0), nullptr);
    Frames(1); // a second after the first look
    cSoundChannel* field = world->GetAmbientChannel(0);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->IsPlaying());
    EXPECT_FLOAT_EQ(world->ambient[0].level, 0); // started at level 0, then fades in as ever
    Frames(10);
    EXPECT_NEAR(world->ambient[0].level, 0.03f, 1e-4);
    EXPECT_NEAR(field->GetLevel(), world->ambient[0].level, 1e-6);

    // another name is tried at once
    EXPECT_EQ(world->GetAmbientChannel(1), nullptr);
    world->SetStringProperty("Ambient2Sfx", "sfx/ambient_field");
    Frames(1);
    ASSERT_NE(world->GetAmbientChannel(1), nullptr);
    EXPECT_NE(world->GetAmbientChannel(1), field);

    // the name is read when the loop starts, as a load starts it: a file that is there but cannot be played
    // is reported once, not every time it is looked for
    world->SetStringProperty("Ambient2Sfx", "sfx/ambient_cicada");
    std::ofstream(folder->Path() / "Data/Audio/sfx/ambient_cicada.ogg", std::ios::binary) << "not a sound";
    Load();
    Logged();
    Frames(350);
    EXPECT_EQ(world->GetAmbientChannel(1), nullptr);
    std::vector<std::string> lines = Logged();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line)
                            { return line.find("ambient_cicada") != std::string::npos; }),
              1);

    // a load looks at once: a file put in place meanwhile plays in the load's first frame
    world->SetStringProperty("Ambient2Sfx", "sfx/ambient_rain");
    Load();
    Frames(1);
    EXPECT_EQ(world->GetAmbientChannel(1), nullptr);
    Place("ambient_rain.ogg");
    Load();
    Frames(1);
    EXPECT_NE(world->GetAmbientChannel(1), nullptr);
}

// a shop item as the seed accounting reads it
class SeedItem : public cModule
{
public:
    SeedItem(const char* itemName, int kind, int seeds)
    {
        cSearchable::SetName(itemName);
        RegisterStringProperty("ItemClass", 1, "seed", 0);
        RegisterProperty("ItemLevel", 2, float(kind), 0);
        RegisterProperty("Save_Seeds", 3, float(seeds), 0);
        SetProperty("ItemLevel", float(kind));
        SetProperty("Save_Seeds", float(seeds));
        JoinGroup("Items");
    }
    void UpdateProperty(cProperty* property) override { (void)property; }
    void CommitProperty(cProperty* property) override { (void)property; }
};

TEST_F(WorldTest, TheSeedAccountingCountsSeedsAndDropsAPickThatIsUsedUp)
{
    Load();
    cLevel* level = StartLevel(true);
    level->dayTime = 50; // free seeds wait for a day older than 2 s
    SeedItem box("seedbox_a", 3, 2);
    auto dropped = [&]()
    {
        int n = 0;
        for (int i = 0; i < world->GetChildCount(); i++)
            n += world->GetChild(i)->GetName().Left(12) == "seed_dropped";
        return n;
    };
    auto seed = [&](const char* seedName, int kind, bool lying)
    {
        ceCollectible* c = Spawn<ceCollectible>(seedName, "COLLECTIBLE");
        c->SetClassID(0);
        c->SetSubIndex(kind);
        c->SetProperty("Save_Clickable", lying ? 1.0f : 0.0f);
        return c;
    };
    auto flower = [&](const char* flowerName, int kind, int state)
    {
        ceFlower* f = Spawn<ceFlower>(flowerName, "FLOWER");
        f->flowerIndex = kind;
        f->state = state;
        return f;
    };
    seed("s1", 3, false);
    seed("s2", 5, true);
    Spawn<ceCollectible>("coin", "COLLECTIBLE")->SetClassID(2);
    flower("f1", 3, ceFlower::Planned);
    flower("f2", 1, 2);
    flower("f3", 1, ceFlower::Withered);
    flower("f4", 1, ceFlower::Empty);
    world->pickedSeedType = 3;
    world->Update(0.01f, 0.01f);
    const float expected[cGameWorld::kSeedCounts] = {2, 1, 1, 1, 1, 1, 1};
    for (int i = 0; i < cGameWorld::kSeedCounts; i++)
        EXPECT_FLOAT_EQ(world->seedCounts[i], expected[i]) << i;
    EXPECT_EQ(world->pickedSeedType, 3);
    EXPECT_NEAR(world->seedHeldTime, 0.01f, 1e-6);

    // the box empties and the one seed in flight is planned already: nothing left to plant
    box.SetProperty("Save_Seeds", 0.0f);
    world->Update(0.01f, 0.01f);
    EXPECT_EQ(world->pickedSeedType, -1);
    EXPECT_EQ(dropped(), 0);

    // nothing in boxes, in flight, on the ground or growing: the level drops three seeds, once
    world->DespawnEntity("s1");
    world->DespawnEntity("s2");
    world->DespawnEntity("f2");
    world->Update(0.01f, 0.01f);
    EXPECT_EQ(dropped(), 3);
    world->Update(0.01f, 0.01f);
    EXPECT_EQ(dropped(), 3);
    EXPECT_FLOAT_EQ(world->seedCounts[cGameWorld::kSeedsLying], 3); // clickable while they fall

    // before the level starts nothing is counted
    level->SetStarted(false);
    world->seedCounts[0] = 42;
    world->Update(0.01f, 0.01f);
    EXPECT_FLOAT_EQ(world->seedCounts[0], 42);
}

TEST_F(RayAlongZTest, TheNearestSphereIsHoveredAndLetGoWhenTheMouseMovesOff)
{
    ceMouseDetectorSphere* sphere = Place<ceMouseDetectorSphere>("Spot", "MOUSEDETECTORSPHERE", 300);
    ceCollectible* near = Place<ceCollectible>("Coin", "COLLECTIBLE", 100);
    near->SetClickable(true);
    ceMouseDetectorSphere* other = Place<ceMouseDetectorSphere>("Other", "MOUSEDETECTORSPHERE", 0);
    other->SetPosition(cVector3(400, 0, 300));
    Frames(3);
    // the collectible is nearer, yet it only reacts to the ray passing over it
    EXPECT_EQ(world->GetHoveredBody(), near);
    EXPECT_TRUE(near->hovered);
    near->SetPosition(cVector3(400, 400, 100));
    near->hovered = false;
    Frames(2);
    EXPECT_EQ(world->GetHoveredBody(), sphere);
    EXPECT_TRUE(sphere->IsHovered());
    EXPECT_FALSE(near->hovered);

    // the movie bars stop the hover pass: the hovered body stays
    world->GetHud()->ShowMovieBars(true, true);
    MouseAt(0, 0);
    Frames(2);
    EXPECT_EQ(world->GetHoveredBody(), sphere);
    world->GetHud()->ShowMovieBars(false, true);

    world->GetHud()->shownTooltipText = "Water me";
    Frames(3);
    EXPECT_EQ(world->GetHoveredBody(), nullptr);
    EXPECT_FALSE(sphere->IsHovered());
    EXPECT_STREQ(world->GetHud()->shownTooltipText.CStr(), "");
    EXPECT_FALSE(other->IsHovered());
}

TEST_F(AmbientTest, AClearOnTheJobThreadLeavesTheLoopsToBeStoppedHere)
{
    Load();
    world->Update(0.1f, 0.1f);
    cSoundChannel* field = world->GetAmbientChannel(0);
    cSoundChannel* cicada = world->GetAmbientChannel(1);
    ASSERT_TRUE(field && cicada && field->IsPlaying() && cicada->IsPlaying());
    ClearJob clear(world);
    game->GetJobHandler()->AddJob(&clear, 0, "Clear");
    for (int i = 0; i < 100 && !clear.done; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(clear.done);
    // the world has forgotten the channels; they play on until this thread, which polls them, stops them
    EXPECT_EQ(world->GetAmbientChannel(0), nullptr);
    EXPECT_TRUE(field->IsPlaying());
    game->Tick(0.01f);
    EXPECT_FALSE(field->IsPlaying());
    EXPECT_FALSE(cicada->IsPlaying());
}
