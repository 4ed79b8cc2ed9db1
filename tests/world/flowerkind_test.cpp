// Flower kinds as their definition scripts make them: the script of the kind's number, the state models with
// a shooting animation for the shooting kinds only, the weed growing at once, and the job that loads a kind
// on the job thread.
#include "FlowerFixture.h"

#include "core/cJob.h"
#include "core/cJobHandler.h"
#include "scene/cAnimatedObject.h"

#include <chrono>
#include <thread>

class FlowerKindTest : public FlowerTest
{
protected:
    void SetUp() override
    {
        FlowerTest::SetUp();
        if (HasFailure()) return;
        std::filesystem::create_directories(folder->Path() / "Data/Models/flowers");
        for (int n = 1; n <= 5; n++)
        {
            std::string name = "Data/Models/flowers/k_0" + std::to_string(n);
            std::ofstream(folder->Path() / (name + ".v3dt"), std::ios::binary)
                << "*ROOT Root\r\n*PARENT Scene_Root\r\n*BONE tip\r\n*PARENT Root\r\n*NEUTRALPOS 0 0 1\r\n";
            std::ofstream(folder->Path() / (name + ".vant"), std::ios::binary)
                << "*ROOT Root\r\n*LOCALPOS 0 0 0 0\r\n*LOCALPOS 15 0 0 0\r\n";
        }
        std::ofstream(folder->Path() / "Data/Models/flowers/k_03_shoot.vant", std::ios::binary)
            << "*ROOT Root\r\n*LOCALPOS 0 0 0 0\r\n*LOCALPOS 15 0 0 1\r\n";
        for (const char* script : {"flower_04", "flower_06", "flower_07", "flower_08"})
            Kind(script, "sp \"Model\" \"flowers/k\"\r\nsp \"ScaleFactor\" 1\r\nsp \"GrowTime\" 4\r\n");
    }

    bool Shoots() // the blooming model has the shooting animation in slot 1
    {
        cAnimatedObject* blooming = flower->models[ceFlower::Blooming - 1];
        cBone* root = blooming ? blooming->FindNode("Root") : nullptr;
        return root && root->HasTrack(1) && root->GetTrack(1)->GetKeyCount() > 0;
    }
};

TEST_F(FlowerKindTest, OnlyTheShootingKindsLoadAShootingAnimation)
{
    struct
    {
        int kind;
        bool shoots;
    } cases[] = {{3, false}, {5, false}, {6, true}, {7, true}};
    for (const auto& c : cases)
    {
        flower->SetFlowerIndex(c.kind, false);
        EXPECT_EQ(flower->GetFlowerIndex(), c.kind);
        EXPECT_TRUE(flower->IsReady());
        EXPECT_FLOAT_EQ(flower->GetProperty("GrowTime"), 4) << c.kind; // its own script ran
        ASSERT_NE(flower->models[1]->FindNode("Root"), nullptr) << c.kind;
        EXPECT_EQ(Shoots(), c.shoots) << c.kind;
    }

    // a kind outside 0 to 8 is refused: the spot keeps the kind it has
    for (int kind : {9, -1})
    {
        flower->SetFlowerIndex(kind, false);
        EXPECT_EQ(flower->GetFlowerIndex(), 7);
        EXPECT_TRUE(flower->IsReady());
    }
}

TEST_F(FlowerKindTest, AKindPostedToTheJobThreadArrivesAsItsJobAndTheWeedGrowsFromScriptNine)
{
    // the job's text reaches the flower as job 0 with the kind as argument 0
    cJob job(flower, ceFlower::kJobSetFlowerIndex, "SetFlowerIndex 5");
    ASSERT_EQ(job.GetArgumentCount(), 1);
    EXPECT_FLOAT_EQ(job.GetArgument(0)->GetFloat(), 5);
    flower->DoJob(&job);
    EXPECT_EQ(flower->GetFlowerIndex(), 5);

    flower->SetFlowerIndex(ceFlower::kWeed, true);
    for (int i = 0; i < 500 && game->GetJobHandler()->GetJobCount() > 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(flower->IsReady());
    EXPECT_FALSE(flower->IsFrozen());
    EXPECT_EQ(flower->GetFlowerIndex(), ceFlower::kWeed);
    EXPECT_EQ(flower->GetState(), ceFlower::Growing);
    EXPECT_FLOAT_EQ(flower->waterTimer, 12);
    EXPECT_FLOAT_EQ(flower->growTimer, 7);
    EXPECT_EQ(flower->wateringsLeft, 1);
}
