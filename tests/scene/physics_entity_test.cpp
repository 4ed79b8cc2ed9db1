// The rigid body: its integration step, impulses and point velocities with their sign conventions,
// its properties, the collision filter, and the defaults of a body without a shape.
#include "tests/scene/PhysicsFixture.h"

#include "core/cGroup.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

namespace
{
// EXPECT_FLOAT_EQ allows a few units in the last place and takes -0 for +0, so the tests that care
// about the sign of a zero compare bit patterns instead. A non-number fails against any expected
// value. A failure is reported at these lines and not at the caller, which is why the text passed
// as what must tell one check from another.
void ExpectVector(const cVector3& v, float x, float y, float z, const char* what)
{
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
}
} // namespace

using RigidBodyTest = PhysicsTest;

TEST_F(RigidBodyTest, IntegrationMovesByTheOldVelocityAndDerivesTheNewOne)
{
    // The body has mass 2, velocity 0.5 and momentum 2, and the step is 0.01. In the last row 2 ×
    // 0.5 + 100 × 0.01 = 2, and the velocity is 2 / 2 = 1; adding the force before damping would
    // give (2 + 1) × 0.5 = 1.5.
    struct
    {
        float damping;
        cVector3 force;
        // The old velocity gives 0.5 × 0.01 = 0.005 in every row, whatever the damping and force.
        // Moving by the new velocity would give 0.01 in the first row.
        float movedX;    // by the velocity from before the step
        float momentumX; // after damping and force
        float velocityX;
        float momentumXNextStep; // the force acts for one step only
    } cases[] = {
        {0.0f, cVector3(), 0.005f, 2.0f, 1.0f, 2.0f},
        {50.0f, cVector3(), 0.005f, 1.0f, 0.5f, 0.5f},          // 1 − 50 × 0.01 = 0.5
        {200.0f, cVector3(), 0.005f, 0.0f, 0.0f, 0.0f},         // 1 − 2 is clamped to 0
        {0.0f, cVector3(100, 0, 0), 0.005f, 3.0f, 1.5f, 3.0f},  // F × step = 1
        {50.0f, cVector3(100, 0, 0), 0.005f, 2.0f, 1.0f, 1.0f}, // damping first, then the force
    };
    for (const auto& c : cases)
    {
        cpSphere* body = Sphere("Body", cVector3(1, 0, 0), 1.0f, 2.0f);
        body->SetVelocity(cVector3(0.5f, 0, 0));
        // SetVelocity also writes the momentum, as mass × velocity, so this call has to come after
        // it. It leaves the velocity alone, and the two then disagree on purpose: 0.5 against 2 /
        // 2 = 1 shows which of them moved the body.
        body->SetLinearMomentum(cVector3(2, 0, 0));
        body->SetLinearDamping(c.damping);
        body->AddForce(c.force);
        body->Update(0.01f, 0.01f);
        EXPECT_FLOAT_EQ(body->GetBodyPosition().x, 1.0f + c.movedX) << c.damping;
        EXPECT_FLOAT_EQ(body->GetPosition().x, 1.0f + c.movedX) << "local matrix";
        EXPECT_FLOAT_EQ(body->GetLinearMomentum().x, c.momentumX) << c.damping;
        EXPECT_FLOAT_EQ(body->GetVelocity().x, c.velocityX) << c.damping;
        ExpectVector(body->GetForce(), 0, 0, 0, "force cleared");
        // The second step starts with the force cleared. In the fourth row the momentum therefore
        // stays 3, and in the fifth damping alone halves it from 2 to 1.
        body->Update(0.01f, 0.01f);
        EXPECT_FLOAT_EQ(body->GetLinearMomentum().x, c.momentumXNextStep) << c.damping;
    }
}

TEST_F(RigidBodyTest, BoundsFollowThePositionAfterEachStep)
{
    cpSphere* body = Sphere("Body", cVector3(0, 0, 0), 2.0f, 1.0f);
    // The step moves the centre by 100 × 0.01 = 1, so with radius 2 the box spans 1 − 2 = -1 to 1
    // + 2 = 3 in y. A box left at the old position would span -2 to 2.
    body->SetVelocity(cVector3(0, 100, 0));
    body->Update(0.01f, 0.01f);
    EXPECT_FLOAT_EQ(body->GetWorldBox().min.y, -1.0f);
    EXPECT_FLOAT_EQ(body->GetWorldBox().max.y, 3.0f);
    EXPECT_FLOAT_EQ(body->GetBoundingRadius(), 2.0f);
}

// A body with no force, momentum or velocity: the step's sums and products of +0 give +0 again, except
// where a mass below 0, a non-number or an infinite factor makes them give -0 or a non-number.
TEST_F(RigidBodyTest, ABodyAtRestKeepsItsZerosExactlyWhereTheStepsArithmeticDoes)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const uint32_t plusZero = 0, minusZero = 0x80000000u;
    const uint32_t notANumber = 0xFFFFFFFFu; // any non-number
    // Mass 0 has a rule of its own: its velocity is +0, where dividing 0 by 0 would give a
    // non-number. Damping of -∞ makes the factor 1 + ∞, which the clamp at 0 does not catch, and
    // +0 × ∞ is a non-number. The position survives that row because it moves by the old velocity,
    // but not the infinite step, where it adds 0 × ∞.
    struct
    {
        float mass, damping, step, x; // x: the position's first coordinate
        // Expected results are held as bit patterns, since a float comparison would accept -0
        // where +0 is required.
        uint32_t momentum, velocity, movedX;
    } cases[] = {
        {2.0f, 0.0f, 0.01f, 1.0f, plusZero, plusZero, std::bit_cast<uint32_t>(1.0f)},
        {2.0f, 50.0f, 0.01f, 1.0f, plusZero, plusZero, std::bit_cast<uint32_t>(1.0f)},
        {0.0f, 0.0f, 0.01f, 1.0f, plusZero, plusZero, std::bit_cast<uint32_t>(1.0f)},
        {-1.0f, 0.0f, 0.01f, 1.0f, plusZero, minusZero, std::bit_cast<uint32_t>(1.0f)}, // +0 / -1
        {nan, 0.0f, 0.01f, 1.0f, plusZero, notANumber, std::bit_cast<uint32_t>(1.0f)},
        {2.0f, 0.0f, inf, 1.0f, notANumber, notANumber, notANumber}, // F × step = 0 × ∞
        {2.0f, -inf, 0.01f, 1.0f, notANumber, notANumber, std::bit_cast<uint32_t>(1.0f)}, // P × ∞
        {2.0f, 0.0f, 0.01f, -0.0f, plusZero, plusZero, plusZero},                         // -0 + 0 × step
        {2.0f, 0.0f, -0.01f, -0.0f, plusZero, plusZero, minusZero},                       // -0 + -0
    };
    // Folds non-numbers of either sign and any payload into one pattern. That pattern is itself a
    // non-number, so it cannot clash with the bits of a real value.
    auto bits = [](float f) { return std::isnan(f) ? 0xFFFFFFFFu : std::bit_cast<uint32_t>(f); };
    for (const auto& c : cases)
    {
        cpSphere* body = Sphere("Resting", cVector3(), 1.0f, 1.0f);
        body->SetPosition(cVector3(c.x, 0, 0));
        // the case's own value is set last: either setter keeps what the step reads of both
        if (c.damping != 0.0f)
        {
            body->SetMass(c.mass);
            body->SetLinearDamping(c.damping);
        }
        else
        {
            body->SetLinearDamping(c.damping);
            body->SetMass(c.mass);
        }
        body->Update(c.step, 0.01f);
        const char* what = "mass, damping, step, x";
        EXPECT_EQ(bits(body->GetLinearMomentum().x), c.momentum)
            << what << " " << c.mass << " " << c.damping << " " << c.step << " " << c.x;
        EXPECT_EQ(bits(body->GetVelocity().x), c.velocity)
            << what << " " << c.mass << " " << c.damping << " " << c.step << " " << c.x;
        EXPECT_EQ(bits(body->GetBodyPosition().x), c.movedX)
            << what << " " << c.mass << " " << c.damping << " " << c.step << " " << c.x;
        EXPECT_EQ(bits(body->GetPosition().x), c.movedX) << "local matrix";
        // Without rotation the step clears the angular momentum, and it clears the force as well.
        // Both are therefore +0 even in the rows whose linear momentum ends as a non-number.
        EXPECT_EQ(bits(body->GetAngularMomentum().y), plusZero);
        EXPECT_EQ(bits(body->GetForce().z), plusZero);
    }
}

// Most bodies take a short path through the step; a body with its shape to compute again takes the whole
// step, which gives the same bits (the reshaping of an unchanged sphere changes nothing). Each case is
// stepped both ways and every vector the step writes is compared bit for bit.
TEST_F(RigidBodyTest, TheShortPathOfAStepGivesTheBitsOfTheWholeStep)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct
    {
        const char* what;
        float mass, damping, step;
        // With radius 1 and mass 2.5 the inertia is 0.4 × 2.5 × 1² = 1, so in the spinning and
        // turning rows the angular momentum is numerically the angular velocity too.
        cVector3 at, velocity, spin; // spin: the angular momentum
        bool turning, placedApart;   // placedApart: the local matrix was moved apart from the body's position
    } cases[] = {
        {"at rest", 2.0f, 0.0f, 0.01f, cVector3(1, 0, 0), cVector3(), cVector3(), false, false},
        {"at rest, damped", 2.0f, 50.0f, 0.01f, cVector3(1, 0, 0), cVector3(), cVector3(), false, false},
        {"no mass", 0.0f, 0.0f, 0.01f, cVector3(1, 0, 0), cVector3(), cVector3(), false, false},
        {"mass below 0", -1.0f, 0.0f, 0.01f, cVector3(1, 0, 0), cVector3(), cVector3(), false, false},
        {"mass not a number", nan, 0.0f, 0.01f, cVector3(1, 0, 0), cVector3(), cVector3(), false, false},
        {"infinite step", 2.0f, 0.0f, inf, cVector3(1, 0, 0), cVector3(), cVector3(), false, false},
        {"infinite damping", 2.0f, -inf, 0.01f, cVector3(1, 0, 0), cVector3(), cVector3(), false, false},
        {"at -0, stepping back", 2.0f, 0.0f, -0.01f, cVector3(-0.0f, 0, 0), cVector3(), cVector3(), false,
         false},
        {"moving", 2.0f, 1.0f, 0.01f, cVector3(1, 2, 3), cVector3(3, -4, 5), cVector3(), false, false},
        {"spinning", 2.5f, 0.0f, 0.01f, cVector3(1, 0, 0), cVector3(), cVector3(0, 3, 0), false, false},
        {"turning", 2.5f, 0.0f, 0.01f, cVector3(1, 0, 0), cVector3(1, 0, 0), cVector3(0, 0, 10), true, false},
        {"at rest, placed apart", 2.0f, 0.0f, 0.01f, cVector3(1, 0, 0), cVector3(), cVector3(), false, true},
    };
    // Non-numbers are not folded into one pattern here: both ways through the step must agree on
    // their sign and payload as well.
    auto bits = [](const cVector3& v)
    {
        return std::array<uint32_t, 3>{std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(v.y),
                                       std::bit_cast<uint32_t>(v.z)};
    };
    for (const auto& c : cases)
    {
        cpSphere* bodies[2];
        // Taken by reference so that the loop fills the array. Both bodies get the same calls in
        // the same order, which leaves the dirty shape set below as the one difference between
        // them.
        for (cpSphere*& body : bodies)
        {
            body = Sphere(c.what, c.at, 1.0f, c.mass);
            body->SetLinearDamping(c.damping);
            body->SetRotation(c.turning);
            body->SetVelocity(c.velocity);
            body->SetAngularMomentum(c.spin);
            if (c.placedApart)
            {
                // Puts the matrix at x = 7 while the body stays at x = 1. A shortcut that skipped
                // the matrix because the body had not moved could leave 7 where the whole step
                // writes something else.
                cMatrix4 apart = body->GetLocalMatrix();
                apart.m[12] = 7; // the body's own position stays at c.at
                body->SetLocalMatrix(apart);
            }
        }
        // Marked after the setters and just before the step, so this body enters Update with its
        // shape still to be computed.
        bodies[1]->SetShapeDirty();
        for (cpSphere* body : bodies)
            body->Update(c.step, 0.01f);
        const cpSphere& a = *bodies[0];
        const cpSphere& b = *bodies[1];
        EXPECT_EQ(bits(a.GetBodyPosition()), bits(b.GetBodyPosition())) << c.what;
        EXPECT_EQ(bits(a.GetPosition()), bits(b.GetPosition())) << c.what << ": local matrix";
        EXPECT_EQ(bits(a.GetWorldBox().min), bits(b.GetWorldBox().min)) << c.what;
        EXPECT_EQ(bits(a.GetWorldBox().max), bits(b.GetWorldBox().max)) << c.what;
        EXPECT_EQ(bits(a.GetLinearMomentum()), bits(b.GetLinearMomentum())) << c.what;
        EXPECT_EQ(bits(a.GetVelocity()), bits(b.GetVelocity())) << c.what;
        EXPECT_EQ(bits(a.GetAngularMomentum()), bits(b.GetAngularMomentum())) << c.what;
        EXPECT_EQ(bits(a.GetAngularVelocity()), bits(b.GetAngularVelocity())) << c.what;
        EXPECT_EQ(bits(a.GetForce()), bits(b.GetForce())) << c.what;
        // Compares the axes too, which the position check above does not cover; they matter most
        // in the turning case.
        EXPECT_TRUE(cMatrix4::SameBits(a.GetLocalMatrix(), b.GetLocalMatrix())) << c.what;
    }
}

// No angular velocity gives the angular momentum +0 × inertia, bit for bit, for the inertia the body has:
// the one of its last reshaping until the next step reshapes it
TEST_F(RigidBodyTest, NoAngularVelocityGivesZeroTimesTheInertiaItHas)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto bits = [](const cVector3& v)
    {
        return std::array<uint32_t, 3>{std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(v.y),
                                       std::bit_cast<uint32_t>(v.z)};
    };
    // In both pairs the old and the new inertia give different answers. With {2, nan} the old one
    // gives zeros and the new one non-numbers; with {nan, -0} it is the other way round. Using the
    // wrong inertia between SetMass and the step therefore shows.
    const float masses[][2] = {{2.0f, nan}, {nan, -0.0f}}; // before and after; +0 × a non-number is one
    for (const auto& m : masses)
    {
        cpSphere* body = Sphere("Still", cVector3(), 1.0f, m[0]);
        // A momentum other than zero first, so that setting no angular velocity has something to
        // overwrite.
        body->SetAngularMomentum(cVector3(1, 2, 3));
        body->SetAngularVelocity(cVector3());
        EXPECT_EQ(bits(body->GetAngularMomentum()), bits(cVector3() * body->GetInertia())) << m[0];
        EXPECT_EQ(bits(body->GetAngularVelocity()), bits(cVector3())) << m[0];
        // Copied before SetMass, so that the check below would notice a SetMass that changed the
        // inertia at once.
        const cMatrix4 before = body->GetInertia();
        body->SetMass(m[1]); // the inertia follows at the next step
        body->SetAngularVelocity(cVector3());
        EXPECT_EQ(bits(body->GetAngularMomentum()), bits(cVector3() * before)) << m[0] << " " << m[1];
        body->Update(0.01f, 0.01f);
        body->SetAngularVelocity(cVector3());
        EXPECT_EQ(bits(body->GetAngularMomentum()), bits(cVector3() * body->GetInertia())) << m[1];
        // A spin other than zero goes through the ordinary product, which must use the reshaped
        // inertia as well.
        body->SetAngularVelocity(cVector3(0, 1, 0));
        EXPECT_EQ(bits(body->GetAngularMomentum()), bits(cVector3(0, 1, 0) * body->GetInertia())) << m[1];
    }
}

TEST_F(RigidBodyTest, ImpulseTorqueIsJCrossRAndPointVelocityIsVPlusRCrossOmega)
{
    cpSphere* body = Sphere("Body", cVector3(), 1.0f, 1.0f);
    // The second argument is the offset from the centre. J × r = (0, 0, 1) × (1, 0, 0) = (0, 1,
    // 0), while the textbook order r × J would give (0, -1, 0).
    body->ApplyImpulse(cVector3(0, 0, 1), cVector3(1, 0, 0));
    ExpectVector(body->GetLinearMomentum(), 0, 0, 1, "P");
    ExpectVector(body->GetAngularMomentum(), 0, 1, 0, "L");

    body->SetPosition(cVector3(2, 0, 0));
    // Here the point is in world space: 3 − 2 leaves the same offset of 1. The impulse adds
    // another 1 to the angular momentum already there, hence 2.
    body->ApplyImpulseAtPoint(cVector3(0, 0, 1), cVector3(3, 0, 0));
    ExpectVector(body->GetAngularMomentum(), 0, 2, 0, "L at a world point");

    body->SetVelocity(cVector3());
    // Replaces the angular momentum of 2 left by the impulses instead of adding to it: 1 × 0.4 × 1
    // × 1² = 0.4, as checked at the end.
    body->SetAngularVelocity(cVector3(0, 1, 0));
    // r × ω = (1, 0, 0) × (0, 1, 0) = (0, 0, 1). The sign is reversed from the textbook ω × r,
    // just as it is for the torque, so the two conventions belong together and changing one alone
    // would make contacts respond the wrong way.
    ExpectVector(body->GetPointVelocity(cVector3(1, 0, 0)), 0, 0, 1, "point velocity");
    ExpectVector(body->PointVelocity(cVector3(3, 0, 0)), 0, 0, 1, "velocity of a world point");
    // L = ω × inertia, the sphere's 0.4 m r²
    ExpectVector(body->GetAngularMomentum(), 0, 0.4f, 0, "L from ω");
}

TEST_F(RigidBodyTest, AngularMomentumIsClearedEachStepWithoutRotation)
{
    cpSphere* body = Sphere("Body", cVector3(), 1.0f, 2.5f); // inertia 1
    body->SetAngularMomentum(cVector3(0, 3, 0));
    body->Update(0.01f, 0.01f);
    // The step derives the angular velocity, 3 / 1 = 3, before it clears the momentum. In the
    // other order the spin would be lost without trace.
    ExpectVector(body->GetAngularVelocity(), 0, 3, 0, "ω at the step start");
    ExpectVector(body->GetAngularMomentum(), 0, 0, 0, "L after the step");
    EXPECT_FLOAT_EQ(body->GetOrientation().m[0], 1.0f);
    EXPECT_FLOAT_EQ(body->GetOrientation().m[1], 0.0f);
}

TEST_F(RigidBodyTest, RotationTurnsTheAxesAtATimesOmegaAndKeepsThemOrthonormal)
{
    cpSphere* body = Sphere("Spinner", cVector3(1, 2, 3), 1.0f, 2.5f); // inertia 1
    body->SetRotation(true);
    body->SetAngularMomentum(cVector3(0, 0, 10));
    // The damping factor is 1 − 50 × 0.01 = 0.5. It reaches the momentum but not this step's turn:
    // the axes move by the full 10 × 0.01 = 0.1, where a damped spin would turn them by 0.05.
    body->SetAngularDamping(50.0f);
    body->Update(0.01f, 0.01f);
    // row 0 (1, 0, 0) changes by (1, 0, 0) × (0, 0, 10) × 0.01 = (0, −0.1, 0), then is normalised
    const float* r = body->GetOrientation().m;
    // Length of the changed row (1, -0.1, 0), about 1.005; normalised, the row is about (0.995,
    // -0.0995, 0).
    float len = std::sqrt(1.0f + 0.01f);
    EXPECT_FLOAT_EQ(r[0], 1.0f / len);
    EXPECT_FLOAT_EQ(r[1], -0.1f / len);
    // Rows 0 and 1 must stay perpendicular. Rounding may leave a tiny remainder, and near zero the
    // relative tolerance of EXPECT_FLOAT_EQ would be far too strict for it.
    EXPECT_NEAR(r[0] * r[3] + r[1] * r[4] + r[2] * r[5], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(body->GetLocalMatrix().m[0], r[0]);
    // Elements 12 to 14 of the local matrix hold the position, so writing the new axes must leave
    // y at 2.
    EXPECT_FLOAT_EQ(body->GetLocalMatrix().m[13], 2.0f);
    ExpectVector(body->GetAngularMomentum(), 0, 0, 5, "L damped by half");
}

TEST_F(RigidBodyTest, NonFiniteMomentumIsResetOnlyWithRotation)
{
    const float inf = std::numeric_limits<float>::infinity();
    cpSphere* spinning = Sphere("Spinning", cVector3(), 1.0f, 1.0f);
    spinning->SetRotation(true);
    // Both momenta are bad at once, so this shows that both are reset, not whether one bad
    // momentum resets the other.
    spinning->SetLinearMomentum(cVector3(inf, 0, 0));
    spinning->SetAngularMomentum(cVector3(0, std::nanf(""), 0));
    spinning->Update(0.01f, 0.01f);
    ExpectVector(spinning->GetLinearMomentum(), 0, 0, 0, "P reset");
    ExpectVector(spinning->GetAngularMomentum(), 0, 0, 0, "L reset");

    cpSphere* plain = Sphere("Plain", cVector3(), 1.0f, 1.0f);
    plain->SetLinearMomentum(cVector3(inf, 0, 0));
    plain->Update(0.01f, 0.01f);
    EXPECT_TRUE(std::isinf(plain->GetLinearMomentum().x));
    // It takes two steps for the infinity to reach the box. The first moves by the old velocity of
    // 0 and then derives an infinite one; the second moves the body by it.
    plain->Update(0.01f, 0.01f);
    EXPECT_FALSE(plain->HasFiniteWorldBox());
}

TEST_F(RigidBodyTest, MassZeroNeverMovesByMomentum)
{
    cpSphere* body = Sphere("Detector", cVector3(), 1.0f, 0.0f);
    body->SetLinearMomentum(cVector3(5, 0, 0));
    body->Update(0.01f, 0.01f);
    ExpectVector(body->GetVelocity(), 0, 0, 0, "v");
    // The momentum follows as 0 × 3 = 0, but the velocity is stored as given and holds until the
    // next step derives it again.
    body->SetVelocity(cVector3(3, 0, 0));
    ExpectVector(body->GetLinearMomentum(), 0, 0, 0, "P from SetVelocity");
    body->AddAcceleration(cVector3(0, -10, 0));
    ExpectVector(body->GetForce(), 0, 0, 0, "F = m a");
    // without inertia it does not turn either: its angular velocity stays 0, never a non-number
    body->Update(0.01f, 0.01f);
    ExpectVector(body->GetAngularVelocity(), 0, 0, 0, "ω");
    // Point velocity includes the linear part, so this also shows that the step replaced the
    // velocity of 3 set above with 0.
    ExpectVector(body->GetPointVelocity(cVector3(1, 0, 0)), 0, 0, 0, "point velocity");
}

TEST_F(RigidBodyTest, PropertiesReadAndWriteMassAndMomenta)
{
    cpSphere* body = Sphere("Body", cVector3(), 2.0f, 1.0f);
    // Writing the mass marks the inertia as out of date without computing it; the next Update does
    // that and clears the mark.
    body->SetProperty("Mass", 5.0f);
    EXPECT_FLOAT_EQ(body->GetMass(), 5.0f);
    EXPECT_TRUE(body->IsInertiaDirty());
    body->SetProperty("LinearMomentum", 10.0f, 0);
    body->SetProperty("LinearMomentum", 20.0f, 1);
    EXPECT_FLOAT_EQ(body->GetLinearMomentum().y, 20.0f);
    // Like SetLinearMomentum, writing the property leaves the velocity alone. After the step it is
    // (10, 20, 0) / 5 = (2, 4, 0).
    ExpectVector(body->GetVelocity(), 0, 0, 0, "v until the next step");
    body->Update(0.01f, 0.01f);
    EXPECT_FALSE(body->IsInertiaDirty());
    // With mass 5 and radius 2 this is 0.4 × 5 × 2² = 8, and the inverse below is 0.125. Element 5
    // is the second one on the diagonal.
    EXPECT_FLOAT_EQ(body->GetInertia().m[0], 0.4f * 5.0f * 4.0f);
    EXPECT_FLOAT_EQ(body->GetInverseInertia().m[5], 1.0f / (0.4f * 5.0f * 4.0f));
    ExpectVector(body->GetVelocity(), 2, 4, 0, "v = P / m");
    EXPECT_FLOAT_EQ(body->GetProperty("LinearMomentum", 1), 20.0f);
    EXPECT_FLOAT_EQ(body->GetProperty("Mass"), 5.0f);

    body->SetAngularMomentum(cVector3(1, 2, 3));
    EXPECT_FLOAT_EQ(body->GetProperty("AngularMomentum", 2), 3.0f);
    // The index picks a single component; y and z keep the 2 and 3 set before.
    body->SetProperty("AngularMomentum", 7.0f, 0);
    ExpectVector(body->GetAngularMomentum(), 7, 2, 3, "L written");
    // position and the other body properties still go to the scene node
    body->SetProperty("Position", 4.0f, 0);
    EXPECT_FLOAT_EQ(body->GetPosition().x, 4.0f);
}

TEST_F(RigidBodyTest, CollisionFilterByGroupsAndFlags)
{
    cpSphere* ray = Sphere("Ray", cVector3());
    cpSphere* editorObject = Sphere("Object", cVector3());
    cpSphere* other = Sphere("Other", cVector3());
    editorObject->JoinGroup("EOs");
    ray->AddCollisionGroup("EOs");
    // Added twice on purpose: the filter list holds a group once.
    ray->AddCollisionGroup("EOs");
    EXPECT_EQ(ray->GetCollisionGroups().GetCount(), 1);
    EXPECT_EQ(ray->GetCollisionGroups()[0], interpreter->GetGroup("EOs"));

    EXPECT_TRUE(ray->CanCollideWith(editorObject));
    EXPECT_FALSE(ray->CanCollideWith(other));
    // The question is one-sided. The ray refuses this body because of its own list, while the
    // body, with an empty list, accepts the ray.
    EXPECT_TRUE(other->CanCollideWith(ray));             // no groups: everything that can be hit
    EXPECT_TRUE(cPhysicsEntity::CanCollide(ray, other)); // either way round is enough

    // The flag on the target outweighs a matching group: the object is still in the ray's list of
    // groups.
    editorObject->SetCanBeHit(false);
    EXPECT_FALSE(ray->CanCollideWith(editorObject));
    // Killing also switches off collision and visibility. The body then refuses the ray in spite
    // of its empty list, and as the ray already refused it by group, the pair is out both ways
    // round.
    other->Kill();
    EXPECT_FALSE(other->Collides());
    EXPECT_TRUE(other->IsKilled());
    EXPECT_FALSE(other->IsVisible());
    EXPECT_FALSE(other->CanCollideWith(ray));
    EXPECT_FALSE(cPhysicsEntity::CanCollide(ray, other));
}

TEST_F(RigidBodyTest, TheFilterFollowsEveryChangeOfEitherGroupList)
{
    // two filters take turns asking one body, each asking twice, after every change to the body's groups
    // or to a filter's own list
    cpSphere* first = Sphere("First", cVector3());
    cpSphere* second = Sphere("Second", cVector3());
    cpSphere* body = Sphere("Body", cVector3());
    // Both filters need a group from the start, because an empty list accepts everything and the
    // first case would then come out true.
    first->AddCollisionGroup("EOs");
    second->AddCollisionGroup("Others");
    struct cCase
    {
        const char* change;
        std::function<void()> make;
        bool first, second;
    };
    // The changes build on one another, so the order of the rows matters. After "leaves the
    // first's" the body is in "Others" alone; the first filter then accepts it again by taking
    // that group into its own list, with no change to the body.
    const cCase cases[] = {
        {"no groups", [] {}, false, false},
        {"joins the first's", [&] { body->JoinGroup("EOs"); }, true, false},
        {"joins the second's", [&] { body->JoinGroup("Others"); }, true, true},
        {"leaves the first's", [&] { body->LeaveGroup("EOs"); }, false, true},
        {"the first takes the second's", [&] { first->AddCollisionGroup("Others"); }, true, true},
        {"leaves the second's", [&] { body->LeaveGroup("Others"); }, false, false},
        {"joins an unasked group", [&] { body->JoinGroup("Flowers"); }, false, false},
        {"rejoins the first's", [&] { body->JoinGroup("EOs"); }, true, false},
    };
    for (const cCase& c : cases)
    {
        c.make();
        // The second round repeats the questions with nothing changed, so an answer influenced by
        // the other filter's question in between would show up as a difference.
        for (int ask = 0; ask < 2; ask++)
        {
            EXPECT_EQ(first->CanCollideWith(body), c.first) << c.change;
            EXPECT_EQ(second->CanCollideWith(body), c.second) << c.change;
        }
    }
}

TEST_F(RigidBodyTest, InitJoinsPhysicsEntitiesAndDeletionLeavesIt)
{
    // Made with NEW instead of the fixture's Make, because the test deletes the body itself to see
    // what its destruction does to the group.
    cpSphere* body = NEW cpSphere();
    body->SetName("Joiner");
    body->Init();
    cGroup* group = interpreter->GetGroup("PhysicsEntities");
    EXPECT_TRUE(group->GetMembers().Contains(body));
    delete body;
    // Counted instead of searched, as the pointer to the body is no longer valid; the group itself
    // outlives its member.
    EXPECT_EQ(group->GetMembers().GetCount(), 0);
}

TEST_F(RigidBodyTest, ABodyWithoutShapeLogsAndKeepsItsInertia)
{
    cPhysicsEntity* body = Make<cPhysicsEntity>("Shapeless");
    EXPECT_EQ(body->GetShapeName(), "None");
    // Takes away what was logged while the body was made, so that the two lines counted below
    // belong to the step.
    Logged();
    body->Update(0.01f, 0.01f);
    std::vector<std::string> lines = Logged();
    // An assertion that ends the test, since the checks below index both lines. Their order is
    // fixed as well: inertia is computed before the bounding sphere.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[PhysicsEntity]: Warning: ComputeInertia function is not implemented."),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("[BoundedObject]: Warning: ComputeBoundingSphere function is not implemented."),
              std::string::npos)
        << lines[1];
    // With nothing to compute them from, the step leaves the defaults in place: a unit inertia and
    // a radius of 0.
    EXPECT_FLOAT_EQ(body->GetInertia().m[0], 1.0f);
    EXPECT_FLOAT_EQ(body->GetBoundingRadius(), 0.0f);
    cContact k;
    cpSphere* sphere = Sphere("Sphere", cVector3());
    // The last argument allows the test to be tried the other way round. The contact ends with the
    // sphere as its a, although the shapeless body was the one asked, and there is still no hit.
    EXPECT_FALSE(body->Collide(k, sphere, true));
    EXPECT_EQ(k.a, sphere);
}
