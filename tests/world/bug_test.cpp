// Bugs as data: their properties and saved block, the speech text, class loading at once and on the job
// thread, what Init builds, and the job queue with its rating, cancelling and speed modifiers.
#include "BugFixture.h"

#include "core/cProperty.h"
#include "gui/cText.h"
#include "scene/cBoneTrack.h"
#include "scene/cSprite.h"
#include "screens/cGameInterface.h"
#include "world/ceAnimated.h"
#include "world/ceFlower.h"

#include <atomic>
#include <cmath>
#include <sstream>
#include <vector>

namespace
{
// Splits at CR LF and keeps empty lines, but a break at the very end adds no further entry:
// "a\r\n\r\nb\r\n" gives "a", "" and "b". A last line without a break is kept too; the position
// then passes the end of the text and stops the loop.
std::vector<std::string> Lines(const cString& script)
{
    std::vector<std::string> lines;
    std::string text = script.CStr();
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// runs a saved block's lines on a bug, as a world file does
void RunBlock(ceBug* bug, const cString& script)
{
    // The empty line that parts the queue from the properties is skipped, as it holds no command.
    for (const std::string& line : Lines(script))
        if (!line.empty()) bug->Execute(line.c_str());
}
} // namespace

TEST_F(BugTest, TextColoursReadAsHexadecimalAndReadBackInLowerCase)
{
    ceBug* bug = Bug("Bee");
    // The cases cover dropped leading zeros, an optional 0x, text that is no number and reads as
    // 0, and a value with the top bit set, which a signed 32-bit reading would spoil.
    struct
    {
        const char* written;
        const char* read;
        uint32_t colour;
    } cases[] = {
        {"00FF8040", "ff8040", 0x00FF8040u},
        {"0x12AB", "12ab", 0x12ABu},
        {"nonsense", "0", 0},
        {"CFFFFFFF", "cfffffff", 0xCFFFFFFFu},
    };
    for (const auto& c : cases)
    {
        bug->SetStringProperty("TextColorTop", c.written);
        EXPECT_EQ(bug->textColorTop, c.colour) << c.written;
        EXPECT_STREQ(bug->GetStringProperty("TextColorTop").CStr(), c.read) << c.written;
    }
    EXPECT_STREQ(bug->GetStringProperty("TextColorBottom").CStr(), "ffffff"); // the default
}

TEST_F(BugTest, AnEmptyQueueSavesTheClassLineTheEmptyLineAndTheBlockInPriorityOrder)
{
    ceBug* bug = Bug("Bee");
    std::vector<std::string> lines = Lines(bug->SaveScript("  ", false));
    // The first argument is the indent put before the lines. The empty separator line gets none,
    // hence the plain "" below.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "  SetBugClass bee");
    EXPECT_EQ(lines[1], "");
    // The start of the line is enough here, because the check is about the order of the properties
    // and not their values.
    EXPECT_EQ(lines[2].rfind("  sp \"Save_PlayerID\"", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("  sp \"ScaleFactor\"", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "  sp \"Model\" \"bugs/bee\"");
    for (size_t i = 2; i < lines.size(); i++)
        EXPECT_NE(lines[i].find("sp \""), std::string::npos) << lines[i];
}

TEST_F(BugTest, QueueLinesNameTheirTargetsAndReadBackIntoTheSameQueue)
{
    ceBug* bug = Bug("Bee");
    cBody* rose = world->SpawnEntity("Rose", "WAYPOINT");
    cBody* spaced = world->SpawnEntity("far corner", "WAYPOINT");
    bug->QueueJob(8, rose);
    bug->QueueJob(9, nullptr);
    bug->QueueJob(10, spaced);
    // The queue is written between the class line and the empty line, in the order in which it
    // will be worked off. The targets go in by name, so they must exist in the world when the
    // block is read.
    cString script = bug->SaveScript("", false);
    std::vector<std::string> lines = Lines(script);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], "Queue 8 Rose");
    EXPECT_EQ(lines[2], "Queue 9 null");
    EXPECT_EQ(lines[3], "Queue 10 \"far corner\""); // a name with a blank is quoted so it reads back whole
    EXPECT_EQ(lines[4], "");

    // The copy starts with no class. Its class and its queue must both come from the saved lines.
    ceBug* copy = Bug("Copy", nullptr);
    RunBlock(copy, script);
    ASSERT_EQ(copy->GetJobCount(), 3);
    EXPECT_EQ(copy->GetJob(0).target, rose);
    EXPECT_EQ(copy->GetJob(1).job, 9);
    EXPECT_EQ(copy->GetJob(1).target, nullptr);
    EXPECT_EQ(copy->GetJob(2).target, spaced);
    EXPECT_TRUE(copy->IsClassReady());
    EXPECT_TRUE(copy->IsBee());

    // an entity really named "null" is found by the name
    cBody* null = world->SpawnEntity("null", "WAYPOINT");
    // The word "null" is first looked up as a name, and stands for no target when nothing is
    // found. While such an entity exists, a job saved without a target would therefore read back
    // with it.
    copy->Execute("Queue 13 null");
    EXPECT_EQ(copy->GetJob(3).target, null);
}

TEST_F(BugTest, TheSetBugClassLineRunsNoScriptAndAnEmptyClassReadsBackAsAnt)
{
    ceBug* blank = Bug("Blank", nullptr);
    std::vector<std::string> lines = Lines(blank->SaveScript("", false));
    // The blank after the command stays even when the class is empty. Executed again, the line has
    // no argument, and the bug becomes an ant.
    EXPECT_EQ(lines[0], "SetBugClass ");
    ceBug* copy = Bug("Copy", nullptr);
    copy->Execute(lines[0].c_str());
    EXPECT_STREQ(copy->GetBugClass().CStr(), "ant");
    EXPECT_TRUE(copy->IsClassReady());
    EXPECT_FALSE(copy->IsFrozen());

    // "bee_smart" from a file: a bee, ready, but nothing of its definition
    copy->Execute("SetBugClass bee_smart");
    EXPECT_TRUE(copy->IsBee());
    EXPECT_TRUE(copy->IsClassReady());
    // The class line sets the name and what follows from it, such as being a bee. Health, model
    // and the other values are left to the "sp" lines that come after it in a saved block; here
    // there are none, so they stay at their empty defaults.
    EXPECT_FLOAT_EQ(copy->GetProperty("MaxHealth"), 0);
    EXPECT_STREQ(copy->GetStringProperty("Model").CStr(), "");
    EXPECT_EQ(copy->GetModelHolder()->GetNodeCount(), 0);
}

TEST_F(BugTest, ALoadedClassSetsItsValuesAndDrawsANewBobbing)
{
    ceBug* bug = Bug("Bee", nullptr);
    bug->SetBugClass("bee_smart", false);
    EXPECT_TRUE(bug->IsBee());
    EXPECT_TRUE(bug->IsClassReady());
    EXPECT_TRUE(bug->flying);
    EXPECT_FLOAT_EQ(bug->health, 4);
    EXPECT_FLOAT_EQ(bug->GetRadius(), 2);
    EXPECT_FLOAT_EQ(bug->GetShadow()->GetWidth(), 6);
    // Phase and strength are drawn at random, so their ranges are checked: a full turn from 0 to 2
    // pi for the phase, and 0.75 up to 1.5 for the factor.
    EXPECT_GE(bug->randomPhase, 0);
    EXPECT_LT(bug->randomPhase, 6.2831855f);
    EXPECT_GE(bug->randomFactor, 0.75f);
    EXPECT_LT(bug->randomFactor, 1.5f);
    // The original values hold what the class gave, untouched by speed-up and slowdown, which
    // multiply them. They have to be set anew on each class load.
    EXPECT_FLOAT_EQ(bug->originalAcceleration, 300);
    EXPECT_FLOAT_EQ(bug->originalDirectionFactor, 8);
    EXPECT_NE(bug->GetModelHolder()->FindNode("grab"), nullptr);

    // a running speed-up is applied again to the new class's values, for at least 45 s
    std::ofstream(folder->Path() / "Data/Scripts/Bugs/racer.vsc", std::ios::binary)
        << "sp \"Acceleration\" 200\r\nsp \"DirectionFactor\" 4\r\nsp \"MaxHealth\" 5\r\n";
    // The temporary stream above closes at the end of its statement, so the script is complete on
    // disk before the class is loaded. The speed-up comes first, since the load must find it
    // running.
    bug->SpeedUp(10);
    bug->SetBugClass("racer", false);
    EXPECT_FALSE(bug->IsBee());
    EXPECT_FLOAT_EQ(bug->speedUpTimer, 45);
    EXPECT_FLOAT_EQ(bug->originalAcceleration, 200);
    // The speed-up multiplies the new originals: 200 * 4 = 800 for the acceleration and 4 * 2.5 =
    // 10 for the direction factor. Applied to the old class's 300 it would give 1200.
    EXPECT_FLOAT_EQ(bug->acceleration, 800);
    EXPECT_FLOAT_EQ(bug->directionFactor, 10);
    EXPECT_FLOAT_EQ(bug->health, 5);
}

TEST_F(BugTest, AnimationNamesLoadIntoTheirSlotsAndZeroChangesNothing)
{
    ceBug* bug = Bug("Bee");
    cBone* root = bug->GetModelHolder()->FindNode("Root");
    ASSERT_NE(root, nullptr);
    // Slot 2 has to be empty at the start, or the two names that load nothing could not be told
    // from one that loads.
    EXPECT_FALSE(root->HasTrack(2));
    bug->SetStringProperty("AnimIdle2", "0");
    EXPECT_FALSE(root->HasTrack(2));
    bug->SetStringProperty("AnimIdle2", "");
    EXPECT_FALSE(root->HasTrack(2));
    bug->SetStringProperty("AnimIdle2", "bugs/bee_fly");
    ASSERT_TRUE(root->HasTrack(2));
    EXPECT_EQ(root->GetTrack(2)->GetKeyCount(), 2);

    // a slowdown written as a saved value keeps the model's colour when it is 0
    bug->GetModelHolder()->SetColor(0xFF112233u);
    // Writing 0 must not run the recolouring that belongs to a slowdown, since saved bugs carry
    // this line even when they were not slowed.
    bug->SetProperty("Save_SlowDownTimer", 0);
    cBone* mesh = bug->GetModelHolder()->FindNode("Body");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetModel(0)->GetColor(), 0xFF112233u);
    bug->SetProperty("Save_SlowDownTimer", 5);
    EXPECT_FLOAT_EQ(bug->slowDownTimer, 5);
}

// a class that names no materials is saved with empty ones; read back, an empty name leaves the model's own
// materials in place and asks the resource manager for nothing
TEST_F(BugTest, EmptyMaterialNamesOfASavedBugChangeNoSlot)
{
    ceBug* bug = Bug("Bee");
    cModel* mesh = bug->GetModelHolder()->FindNode("Body")->GetModel(0);
    int wing = mesh->FindSlot("Wing");
    ASSERT_GE(wing, 0);
    cMaterial* body = mesh->GetSlotMaterial(0);
    cMaterial* wings = mesh->GetSlotMaterial(wing);
    // The result is dropped on purpose: this takes the lines logged while the bug was built, so
    // that the next call returns just what the empty names caused.
    Logged();
    for (const char* material : {"Material0", "Material1", "Material2", "Material3"})
        bug->Execute((std::string("sp \"") + material + "\" \"\"").c_str());
    EXPECT_EQ(mesh->GetSlotMaterial(0), body);
    EXPECT_EQ(mesh->GetSlotMaterial(wing), wings);
    std::vector<std::string> logged = Logged();
    // The message is evaluated when the check fails, and then there is at least one line, so
    // reading the first entry of an empty list does not happen.
    EXPECT_TRUE(logged.empty()) << logged[0];
}

TEST_F(BugTest, SayShowsTheTextAndTalksOnceButNotOnAMenuLevel)
{
    ceBug* bug = Bug("Bee");
    bug->Say("Hello", 6);
    EXPECT_STREQ(bug->GetSpeechText()->GetText().CStr(), "Hello");
    EXPECT_EQ(bug->GetModelHolder()->GetAnimation(), 3);
    EXPECT_FLOAT_EQ(bug->speechTime, 6);
    EXPECT_TRUE(bug->IsTalking());

    // a second speech keeps a clock up to 1 and sets a later one back to 1
    bug->speechClock = 0.5f;
    // The clock is limited to 1 and otherwise kept: 0.5 stays 0.5, and 4 becomes 1. The speech
    // time is replaced in both cases.
    bug->Say("Again", 8);
    EXPECT_FLOAT_EQ(bug->speechClock, 0.5f);
    EXPECT_FLOAT_EQ(bug->speechTime, 8);
    bug->speechClock = 4;
    bug->Say("And again", 9);
    EXPECT_FLOAT_EQ(bug->speechClock, 1);
    EXPECT_FLOAT_EQ(bug->speechTime, 9);

    level->SetStringProperty("Type", "menu");
    bug->Say("Menu", 2);
    // On a menu level the call changes nothing, so both the text and the time are still those of
    // the speech before it.
    EXPECT_STREQ(bug->GetSpeechText()->GetText().CStr(), "And again");
    EXPECT_FLOAT_EQ(bug->speechTime, 9);
}

TEST_F(BugTest, InitBuildsTheVisualsAndThreePropsPerBugThatAreNeverSaved)
{
    std::vector<ceBug*> bugs = {Bug("A", nullptr), Bug("B", nullptr), Bug("C", nullptr)};
    // Names are made unique by a number, and the first bug's props have none. Since the props are
    // built bug by bug, the second bug owns the three names ending in 1, and the third those
    // ending in 2.
    const char* expected[] = {"can_small",    "can_big",    "compost_bag", "can_small1",  "can_big1",
                              "compost_bag1", "can_small2", "can_big2",    "compost_bag2"};
    for (const char* name : expected)
    {
        cBody* prop = world->FindEntity(name);
        ASSERT_NE(prop, nullptr) << name;
        EXPECT_EQ(prop->GetType(), "ANIMATED");
        EXPECT_TRUE(prop->IsFrozen());
        // Props are rebuilt by Init with their bug. If they were written to the world file as
        // well, a loaded world would hold them twice.
        EXPECT_FALSE(prop->IsSaveEnabled());
        EXPECT_STREQ(prop->SaveScript("", true).CStr(), "");
    }
    EXPECT_EQ(bugs[1]->GetSmallCan(), world->FindEntity("can_small1"));

    // without a model only the shadow shows
    ceBug* bug = bugs[0];
    EXPECT_EQ(bug->bugState, ceBug::kStart);
    EXPECT_TRUE(bug->IsInGroup("Bugs"));
    EXPECT_TRUE(bug->IsInGroup("PhysicsEntities"));
    EXPECT_TRUE(bug->GetShadow()->IsVisible());
    EXPECT_EQ(bug->GetShadow()->GetColor(), 0xC0000000u);
    EXPECT_FALSE(bug->GetTargetGizmo()->IsVisible());
    EXPECT_FALSE(bug->GetSpeechText()->IsVisible());
    EXPECT_FALSE(bug->GetWarningText()->IsVisible());
    EXPECT_EQ(bug->GetModelHolder()->GetNodeCount(), 0);
    EXPECT_FALSE(bug->IsClassReady());

    // the emitters feed the world's systems; the world's sparks are there, a later smoke system is not
    EXPECT_EQ(bug->GetSparkEmitter().GetSystems().GetCount(), world->GetParticleSystem("ps_spark") ? 1 : 0);
    EXPECT_EQ(bug->GetGravitySparkEmitterA().GetRate(), 0);
    // The smoke picks from the four frames 0 to 3.
    EXPECT_EQ(bug->GetSmokeEmitter().GetFirstFrame(), 0);
    EXPECT_EQ(bug->GetSmokeEmitter().GetLastFrame(), 3);
}

TEST_F(BugTest, AClassPostedToTheJobThreadIsTakenOverByTheNextFrame)
{
    ceBug* bug = Bug("Bee", nullptr);
    // The bug speaks first so that the test can see the class change cut the speech off; that
    // happens when the class is posted, not when it has loaded.
    bug->Say("Hi", 5);
    bug->SetBugClass("bee_strong", true);
    EXPECT_FLOAT_EQ(bug->speechTime, 0);
    EXPECT_FALSE(bug->IsClassReady()); // a new bug waits for its class
    EXPECT_STREQ(bug->GetBugClass().CStr(), "bee_strong");

    // saved meanwhile, it writes the class it waits for
    EXPECT_EQ(Lines(bug->SaveScript("", false))[0], "SetBugClass bee_strong");

    DrainJobs();
    // The finished load waits for the main thread. The job thread does not change the bug, so the
    // drained job alone leaves it without model or readiness.
    EXPECT_FALSE(bug->IsClassReady());
    EXPECT_EQ(bug->GetModelHolder()->GetNodeCount(), 0); // the bug itself is untouched until a frame
    Frames(1);
    EXPECT_TRUE(bug->IsClassReady());
    EXPECT_TRUE(bug->IsBee());
    EXPECT_FALSE(bug->IsClassPending());
    EXPECT_FLOAT_EQ(bug->health, 5);
    EXPECT_FLOAT_EQ(bug->GetRadius(), 2);
    EXPECT_STREQ(bug->GetStringProperty("Model").CStr(), "bugs/bee");
    EXPECT_NE(bug->GetModelHolder()->FindNode("grab"), nullptr);
    // The holder must hang from this bug after the takeover; otherwise the model would not move
    // along with it.
    EXPECT_EQ(bug->GetModelHolder()->GetParent(), bug);
}

TEST_F(BugTest, ClassesLoadedOnTheJobThreadNeverShowAHalfBuiltModel)
{
    // the main thread keeps updating and drawing the bugs while their classes load again and again
    std::vector<ceBug*> bugs = {Bug("A"), Bug("B"), Bug("C")};
    const char* classes[] = {"bee", "bee_strong", "bee_smart", "caterpillar"};
    // Ten rounds post a class to each of three bugs. As (round + i) % 4 shifts by one, the bugs
    // load different classes within a round, and each gets another one in the next.
    for (int round = 0; round < 10; round++)
    {
        for (size_t i = 0; i < bugs.size(); i++)
            bugs[i]->SetBugClass(classes[(round + i) % 4], true);
        // Three frames may be fewer than a load takes, so a new class can be posted while the one
        // before is still being loaded, which is the case worth testing.
        for (int frame = 0; frame < 3; frame++)
        {
            Frames(1);
            // Walks the node tree as drawing does, so a model changed by another thread during the
            // walk would show up here.
            world->UpdateTransform(cMatrix4(), true);
            for (ceBug* bug : bugs)
            {
                cAnimatedObject* holder = bug->GetModelHolder();
                ASSERT_EQ(holder->GetParent(), bug);
                // a model is there whole or not at all
                if (holder->GetNodeCount() > 0)
                {
                    ASSERT_NE(holder->FindNode("Body"), nullptr);
                }
            }
        }
    }
    DrainJobs();
    Frames(1);
    for (size_t i = 0; i < bugs.size(); i++)
    {
        // The class posted last must win. In round 9 that is (9 + i) % 4, so the bugs end as
        // bee_strong, bee_smart and caterpillar, whatever order the loads finished in.
        EXPECT_STREQ(bugs[i]->GetBugClass().CStr(), classes[(9 + i) % 4]);
        EXPECT_TRUE(bugs[i]->IsClassReady());
    }
}

// ---- the job queue ---------------------------------------------------------------------------------------

TEST_F(BugTest, RateJobFollowsTheStateTheQueueAndTheClass)
{
    ceBug* bee = Bug("Bee");
    cBody* spot = world->SpawnEntity("Spot", "WAYPOINT");
    for (int job : {9, 10, 13})
        bee->QueueJob(job, spot);
    bee->bugState = ceBug::kFetchWater;
    // The queue is the same for both ratings and the state alone differs: fetching water costs
    // this bee 5 points compared with idling, -3 against 2.
    EXPECT_FLOAT_EQ(bee->RateJob(8), -3);
    bee->bugState = ceBug::kIdle;
    EXPECT_FLOAT_EQ(bee->RateJob(8), 2);

    // Longer scores are written as sums so that the separate terms stay visible. The strong bee
    // asked for job 10, with water 2 and a 10 already queued, comes to 5 - 1 + 2 + 2 + 3 + 1 = 12;
    // the sped-up bee with a 15 queued and asked for another comes to -10. When a rating term
    // changes, adjust the term here and not just the total.
    struct
    {
        const char* bugClass;
        int state, water, compost;
        bool carrying, spedUp;
        std::vector<int> queue;
        int job;
        float score;
    } cases[] = {
        {"bee", 2, 1, 0, false, false, {}, 8, 4},
        {"bee_strong", 5, 0, 0, false, false, {}, 8, 4},
        {"bee_strong", 2, 2, 0, false, false, {10}, 10, 5 - 1 + 2 + 2 + 3 + 1},
        {"bee_smart", 9, 0, 0, true, false, {}, 10, -2},
        {"bee", 5, 0, 1, true, false, {12}, 12, 5 - 1 + 2 + 10 - 1 + 1},
        {"bee_smart", 2, 0, 0, false, false, {14}, 13, 5 - 1 + 4 + 1 + 1},
        {"bee_strong", 2, 1, 0, false, false, {}, 13, 5 - 1 - 1},
        {"bee", 2, 0, 0, false, true, {15}, 15, 5 - 1 + 8 + 2 - 9 - 15},
        {"bee_smart", 2, 0, 0, true, false, {}, 15, 5 - 1 - 3},
        {"bee", 2, 0, 0, false, true, {6}, 6, 5 - 1 + 8 + 2},
    };
    cBody* seed = world->SpawnEntity("Seed", "WAYPOINT");
    for (const auto& c : cases)
    {
        // A fresh bug for each case, despawned at the end of the round, keeps state, cargo and
        // queue of one case out of the next.
        ceBug* rated = Bug("Rated", c.bugClass);
        rated->bugState = c.state;
        rated->waterAmount = c.water;
        rated->compostAmount = c.compost;
        // What is carried does not matter for these scores, so a plain waypoint serves as the
        // cargo.
        rated->collectible = c.carrying ? seed : nullptr;
        if (c.spedUp) rated->SpeedUp(5);
        for (int job : c.queue)
            rated->QueueJob(job, nullptr);
        EXPECT_FLOAT_EQ(rated->RateJob(c.job), c.score) << c.bugClass << " job " << c.job;
        world->DespawnBody(rated);
    }

    // a bee whose last job is 15 scores at most -8 - n for another one
    ceBug* busy = Bug("Busy");
    busy->bugState = ceBug::kIdle;
    busy->SpeedUp(5);
    busy->QueueJob(15, nullptr);
    // With one job queued, n is 1 and the limit is -9. A further 15 is thereby pushed towards
    // other bees.
    EXPECT_LE(busy->RateJob(15), -8 - 1);
}

TEST_F(BugTest, PopJobTakesTheFrontAndAnEmptyQueueChangesNothing)
{
    ceBug* bee = Bug("Bee");
    cBody* item = world->SpawnEntity("Item", "WAYPOINT");
    bee->bugState = ceBug::kIdle;
    // An empty queue is reported by the result, and the caller decides what comes next.
    // NextJobOrGoHome below is such a case: with nothing to pop it sends the bee home.
    EXPECT_FALSE(bee->PopJob());
    EXPECT_EQ(bee->bugState, ceBug::kIdle);
    bee->QueueJob(9, nullptr);
    // The pushed item overtakes the 9 queued before it. It takes a target and no job number,
    // because what it puts in front is a seed fetch, as the popped state shows.
    bee->PushFrontJob(item);
    EXPECT_TRUE(bee->PopJob());
    EXPECT_EQ(bee->bugState, ceBug::kFetchSeed);
    EXPECT_EQ(bee->commandTarget, item);
    bee->NextJobOrGoHome();
    EXPECT_EQ(bee->bugState, ceBug::kFetchWater);
    // The target is replaced even by null. If the old one stayed, the bee would fetch water from
    // the item of its last job.
    EXPECT_EQ(bee->commandTarget, nullptr);
    bee->NextJobOrGoHome();
    EXPECT_EQ(bee->bugState, ceBug::kReturnHome);
}

TEST_F(BugTest, CancellingJobsForATargetRemovesAdjacentEntriesAndReleasesPlannedSpots)
{
    ceBug* bee = Bug("Bee");
    ceFlower* rose = Spawn<ceFlower>("Rose", "FLOWER");
    ceFlower* tulip = Spawn<ceFlower>("Tulip", "FLOWER");
    cBody* item = world->SpawnEntity("Item", "WAYPOINT");
    bee->QueueJob(6, item);
    bee->QueueJob(10, rose);
    bee->QueueJob(12, rose);
    bee->QueueJob(8, tulip);
    // The two rose entries lie next to each other: a loop that stepped on after removing one would
    // skip the second. Left are the 6 for the item and the 8 for the tulip, in their old order.
    bee->CancelJobsFor(rose, false);
    ASSERT_EQ(bee->GetJobCount(), 2);
    EXPECT_EQ(bee->GetJob(1).target, tulip);

    // with release, a planned spot queued for goes back to empty
    tulip->state = ceFlower::Planned;
    tulip->workerBee = bee;
    // The timers are set to something other than 0 so that the release can be seen to clear them
    // along with the state and the bee.
    tulip->waterTimer = tulip->waterTimerMax = 30;
    bee->CancelJobsFor(tulip, true);
    EXPECT_EQ(bee->GetJobCount(), 1);
    EXPECT_EQ(tulip->GetState(), ceFlower::Empty);
    EXPECT_EQ(tulip->workerBee, nullptr);
    EXPECT_FLOAT_EQ(tulip->waterTimer, 0);
    EXPECT_FLOAT_EQ(tulip->waterTimerMax, 0);

    // the current job's target: the bee moves on
    bee->bugState = ceBug::kWater;
    bee->commandTarget = rose;
    // The rose is the target of the running job and no longer in the queue. The bee must drop it
    // at once, so it takes the waiting 6, a seed fetch, and the queue is empty.
    bee->CancelJobsFor(rose, false);
    EXPECT_EQ(bee->bugState, ceBug::kFetchSeed);
    EXPECT_EQ(bee->GetJobCount(), 0);
}

TEST_F(BugTest, CancelPlantJobsDropsEveryPlantingAndTheSeedFetchBeforeIt)
{
    ceBug* bee = Bug("Bee");
    ceFlower* a = Spawn<ceFlower>("A", "FLOWER");
    ceFlower* b = Spawn<ceFlower>("B", "FLOWER");
    cBody* seedsA = world->SpawnEntity("SeedsA", "WAYPOINT");
    cBody* seedsB = world->SpawnEntity("SeedsB", "WAYPOINT");
    a->state = ceFlower::Planned;
    b->state = ceFlower::Planned;
    bee->QueueJob(8, a);
    bee->QueueJob(6, seedsB);
    bee->QueueJob(8, b);
    bee->QueueJob(9, nullptr);
    // The queue is 8 a, 6 seedsB, 8 b, 9. The planting of a goes by itself, the planting of b
    // takes the fetch before it along, and the water fetch survives. Without the second part the
    // bee would fetch a seed that it has no spot for.
    bee->CancelPlantJobs();
    ASSERT_EQ(bee->GetJobCount(), 1);
    EXPECT_EQ(bee->GetJob(0).job, 9);
    EXPECT_EQ(a->GetState(), ceFlower::Empty);
    EXPECT_EQ(b->GetState(), ceFlower::Empty);

    ceBug* fetching = Bug("Fetching");
    a->state = ceFlower::Planned;
    fetching->bugState = ceBug::kFetchSeed;
    fetching->commandTarget = seedsA;
    fetching->QueueJob(6, seedsA);
    fetching->QueueJob(8, a);
    fetching->CancelPlantJobs();
    EXPECT_EQ(fetching->GetJobCount(), 0);
    // The queue is cleaned but the running fetch is left as it is, even though it serves a
    // planting that is gone. Whoever calls this during a fetch has to move the bee on.
    EXPECT_EQ(fetching->bugState, ceBug::kFetchSeed);
}

TEST_F(BugTest, SpeedUpKeepsTheLongerTimeAndSlowDownHintsOnlyOnce)
{
    ceBug* bee = Bug("Bee");
    // Round originals are set by hand so that the factors are easy to read off: 4 and 2.5 for the
    // speed-up, 0.5 and 0.75 for the slowdown.
    bee->originalAcceleration = 100;
    bee->originalDirectionFactor = 10;
    bee->SpeedUp(20);
    // A shorter speed-up does not cut a longer one, and the second call does not multiply again:
    // the acceleration is 400, not 1600.
    bee->SpeedUp(10);
    EXPECT_FLOAT_EQ(bee->speedUpTimer, 20);
    EXPECT_FLOAT_EQ(bee->acceleration, 400);
    EXPECT_FLOAT_EQ(bee->directionFactor, 25);
    EXPECT_TRUE(bee->IsSpedUp());

    cGameInterface* hud = world->GetHud();
    ASSERT_NE(hud, nullptr);
    int before = hud->hintRequests.GetCount();
    bee->shotPending = true;
    // The slowdown ends the speed-up and starts from the originals, 100 * 0.5 = 50 and 10 * 0.75 =
    // 7.5. Starting from the sped-up 400 would leave the bee at 200, faster than normal.
    bee->SlowDown();
    EXPECT_FALSE(bee->shotPending);
    EXPECT_FLOAT_EQ(bee->speedUpTimer, 0);
    EXPECT_FLOAT_EQ(bee->slowDownTimer, 20);
    EXPECT_FLOAT_EQ(bee->acceleration, 50);
    EXPECT_FLOAT_EQ(bee->directionFactor, 7.5f);
    ASSERT_EQ(hud->hintRequests.GetCount(), before + 1);
    EXPECT_EQ(hud->hintRequests[before]->kind, 3);
    EXPECT_STREQ(hud->hintRequests[before]->textId.CStr(), "HINT_BOX_WEED");
    // A bug hit while it is still slowed gets its full 20 back, but no second hint is requested.
    bee->slowDownTimer = 7;
    bee->SlowDown();
    EXPECT_FLOAT_EQ(bee->slowDownTimer, 20);
    EXPECT_EQ(hud->hintRequests.GetCount(), before + 1);
}

// ---- animated props --------------------------------------------------------------------------------------

TEST_F(BugTest, AnimatedPropsLoadTheirAnimationWithTheModelAndPlayAtSpeedOne)
{
    ceAnimated* prop = Spawn<ceAnimated>("Mill", "ANIMATED");
    cAnimatedObject* holder = prop->GetModelObject();
    prop->SetStringProperty("Animation", "bugs/bee_fly");
    EXPECT_EQ(holder->GetNodeCount(), 0); // no model yet: nothing loads
    prop->SetProperty("MinPlaySpeed", 2);
    prop->SetProperty("MaxPlaySpeed", 3);
    // The animation's name was kept while there was no model; setting the model loads it into slot
    // 0 and starts it. The two properties may therefore come in either order.
    prop->SetStringProperty("Model", "bugs/bee");
    cBone* root = holder->FindNode("Root");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(root->HasTrack(0));
    EXPECT_EQ(root->GetTrack(0)->GetKeyCount(), 2);
    EXPECT_EQ(root->GetCurrentAnimation(), 0);
    EXPECT_FLOAT_EQ(prop->GetProperty("MaxPlaySpeed"), 3);
    Frames(1, 0.5f);
    // After half a second the animation stands at 0.5. The play speeds of 2 to 3 are stored and
    // read back, but would have put it at 1.0 or more if they were applied.
    EXPECT_NEAR(root->GetAnimationTime(), 0.5f, 1e-4);

    // an empty or "0" animation keeps what plays; a "0" model empties the prop
    prop->SetStringProperty("Animation", "0");
    prop->SetStringProperty("Animation", "");
    EXPECT_EQ(holder->FindNode("Root")->GetTrack(0)->GetKeyCount(), 2);
    prop->SetStringProperty("Model", "0");
    // Nodes go with the model, so pointers such as root above must not be used after this.
    EXPECT_EQ(holder->GetNodeCount(), 0);
}

TEST_F(BugTest, AWalkersShadowMarkerAndTrailsAreSetBackByItsNextStepWhateverMovedThem)
{
    ceBug* bug = Bug("Crawler", "caterpillar");
    Frames(1);
    cSprite* shadow = bug->GetShadow();
    cSprite* marker = bug->GetTargetGizmo();
    // Reads the place from the local matrix, where elements 12 to 14 hold the translation. This is
    // what drawing uses, so it shows whether the matrix itself was put back.
    auto place = [](cSprite* sprite)
    {
        const float* m = sprite->GetLocalMatrix().m;
        return cVector3(m[12], m[13], m[14]);
    };
    EXPECT_EQ(place(shadow).z, -1.0f);
    EXPECT_EQ(place(marker).z, -1.5f); // half the radius of 3 below it
    EXPECT_EQ(shadow->GetColor(), 0xC0000000u);

    // others move and recolour them, and light the trails: the next step puts back what a walker shows
    shadow->SetPosition(1, 2, 3);
    shadow->SetColor(0x11223344u);
    marker->SetPosition(0, 0, 0.0f);
    marker->SetPosition(-0.0f, 0, -1.5f); // a zero of the other sign is another place
    bug->GetGravitySparkEmitterA().SetRate(30);
    bug->GetSmokeEmitter().SetRate(30);
    // The state's time is 0 here, so setting things back belongs to the part of the step that runs
    // even in a frame without time.
    bug->Update(0.01f, 0);
    EXPECT_EQ(place(shadow).x, 0.0f);
    EXPECT_EQ(place(shadow).y, 0.0f);
    EXPECT_EQ(place(shadow).z, -1.0f);
    EXPECT_EQ(shadow->GetColor(), 0xC0000000u);
    // -0.0f == 0.0f is true, so an ordinary comparison would miss a marker left at the negative
    // zero; the sign bit tells them apart.
    EXPECT_FALSE(std::signbit(place(marker).x));
    EXPECT_EQ(bug->GetGravitySparkEmitterA().GetRate(), 0);
    EXPECT_EQ(bug->GetSmokeEmitter().GetRate(), 0);

    // a slowed bug smokes until its timer runs out
    bug->slowDownTimer = 0.015f;
    // The 0.015 outlasts this frame but not the next one, which gives one step with smoke and one
    // in which the timer ends.
    Frames(1);
    EXPECT_GT(bug->GetSmokeEmitter().GetRate(), 0);
    Frames(1);
    // Compared exactly: the timer stops at 0 and does not run below it.
    EXPECT_EQ(bug->slowDownTimer, 0);
    EXPECT_EQ(bug->GetSmokeEmitter().GetRate(), 0);
}

TEST_F(BugTest, EachOfTheFiveEmittersRunsInItsStepWhileTheOthersStayQuiet)
{
    ceBug* bug = Bug("Bee");
    Frames(1);
    using Getter = cpeSimplePointEmitter& (ceBug::*)();
    // Member function pointers let the same steps run on each of the five emitters, and a
    // comparison with the lit one tells which accumulator should have moved.
    const Getter emitters[] = {&ceBug::GetSparkEmitter, &ceBug::GetCompostEmitter, &ceBug::GetSmokeEmitter,
                               &ceBug::GetGravitySparkEmitterA, &ceBug::GetGravitySparkEmitterB};
    for (Getter lit : emitters)
    {
        for (Getter e : emitters)
        {
            (bug->*e)().SetRate(0);
            // A fraction left from the round before would falsify the sums below. The last step of
            // each round brings the lit emitter back to 0, so this holds on entry.
            ASSERT_EQ((bug->*e)().GetAccumulator(), 0);
        }
        (bug->*lit)().SetRate(150); // 1.5 particles in a step of 0.01 s: one out, half a one left
        bug->Update(0.01f, 0.01f);
        for (Getter e : emitters)
            EXPECT_FLOAT_EQ((bug->*e)().GetAccumulator(), e == lit ? 0.5f : 0.0f);
        // the half left emits nothing at rate 0, and stays
        (bug->*lit)().SetRate(0);
        // With time but no rate nothing is added, and the stored half is not thrown away either; a
        // bug whose trail is switched off and on goes on from where it was.
        bug->Update(0.01f, 0.01f);
        EXPECT_FLOAT_EQ((bug->*lit)().GetAccumulator(), 0.5f);
        (bug->*lit)().SetRate(50); // to one whole: emitted, the fraction is back at 0
        bug->Update(0.01f, 0.01f);
        // The half that was left plus 50 * 0.01 makes 1.0. Reaching a whole one is enough to emit,
        // and exactly that one is taken off.
        EXPECT_FLOAT_EQ((bug->*lit)().GetAccumulator(), 0.0f);
    }
}
