// Where the world tells the camera to go for each view, on a wide and on a narrow screen.
#include "WorldFixture.h"

#include "world/ceCamera.h"

namespace
{
struct Placement
{
    int view;
    float mouseX; // GUI units; y is the screen's middle
    cVector3 look;
    cVector3 target;
    float wobble;
};

void ExpectNear(const cVector3& got, const cVector3& want, const char* what, int view)
{
    EXPECT_NEAR(got.x, want.x, 1e-4) << what << " of view " << view;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what << " of view " << view;
    EXPECT_NEAR(got.z, want.z, 1e-4) << what << " of view " << view;
}
} // namespace

class CameraTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        Load();
        camera = world->GetCamera();
        ASSERT_NE(camera, nullptr);
    }

    void Check(const Placement& p)
    {
        world->cameraView = p.view;
        world->mousePosition = cVector3(p.mouseX, 600, 0);
        world->PlaceCamera(false);
        EXPECT_EQ(camera->cameraMode, 4);
        ExpectNear(camera->lookTarget, p.look, "look target", p.view);
        ExpectNear(camera->cameraTarget, p.target, "target position", p.view);
        EXPECT_FLOAT_EQ(camera->wobbleAmplitude, p.wobble) << p.view;
        EXPECT_FLOAT_EQ(camera->wobbleRate, 0.075f);
        EXPECT_FLOAT_EQ(camera->wobbleMinInterval, 5);
        EXPECT_FLOAT_EQ(camera->wobbleMaxInterval, 10);
    }

    ceCamera* camera = nullptr;
};

const Placement kFixedViews[] = {
    {1, 0, {30, -20, -10}, {-10, 10, -55}, 10}, {2, 0, {10, -60, -10}, {-10, -20, -40}, 10},
    {3, 0, {20, 20, -25}, {0, 40, -42}, 6},     {4, 0, {-30, -65, 0}, {-30, -35, -30}, 10},
    {5, 0, {-45, -25, 16}, {-40, -5, -28}, 8},
};

TEST_F(CameraTest, OnAWideScreenEachViewHasItsPlace)
{
    StartLevel(true);
    for (const Placement& p : kFixedViews)
        Check(p);
    // in play: the mouse at the centre, then at the left edge (x 140 to the right, leaned by 0.3)
    Check({0, 960, {-10, 2, -10}, {-42, 38, -56}, 0});
    Check({0, 0, {-10 + 0.23f * 42, 2, -10}, {-42 + 0.03f * 42, 38, -56}, 0});
    // the right edge leans harder: x -140 is below -30
    Check({0, 1920, {-10 + 0.23f * 1.4f * -140, 2, -10}, {-42 + 0.03f * 1.4f * -140, 38, -56}, 0});
}

TEST_F(CameraTest, MenusAndTheScriptedShopFollowTheMouseGently)
{
    StartLevel(false); // not started: only these two still place the camera
    world->menuMode = true;
    Check({0, 960, {0, -10, -5}, {-35, 55, -70}, 15});
    world->menuMode = false;
    world->GetHud()->SetMode(7);
    Check({0, 0, {0.05f * 140, -10, -5}, {0.01f * 140 - 35, 55, -70}, 15});
    Check({3, 0, {20, 20, -25}, {0, 40, -42}, 6});
}

TEST_F(CameraTest, BeforeTheStartOnlyTheModeIsSetAndEditingStopsTheCamera)
{
    world->cameraView = 3;
    camera->cameraMode = 2;
    world->PlaceCamera(true); // without a level nothing happens
    EXPECT_EQ(camera->cameraMode, 2);

    StartLevel(false);
    camera->lookTarget = cVector3(1, 2, 3);
    world->PlaceCamera(false);
    EXPECT_EQ(camera->cameraMode, 4);
    EXPECT_FLOAT_EQ(camera->lookTarget.x, 1);
    world->PlaceCamera(true); // a new camera is placed at once
    EXPECT_FLOAT_EQ(camera->lookTarget.x, 20);

    // leaving view 3 for play stops the wobble
    static_cast<cLevel*>(game->GetLevel())->SetStarted(true);
    camera->wobbleOffset = cVector3(1, 1, 1);
    world->cameraView = 0;
    world->PlaceCamera(false);
    EXPECT_FLOAT_EQ(camera->wobbleAmplitude, 0);
    EXPECT_TRUE(camera->wobbleOffset.IsZero());

    world->editMode = true;
    for (int view = 0; view <= 5; view++)
    {
        world->cameraView = view;
        world->Update(0.01f, 0.01f);
        EXPECT_EQ(camera->cameraMode, 0) << view;
    }
}

class NarrowCameraTest : public CameraTest
{
protected:
    int ScreenWidth() const override { return 1024; } // a virtual width of 1600
    int ScreenHeight() const override { return 768; }
};

TEST_F(NarrowCameraTest, OnANarrowScreenThePlayViewMovesOver)
{
    StartLevel(true);
    for (const Placement& p : kFixedViews)
        Check(p);
    const float f = (1600.0f / 1920.0f - 1) * 5; // -0.8333333, not halved
    Check({0, 800, {4 * f - 10, 2 - 12 * f, -10}, {8 * f - 42, 38 - 8 * f, -56}, 0});
    // the mouse at the top edge: y = 100, above the middle, taken whole
    world->cameraView = 0;
    world->mousePosition = cVector3(800, 0, 0);
    world->PlaceCamera(false);
    ExpectNear(camera->lookTarget, cVector3(4 * f - 10 - 0.3f * -100, 2 - 12 * f + 0.25f * -100, -10), "look",
               0);
    ExpectNear(camera->cameraTarget, cVector3(8 * f - 42 + 0.2f * -100, 38 - 8 * f + 25, 20 - 56), "target",
               0);
}
