// The camera on its own: timed moves and looks by the physics step, stopping them, the follow mode's easing,
// the idle wobble, the angles it reads from where it looks, and the orbit and chase modes.
#include "tests/support/InterpreterFixture.h"

#include "world/ceCamera.h"

#include <cmath>

namespace
{
const float kStep = 0.01f;
const float kPi = 3.14159265358979f;

void ExpectNear(const cVector3& got, const cVector3& want, float tolerance, const char* what)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}
} // namespace

class CameraMotionTest : public InterpreterFixture
{
protected:
    void SetUp() override
    {
        InterpreterFixture::SetUp();
        camera = NEW ceCamera();
        camera->SetName("Camera");
    }
    void TearDown() override
    {
        delete camera;
        InterpreterFixture::TearDown();
    }
    void Steps(int count)
    {
        // dt only in the first step of a frame, as the world runs them
        for (int i = 0; i < count; i++)
            camera->Update(kStep, i == 0 ? 0.02f : 0.0f);
    }

    ceCamera* camera = nullptr;
};

TEST_F(CameraMotionTest, StartsAboveTheOriginStillAndUnseen)
{
    ExpectNear(camera->GetPosition(), cVector3(0, 0, -25), 0, "position");
    ExpectNear(camera->cameraTarget, cVector3(0, 0, -25), 0, "target");
    EXPECT_EQ(camera->cameraMode, ceCamera::kStill);
    EXPECT_FALSE(camera->IsVisible());
    EXPECT_FALSE(camera->Collides());
    EXPECT_FLOAT_EQ(camera->GetMass(), 1);
    EXPECT_FLOAT_EQ(camera->followGain, 1);
    Steps(50); // still: nothing moves it
    ExpectNear(camera->GetPosition(), cVector3(0, 0, -25), 0, "position after steps");
}

TEST_F(CameraMotionTest, TimedMovesAndLooksRunByTheStepAndEndOnTheirPoints)
{
    // no time, no transition
    camera->MoveToOverTime(cVector3(50, 0, 0), 0);
    camera->LookAtOverTime(cVector3(0, 50, 0), 0);
    Steps(3);
    ExpectNear(camera->cameraTarget, cVector3(0, 0, -25), 0, "target after a move of 0 s");
    ExpectNear(camera->lookTarget, cVector3(), 0, "look target after a look of 0 s");

    camera->MoveToOverTime(cVector3(10, 0, -25), 2);
    camera->LookAtOverTime(cVector3(0, 20, 0), 1);
    Steps(50);
    EXPECT_NEAR(camera->cameraTarget.x, 2.5f, 1e-4);
    EXPECT_NEAR(camera->lookTarget.y, 10, 1e-4);
    Steps(50); // the look ends with its 100th step
    EXPECT_FLOAT_EQ(camera->lookTarget.y, 20);
    EXPECT_EQ(camera->lookDuration, 0);
    EXPECT_EQ(camera->lookElapsed, 0);
    Steps(99);
    EXPECT_NE(camera->moveDuration, 0);
    EXPECT_NEAR(camera->cameraTarget.x, 9.95f, 1e-4);
    Steps(1); // the 200th
    EXPECT_EQ(camera->cameraTarget.x, 10);
    EXPECT_EQ(camera->moveDuration, 0);
    EXPECT_EQ(camera->moveElapsed, 0);

    // a new move replaces a running one and starts from the target where it stands
    camera->MoveToOverTime(cVector3(20, 0, -25), 1);
    Steps(50);
    camera->MoveToOverTime(cVector3(15, 0, -25), 1);
    ExpectNear(camera->moveFrom, cVector3(15, 0, -25), 1e-4, "from");
    Steps(50);
    EXPECT_NEAR(camera->cameraTarget.x, 15, 1e-4);
}

TEST_F(CameraMotionTest, StopTransitionsPutsTheTargetsAtTheEndsAtOnce)
{
    camera->MoveToOverTime(cVector3(10, 0, -25), 2);
    camera->LookAtOverTime(cVector3(0, 20, 0), 2);
    Steps(10);
    camera->StopTransitions();
    ExpectNear(camera->cameraTarget, cVector3(10, 0, -25), 0, "target");
    ExpectNear(camera->lookTarget, cVector3(0, 20, 0), 0, "look target");
    EXPECT_EQ(camera->moveDuration, 0);
    EXPECT_EQ(camera->lookElapsed, 0);

    // nothing running: the targets stay where the world put them
    camera->cameraTarget = cVector3(1, 2, 3);
    camera->lookTarget = cVector3(4, 5, 6);
    camera->StopTransitions();
    ExpectNear(camera->cameraTarget, cVector3(1, 2, 3), 0, "target when idle");
    ExpectNear(camera->lookTarget, cVector3(4, 5, 6), 0, "look target when idle");
}

TEST_F(CameraMotionTest, FollowClosesOnePercentAStepAndMovesTheBody)
{
    camera->cameraMode = ceCamera::kFollow;
    camera->SetCameraPosition(cVector3(100, 0, -25), false);
    camera->SetCameraLookTarget(cVector3(0, 0, 100), false);
    ExpectNear(camera->lookPoint, cVector3(), 0, "look point before");
    Steps(100);
    const float closed = 1 - std::pow(0.99f, 100); // about 63 %
    EXPECT_NEAR(camera->GetPosition().x, 100 * closed, 1e-3);
    EXPECT_NEAR(camera->lookPoint.z, 100 * closed, 1e-3);
    EXPECT_FLOAT_EQ(camera->GetLocalMatrix().m[12], camera->GetPosition().x);
    EXPECT_TRUE(camera->GetVelocity().IsZero());

    // taken at once
    camera->SetCameraPosition(cVector3(7, 8, 9), true);
    ExpectNear(camera->GetPosition(), cVector3(7, 8, 9), 0, "placed");
    camera->SetCameraLookTarget(cVector3(1, 1, 1), true);
    ExpectNear(camera->lookPoint, cVector3(1, 1, 1), 0, "look point at once");
}

TEST_F(CameraMotionTest, TheWobbleDrawsTargetsOnlyWithAnIntervalAndStopsAtAmplitudeZero)
{
    camera->cameraMode = ceCamera::kFollow;
    camera->SetCameraLookTarget(cVector3(0, 0, 100), true);
    camera->SetWobble(2, 1, 0.5f, 1);
    Steps(30);
    EXPECT_FALSE(camera->wobbleTarget.IsZero());
    EXPECT_FALSE(camera->wobbleOffset.IsZero());
    for (float c : {camera->wobbleTarget.x, camera->wobbleTarget.y, camera->wobbleTarget.z})
        EXPECT_LE(std::fabs(c), 2);
    EXPECT_GT(camera->wobbleTimer, 0.5f - 0.3f);
    EXPECT_LE(camera->wobbleTimer, 1);

    // a shorter longest interval cuts the running timer
    camera->SetWobble(2, 1, 0.1f, 0.2f);
    EXPECT_LE(camera->wobbleTimer, 0.2f);

    camera->SetWobble(0, 1, 0.5f, 1);
    EXPECT_TRUE(camera->wobbleTarget.IsZero());
    EXPECT_TRUE(camera->wobbleOffset.IsZero());

    // no longest interval: no draws and no easing
    camera->SetWobble(3, 1, 0, 0);
    uint32_t seed = camera->random.seed;
    Steps(200);
    EXPECT_EQ(camera->random.seed, seed);
    EXPECT_TRUE(camera->wobbleOffset.IsZero());
}

TEST_F(CameraMotionTest, TheAnglesFollowWhereTheCameraLooks)
{
    struct
    {
        cVector3 look; // from a camera at the origin
        float pitch, yaw;
        const char* what;
    } cases[] = {
        {cVector3(0, 0, 10), 0, 0, "straight down"},
        {cVector3(0, 10, 0), kPi / 2, 0, "along +y"},
        {cVector3(-10, 0, 0), kPi / 2, kPi / 2, "along -x"},
    };
    for (const auto& c : cases)
    {
        camera->cameraMode = ceCamera::kFollow;
        camera->SetCameraPosition(cVector3(), true);
        camera->SetCameraLookTarget(c.look, true);
        Steps(1);
        EXPECT_NEAR(camera->GetRotation().x, c.pitch, 1e-5) << c.what;
        EXPECT_NEAR(camera->GetRotation().y, c.yaw, 1e-5) << c.what;
        EXPECT_EQ(camera->GetRotation().z, 0) << c.what;
        cVector3 d = c.look;
        d.Normalize();
        ExpectNear(camera->GetViewDirection(), d, 1e-5f, c.what);
        for (int row = 0; row < 3; row++) // the local matrix takes the orientation
            EXPECT_NEAR(camera->GetLocalMatrix().m[4 * row + 2], (&d.x)[row], 1e-5) << c.what;
    }
}

TEST_F(CameraMotionTest, OrbitAndChaseMoveByVelocityAndTheSnapAtOnce)
{
    // pitch pi/2, yaw 0 looks along +y: the orbit point lies behind the look point on -y
    camera->SetRotation(cVector3(kPi / 2, 0, 0));
    camera->lookPoint = cVector3(0, 10, -5);
    camera->orbitDistance = 10;
    camera->cameraMode = ceCamera::kOrbitSnap;
    Steps(1);
    ExpectNear(camera->cameraTarget, cVector3(0, 0, -5), 1e-4f, "snap target");
    ExpectNear(camera->GetPosition(), cVector3(0, 0, -5), 1e-4f, "snapped");

    camera->cameraMode = ceCamera::kChase;
    camera->cameraTarget = cVector3(10, 0, -5);
    Steps(1); // velocity (10, 0, 0) x gain 1, integrated over the step
    EXPECT_NEAR(camera->GetVelocity().x, 10, 1e-4);
    EXPECT_NEAR(camera->GetPosition().x, 0.1f, 1e-4);

    camera->cameraMode = ceCamera::kOrbit;
    camera->lookPoint = cVector3(0, 20, -5);
    Steps(1);
    ExpectNear(camera->cameraTarget, cVector3(0, 10, -5), 1e-4f, "orbit target");
    EXPECT_NEAR(camera->GetVelocity().y, 10, 1e-3);
}

TEST_F(CameraMotionTest, AShakeAddsToTheAnglesWhileItRunsAndClearsAtItsEnd)
{
    camera->shakeDuration = 0.1f;
    camera->shakeTime = 0.05f;
    camera->shakeOffset = cVector3(1, 0, 0);
    camera->SetRotation(cVector3(0.25f, 0, 0));
    EXPECT_FLOAT_EQ(camera->GetRotation().x, 0.75f); // half the shake left
    camera->shakeStrength = 10;
    Steps(6); // five steps of 0.01 leave a sliver of the 0.05
    EXPECT_EQ(camera->shakeTime, 0);
    EXPECT_EQ(camera->shakeDuration, 0);
    EXPECT_TRUE(camera->shakeOffset.IsZero());
    camera->SetRotation(cVector3(0.25f, 0, 0));
    EXPECT_FLOAT_EQ(camera->GetRotation().x, 0.25f);
}
