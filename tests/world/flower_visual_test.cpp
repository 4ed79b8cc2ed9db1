// What a flower spot shows: the rings of the empty spot, the drop with its fill and warning beeps, the hurt
// colour, the bonus marker and the instant bloom's flash, and models left alone in a menu level.
#include "FlowerFixture.h"

#include "core/cSoundChannel.h"
#include "core/cSoundManager.h"
#include "render/cTexture.h"
#include "scene/cSprite.h"

#include <cmath>
#include <cstdint>

class FlowerVisualTest : public FlowerTest
{
protected:
    void SetUp() override
    {
        FlowerTest::SetUp();
        if (HasFailure()) return;
        // the beep is the one sound there is: each one keeps an effect channel busy, as nothing mixes here
        std::filesystem::create_directories(folder->Path() / "Data/Audio/sfx");
        std::filesystem::copy_file(std::string(OSTRA_BUILD_DIR) + "/Data/Audio/sfx/item_flower_warning.ogg",
                                   folder->Path() / "Data/Audio/sfx/item_flower_warning.ogg");
        // a one-texel marker for the bonus spot of kind 3
        std::filesystem::create_directories(folder->Path() / "Data/Textures/gui/gizmos");
        std::ofstream texture(folder->Path() / "Data/Textures/gui/gizmos/instant_04.vtx", std::ios::binary);
        const int32_t header[4] = {1, 1, 1, 1};
        const uint32_t texel = 0xFFFFFFFFu;
        texture.write(reinterpret_cast<const char*>(header), sizeof header);
        texture.write(reinterpret_cast<const char*>(&texel), sizeof texel);
    }

    // beeps over the given time in frames of 0.01 s
    int Beeps(ceFlower* spot, float seconds)
    {
        cSoundManager* sounds = GetSoundManager();
        int beeps = 0;
        for (int i = 0, n = int(seconds * 100 + 0.5f); i < n; i++)
        {
            cSoundChannel* free = sounds->GetFreeChannel();
            spot->Update(0.01f, 0.01f);
            beeps += sounds->GetFreeChannel() != free;
        }
        return beeps;
    }

    static cModel* ModelMesh(ceFlower* spot, int state) { return Mesh(spot->models[state - 1]); }
    // the colour a state model's mesh fades to, or has once its fade is over
    static uint32_t Heading(ceFlower* spot, int state)
    {
        cModel* mesh = ModelMesh(spot, state);
        if (!mesh) return 0;
        return mesh->GetFadeDuration() != 0 ? mesh->GetFadeTarget() : mesh->GetColor();
    }

    // the shown height of a sprite's quad, from its built corners
    static float QuadHeight(cSprite* sprite)
    {
        const VertexDiffuseTex1* v = reinterpret_cast<const VertexDiffuseTex1*>(sprite->GetVertexData());
        return v[0].y - v[2].y;
    }
    static float QuadWidth(cSprite* sprite)
    {
        const VertexDiffuseTex1* v = reinterpret_cast<const VertexDiffuseTex1*>(sprite->GetVertexData());
        return v[1].x - v[0].x;
    }
};

TEST_F(FlowerVisualTest, AnEmptySpotShowsOneRingOpeningOutOrTwoClosingIn)
{
    Run(flower, 1.25f); // the rings fade in over a second
    EXPECT_EQ(flower->hideTimers[0], 1);
    float p = flower->age - std::floor(flower->age);
    EXPECT_TRUE(flower->rings[0]->IsVisible());
    EXPECT_FALSE(flower->rings[1]->IsVisible());
    EXPECT_NEAR(flower->rings[0]->GetWidth(), 5 * p, 1e-4f);
    EXPECT_EQ(flower->rings[0]->GetColor() >> 24, uint32_t(int(255 * (1 - p))));
    flower->UpdateTransform(cMatrix4(), false); // the pass before drawing lays the shown ring out
    ASSERT_NE(flower->rings[0]->GetVertexData(), nullptr);
    EXPECT_NEAR(QuadWidth(flower->rings[0]), 5 * p, 1e-4f);

    flower->detectorB->SetHover();
    Run(flower, 0.125f);
    p = flower->age - std::floor(flower->age);
    float q = flower->age + 0.5f - std::floor(flower->age + 0.5f);
    EXPECT_TRUE(flower->rings[1]->IsVisible());
    EXPECT_NEAR(flower->rings[0]->GetWidth(), 10 * (1 - p), 1e-4f);
    EXPECT_NEAR(flower->rings[1]->GetWidth(), 10 * (1 - q), 1e-4f); // half a second behind
    EXPECT_EQ(flower->rings[1]->GetColor() >> 24, uint32_t(int(255 * q)));
}

TEST_F(FlowerVisualTest, TheDropEmptiesWithTheDeadlineAndBeepsFasterAtItsEnd)
{
    Plant(flower);
    flower->compostLeft = 0;
    flower->waterMidTimer = 0;
    flower->Update(0.01f, 0.01f); // the deadline's start: fading in, full
    EXPECT_TRUE(flower->dropSprite->IsVisible());
    EXPECT_EQ(flower->dropSprite->GetColor() >> 24, uint32_t(int(192 * 2 * 0.01f)));
    EXPECT_NEAR(QuadHeight(flower->fillSprite), 5 * (19.99f / 20), 1e-3f);
    EXPECT_FALSE(flower->warningSprite->IsVisible()); // 20 s left: no warning yet
    Run(flower, 0.5f);
    EXPECT_EQ(flower->dropSprite->GetColor() >> 24, 192u);
    EXPECT_EQ(flower->fillSprite->GetColor() >> 24, 112u);

    struct Case
    {
        float left;
        int beeps; // in the second that follows
    };
    for (const Case& c : {Case{20, 0}, Case{10.005f, 1}, Case{2.505f, 5}})
    {
        flower->waterTimer = c.left;
        EXPECT_EQ(Beeps(flower, 1), c.beeps) << c.left;
        EXPECT_EQ(flower->warningSprite->IsVisible(), c.left < 15) << c.left;
        EXPECT_NEAR(QuadHeight(flower->fillSprite), 5 * flower->waterTimer / 20, 1e-3f) << c.left;
    }
    flower->waterTimer = 0.25f;
    flower->Update(0.01f, 0.01f);
    EXPECT_EQ(flower->dropSprite->GetColor() >> 24, uint32_t(int(192 * 2 * 0.24f))); // fading out at the end
}

TEST_F(FlowerVisualTest, ABittenPlantTurnsRedAndFadesBackHalfASecondAfterTheBiting)
{
    Plant(flower);
    flower->compostLeft = 0;
    flower->Update(0.01f, 0.01f);
    cModel* mesh = ModelMesh(flower, ceFlower::Growing);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(Heading(flower, ceFlower::Growing), 0xFF808080u);
    EXPECT_FALSE(flower->models[ceFlower::Growing - 1]->IsFrozen());
    for (int i = 0; i < 10; i++)
    {
        flower->Hurt(); // a pest eats every frame
        flower->Update(0.01f, 0.1f);
    }
    EXPECT_EQ(mesh->GetColor(), 0xFFFF4040u); // red for good while the biting goes on
    Run(flower, 0.375f);
    EXPECT_EQ(Heading(flower, ceFlower::Growing), 0xFFFF4040u);
    Run(flower, 0.125f);
    EXPECT_EQ(flower->hurtTimer, 0);
    EXPECT_EQ(Heading(flower, ceFlower::Growing), 0xFF808080u);
    EXPECT_FLOAT_EQ(mesh->GetFadeDuration(), 0.5f);

    flower->Hurt();
    flower->detectorA->SetHover();
    flower->Update(0.01f, 0.01f);
    EXPECT_EQ(Heading(flower, ceFlower::Growing), 0xFFFF4040u);
    EXPECT_LE(mesh->GetFadeDuration(), 0.1f); // quicker under the mouse
}

TEST_F(FlowerVisualTest, ABonusSpotDropsInBlinksAndRisesAwayAfterItsInstantBloom)
{
    Kind("flower_04", "sp \"Model\" \"flowers/plant\"\r\nsp \"Nectars\" 2\r\nsp \"NectarMidTime\" 9\r\n"
                      "sp \"Bloomings\" 1\r\n");
    flower->ShowBonusSpot(3, true);
    EXPECT_EQ(flower->instantIndex, 3);
    cTexture* marker = flower->bonusGizmo->GetSlotTexture(0, 0);
    ASSERT_NE(marker, nullptr);
    EXPECT_STREQ(marker->GetName().CStr(), "gui/gizmos/instant_04");
    EXPECT_EQ(Children<cBody>("TEXTHOLDER").size(), 1u);
    Run(flower, 0.5f);
    EXPECT_TRUE(flower->bonusGizmo->IsVisible());
    EXPECT_NEAR(flower->bonusGizmo->GetWidth(), 20 - 15 * 0.5f, 1e-4f);
    EXPECT_EQ(flower->bonusGizmo->GetColor(), 0x60FFFFFFu); // 192 × 0.5
    Run(flower, 0.5f);
    EXPECT_EQ(flower->bonusGizmo->GetWidth(), 5);
    uint32_t alpha = flower->bonusGizmo->GetColor() >> 24;
    EXPECT_TRUE(alpha == 0xC0 || alpha == 0xE0);

    flower->SetFlowerIndex(3, false);
    flower->InstantBloom();
    ASSERT_EQ(flower->GetState(), ceFlower::Blooming);
    Run(flower, 0.25f);
    EXPECT_NEAR(flower->bonusGizmo->GetWidth(), 20 - 15 * 0.75f, 1e-4f); // growing while it rises
    EXPECT_EQ(flower->bonusGizmo->GetColor() >> 24, uint32_t(int(255 * 0.75f)));
    EXPECT_EQ(Heading(flower, ceFlower::Blooming), 0xFFFFFF60u);
    Run(flower, 1);
    EXPECT_FALSE(flower->bonusGizmo->IsVisible());
    EXPECT_EQ(Heading(flower, ceFlower::Blooming), 0xFF808080u);
}

TEST_F(FlowerVisualTest, AMenuLevelLeavesTheModelsAlone)
{
    level->SetStringProperty("Type", "menu");
    ASSERT_TRUE(game->IsMenuLevel());
    Plant(flower);
    Run(flower, 1);
    EXPECT_EQ(Heading(flower, ceFlower::Growing), 0x0E808080u);
    EXPECT_TRUE(flower->models[ceFlower::Growing - 1]->IsFrozen()); // as its kind's load left it
}
