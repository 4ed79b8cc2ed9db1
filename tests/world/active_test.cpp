// Self-steering bodies: the heading blend, the vertical limit of the target direction, the push and the
// speed cap in every physics step, and the five steering values as properties.
#include "WorldFixture.h"

#include "core/cProperty.h"
#include "world/ceActive.h"

#include <cmath>
#include <memory>

namespace
{
cVector3 Unit(float x, float y, float z)
{
    cVector3 v(x, y, z);
    v.Normalize();
    return v;
}

void ExpectNear(const cVector3& got, const cVector3& want, const std::string& label)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << label;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << label;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << label;
}
} // namespace

class ActiveTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        Load();
        body = std::make_unique<ceActive>();
        body->SetMass(1);
    }
    std::unique_ptr<ceActive> body;
};

TEST_F(ActiveTest, WithTheDefaultsItTurnsAFifthOfTheWayAndNeverMoves)
{
    EXPECT_EQ(body->GetProperty("Acceleration"), 500);
    EXPECT_EQ(body->GetProperty("DirectionFactor"), 20);
    EXPECT_EQ(body->GetProperty("TargetDirection", 1), 1);
    body->targetDirection = cVector3(1, 0, 0);
    body->Update(0.01f, 0.01f);
    ExpectNear(body->GetDirection(), Unit(0.2f, 0.8f, 0), "a fifth of the way");
    EXPECT_EQ(body->GetLinearDamping(), 1.0f);
    // the push reaches the momentum only after this step's integration; the next cap takes it away again
    for (int i = 0; i < 50; i++)
        body->Update(0.01f, 0);
    EXPECT_EQ(body->GetPosition().x, 0);
    EXPECT_EQ(body->GetPosition().y, 0);
    EXPECT_NEAR(body->GetVelocity().Length(), 5, 1e-4f); // 500 × 0.01, never integrated into the position
}

TEST_F(ActiveTest, TheTargetDirectionIsClampedInZAndAZeroOneGivesTheYAxis)
{
    struct Case
    {
        cVector3 target;
        cVector3 clamped;
    };
    const Case cases[] = {
        {cVector3(0, 0, 1), cVector3(0, 0, 1)},         // to 0.25, then normalised again
        {cVector3(1, 0, 1), Unit(1, 0, 0.25f)},         //
        {cVector3(0, 2, -3), Unit(0, 2, -0.25f)},       // downward alike
        {cVector3(2, 0, 0.25f), cVector3(2, 0, 0.25f)}, // within the limit: not even normalised
        {cVector3(0, 0, 0), cVector3(0, 0, 0)},         //
    };
    body->directionFactor = 100; // b = 1: the heading snaps onto the target
    for (const Case& c : cases)
    {
        std::string label =
            std::to_string(c.target.x) + "," + std::to_string(c.target.y) + "," + std::to_string(c.target.z);
        body->SetDirection(cVector3(0, 1, 0));
        body->targetDirection = c.target;
        body->Update(0.01f, 0.01f);
        ExpectNear(body->targetDirection, c.clamped, label);
        ExpectNear(cVector3(body->GetProperty("TargetDirection", 0), body->GetProperty("TargetDirection", 1),
                            body->GetProperty("TargetDirection", 2)),
                   c.clamped, label + " as read");
        cVector3 heading =
            c.clamped.IsZero() ? cVector3(0, 1, 0) : Unit(c.clamped.x, c.clamped.y, c.clamped.z);
        ExpectNear(body->GetDirection(), heading, label + " heading");
    }
}

TEST_F(ActiveTest, TheSpeedCapActsBeforeTheIntegration)
{
    body->targetSpeed = 10;
    body->directionFactor = 100;
    body->targetDirection = cVector3(1, 0, 0);
    float lastX = 0;
    for (int i = 0; i < 100; i++)
    {
        body->Update(0.01f, i == 0 ? 0.01f : 0);
        float x = body->GetPosition().x;
        EXPECT_LE(x - lastX, 10 * 0.01f + 1e-5f) << i; // the position moves with the capped velocity
        lastX = x;
    }
    // what the last push added on top of the cap: 10 damped by one step, plus 500 × 0.01
    EXPECT_NEAR(body->GetVelocity().x, 10 * 0.99f + 5, 1e-3f);
    EXPECT_NEAR(lastX, 100 * 10 * 0.01f, 0.5f);
}

TEST_F(ActiveTest, AStepOfZeroOrAnotherModeLeavesItToTheRigidBody)
{
    body->SetVelocity(cVector3(0, 0, 30));
    body->targetDirection = cVector3(1, 0, 0);
    body->Update(0, 0.01f);
    ExpectNear(body->GetDirection(), cVector3(0, 1, 0), "step 0");
    EXPECT_EQ(body->GetVelocity().z, 30);
    EXPECT_EQ(body->GetLinearDamping(), 0);

    body->SetProperty("ActiveMode", 1.9f);
    EXPECT_EQ(body->activeMode, 1);
    body->Update(0.01f, 0.01f);
    ExpectNear(body->GetDirection(), cVector3(0, 1, 0), "mode 1");
    EXPECT_EQ(body->GetVelocity().z, 30);
    EXPECT_EQ(body->GetLinearDamping(), 0);
    EXPECT_NEAR(body->GetPosition().z, 0.3f, 1e-6f); // the rigid-body step still ran
}

TEST_F(ActiveTest, PropertiesWriteTheFields)
{
    body->SetProperty("TargetDirection", 3); // a single value
    ExpectNear(body->targetDirection, cVector3(3, 0, 0), "one value");
    body->SetProperty("TargetSpeed", 12.5f);
    body->SetProperty("Acceleration", 80);
    body->SetProperty("DirectionFactor", 4);
    EXPECT_EQ(body->targetSpeed, 12.5f);
    EXPECT_EQ(body->acceleration, 80);
    EXPECT_EQ(body->directionFactor, 4);
    body->activeMode = 2;
    EXPECT_EQ(body->GetProperty("ActiveMode"), 2);
}
