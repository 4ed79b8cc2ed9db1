// The four shapes: their bounds and inertia, and the pair tests with their contacts, asked either way round.
#include "tests/scene/PhysicsFixture.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Compares the components one by one without stopping the test, so one failure can report x, y and
// z together. EXPECT_FLOAT_EQ allows only a few units in the last place: an expected 0 must come
// back as practically 0, with either sign.
void ExpectVector(const cVector3& v, const cVector3& expected, const std::string& what)
{
    EXPECT_FLOAT_EQ(v.x, expected.x) << what;
    EXPECT_FLOAT_EQ(v.y, expected.y) << what;
    EXPECT_FLOAT_EQ(v.z, expected.z) << what;
}
} // namespace

class ShapesTest : public PhysicsTest
{
protected:
    // Builds a line with both ends set and its boxes up to date. The update comes last because the
    // boxes are taken from the ends during Update; it passes zero time since nothing has to move.
    cpLine* Line(const char* name, const cVector3& from, const cVector3& to)
    {
        cpLine* line = Make<cpLine>(name, from);
        line->SetEnd(to);
        line->Update(0.0f, 0.0f);
        return line;
    }
    // A plane reads its normal and position from its world matrix, so it is transformed once by
    // the identity. This gives the plane z = 0 with the normal (0, 0, -1), which the tests below
    // rely on.
    cpPlane* Plane(const char* name)
    {
        cpPlane* plane = Make<cpPlane>(name);
        plane->UpdateTransform(cMatrix4::Identity(), false);
        return plane;
    }
};

TEST_F(ShapesTest, FlagsBoundsAndInertiaOfEachShape)
{
    // The arguments after the name are centre, radius and mass. The box is the centre plus and
    // minus the radius: x runs from 1 - 2 = -1 to 1 + 2 = 3.
    cpSphere* sphere = Sphere("Ball", cVector3(1, 2, 3), 2.0f, 5.0f);
    EXPECT_EQ(sphere->GetShapeName(), "Sphere");
    EXPECT_FLOAT_EQ(sphere->GetBoundingRadius(), 2.0f);
    ExpectVector(sphere->GetWorldBox().min, cVector3(-1, 0, 1), "sphere box");
    ExpectVector(sphere->GetWorldBox().max, cVector3(3, 4, 5), "sphere box");
    // A solid sphere has the inertia 2/5 · m · r² about each axis, here 0.4 · 5 · 4 = 8. Element
    // 10 is the third entry of the diagonal.
    EXPECT_FLOAT_EQ(sphere->GetInertia().m[10], 0.4f * 5.0f * 4.0f);
    EXPECT_TRUE(sphere->IsMovable());

    cpPoint* point = Make<cpPoint>("Camera", cVector3(1, 1, 1));
    point->Update(0.0f, 0.0f);
    EXPECT_EQ(point->GetShapeName(), "Point");
    EXPECT_FLOAT_EQ(point->GetBoundingRadius(), 0.0f);
    EXPECT_TRUE(point->IsMovable());

    cpLine* line = Line("Ray", cVector3(0, 5, 0), cVector3(3, 1, 0));
    EXPECT_EQ(line->GetShapeName(), "Line");
    EXPECT_FALSE(line->IsMovable());
    EXPECT_FALSE(line->HasRotation());
    // The bounding radius is the full length of the segment, not half of it: from (0, 5, 0) to (3,
    // 1, 0) it is sqrt(9 + 16) = 5.
    EXPECT_FLOAT_EQ(line->GetBoundingRadius(), 5.0f);
    ExpectVector(line->GetWorldBox().min, cVector3(0, 1, 0), "line box");
    ExpectVector(line->GetWorldBox().max, cVector3(3, 5, 0), "line box");
    ExpectVector(line->GetLocalBox().max, cVector3(3, 5, 0), "line local box is in world coordinates too");
    // moving the start alone leaves the boxes until the shape is dirty again
    line->SetPosition(cVector3(-10, 5, 0));
    line->Update(0.01f, 0.01f);
    ExpectVector(line->GetWorldBox().min, cVector3(0, 1, 0), "line box kept");
    // The end is the same as before, yet setting it marks the shape dirty, and that lets the next
    // Update take in the start moved to x = -10.
    line->SetEnd(cVector3(3, 1, 0));
    line->Update(0.01f, 0.01f);
    ExpectVector(line->GetWorldBox().min, cVector3(-10, 1, 0), "line box after SetEnd");

    cpPlane* plane = Plane("Grid");
    EXPECT_EQ(plane->GetShapeName(), "Plane");
    EXPECT_TRUE(plane->IsStatic());
    EXPECT_FALSE(plane->IsMovable());
    // The normal is the negated third row of the world matrix, so the identity gives (0, 0, -1).
    ExpectVector(plane->GetNormal(), cVector3(0, 0, -1), "plane normal");
}

// The depth is the sum of the radii minus the distance of the centres, and a point counts as
// radius 0. Spheres 1.5 apart have the depth 2 - 1.5 = 0.5. The contact point lies midway between
// the two facing surfaces: A ends at x = 1 and B begins at 0.5, which gives 0.75. With equal
// centres there is no direction, so the normal stays zero.
TEST_F(ShapesTest, SpheresAndPointsMeetWhileTheirDepthIsNotNegative)
{
    struct
    {
        const char* what;
        bool point; // B is a point instead of a sphere of radius 1
        cVector3 b;
        bool hit;
        float depth;
        cVector3 normal;
        cVector3 contactPoint;
    } cases[] = {
        {"overlap", false, cVector3(1.5f, 0, 0), true, 0.5f, cVector3(1, 0, 0), cVector3(0.75f, 0, 0)},
        {"touching", false, cVector3(0, 2, 0), true, 0.0f, cVector3(0, 1, 0), cVector3(0, 1, 0)},
        {"same centre", false, cVector3(), true, 2.0f, cVector3(), cVector3()},
        {"apart", false, cVector3(0, 0, 2.01f), false, 0, cVector3(), cVector3()},
        {"point inside", true, cVector3(0.5f, 0, 0), true, 0.5f, cVector3(1, 0, 0), cVector3(0.75f, 0, 0)},
        {"point outside", true, cVector3(0, -1.5f, 0), false, 0, cVector3(), cVector3()},
    };
    for (const auto& c : cases)
    {
        cpSphere* a = Sphere("A", cVector3());
        cPhysicsEntity* b =
            c.point ? static_cast<cPhysicsEntity*>(Make<cpPoint>("B", c.b)) : Sphere("B", c.b);
        cContact k;
        EXPECT_EQ(a->Collide(k, b, true), c.hit) << c.what;
        // Both bodies are filled in even when there is no hit, so these checks stand before the
        // continue.
        EXPECT_EQ(k.a, a) << c.what;
        EXPECT_EQ(k.b, b) << c.what;
        if (!c.hit) continue;
        EXPECT_FLOAT_EQ(k.depth, c.depth) << c.what;
        ExpectVector(k.normal, c.normal, c.what);
        ExpectVector(k.point, c.contactPoint, c.what);

        // asked the other way round, the same contact comes back with the same A
        cContact reverse;
        EXPECT_TRUE(b->Collide(reverse, a, true)) << c.what;
        // Two spheres take the asked one as A, so asking B swaps the bodies and turns the normal
        // round. In a sphere and point pair the sphere stays A whichever is asked.
        EXPECT_EQ(reverse.a, c.point ? a : b) << c.what;
        if (!c.point)
            ExpectVector(reverse.normal, cVector3(-c.normal.x, -c.normal.y, -c.normal.z), c.what);
        else
            ExpectVector(reverse.point, c.contactPoint, c.what);
    }
}

TEST_F(ShapesTest, LinesMeetSpheresAtTheClosestPointOfTheSegment)
{
    struct
    {
        cVector3 centre;
        bool hit;
        cVector3 normal;
        float depth;
        cVector3 contactPoint;
    } cases[] = {
        {cVector3(5, 0.5f, 0), true, cVector3(0, 1, 0), 0.5f, cVector3(5, 0.75f, 0)},
        {cVector3(-0.5f, 0, 0), true, cVector3(-1, 0, 0), 0.5f, cVector3(-0.75f, 0, 0)}, // before the start
        {cVector3(10.5f, 0, 0), true, cVector3(1, 0, 0), 0.5f, cVector3(10.75f, 0, 0)},  // past the end
        {cVector3(5, 1.5f, 0), false, cVector3(), 0, cVector3()},
    };
    for (const auto& c : cases)
    {
        cpLine* line = Line("Line", cVector3(), cVector3(10, 0, 0));
        cpSphere* sphere = Sphere("Ball", c.centre);
        for (bool lineFirst : {true, false})
        {
            cContact k;
            bool hit = lineFirst ? line->Collide(k, sphere, true) : sphere->Collide(k, line, true);
            EXPECT_EQ(hit, c.hit) << c.centre.x << " " << c.centre.y;
            if (!hit) continue;
            // The line is A in both orders, so the normal needs no flipping here.
            EXPECT_EQ(k.a, line);
            EXPECT_EQ(k.b, sphere);
            EXPECT_FLOAT_EQ(k.depth, c.depth);
            ExpectVector(k.normal, c.normal, "line normal");
            ExpectVector(k.point, c.contactPoint, "line point");
        }
    }
}

// No Update runs between setting the ends and asking, for either line, so Collide has to work from
// the ends as they stand and not from values kept from an earlier aim.
TEST_F(ShapesTest, ALineReAimedBetweenTestsMeetsByItsNewEnds)
{
    // as the mouse ray is moved every step: one line re-aimed, against a line made at those ends
    cpSphere* ball = Sphere("Ball", cVector3(5, 0.5f, 0));
    cpPlane* plane = Plane("Grid");
    cpLine* ray = Line("Ray", cVector3(), cVector3(10, 0, 0));
    // The last aim repeats the first, so anything left behind by the aim without length or the one
    // with NaN would show up there.
    struct
    {
        cVector3 from, to;
    } aims[] = {
        {cVector3(0, 0, 0), cVector3(10, 0, 0)},
        {cVector3(0, 0, 0), cVector3(10, 0.4f, 3)}, // the end alone moved
        {cVector3(4, 2, 0), cVector3(10, 0.4f, 3)}, // the start alone moved
        {cVector3(4, 2, 0), cVector3(4, 2, 0)},     // no length left
        {cVector3(5, 0.6f, 2), cVector3(5, 0.6f, -2)},
        {cVector3(5, 0.6f, 2), cVector3(NAN, 0, 0)},
        {cVector3(0, 0, 0), cVector3(10, 0, 0)}, // back where it began
    };
    int step = 0;
    for (const auto& aim : aims)
    {
        ray->SetPosition(aim.from);
        ray->SetEnd(aim.to);
        cpLine* fresh = Make<cpLine>("Fresh", aim.from);
        fresh->SetEnd(aim.to);
        for (cPhysicsEntity* other :
             {static_cast<cPhysicsEntity*>(ball), static_cast<cPhysicsEntity*>(plane)})
        {
            cContact k, expected;
            bool hit = other->Collide(k, ray, true);
            // A differing answer ends the test, because the contacts compared below mean something
            // only when both lines hit.
            ASSERT_EQ(hit, other->Collide(expected, fresh, true)) << "aim " << step;
            if (!hit) continue;
            // The bytes are compared instead of the values: a NaN never equals itself, and a zero
            // of the other sign would pass unnoticed.
            EXPECT_EQ(std::memcmp(&k.point, &expected.point, sizeof k.point), 0) << "aim " << step;
            EXPECT_EQ(std::memcmp(&k.normal, &expected.normal, sizeof k.normal), 0) << "aim " << step;
            EXPECT_EQ(std::memcmp(&k.depth, &expected.depth, sizeof k.depth), 0) << "aim " << step;
        }
        // The count advances whether or not there were hits, since the continue above leaves only
        // the inner loop's turn. It is the index in the table, so "aim 5" is the NaN one.
        step++;
    }
}

// The segment only gives a direction, and the hit may lie beyond either end. From z = 5 towards z
// = 3 the plane is reached where 5 - 2s = 0, at s = 2.5 segment lengths, with x and y kept at 3
// and 4. A line parallel to the plane has no such s and misses.
TEST_F(ShapesTest, PlanesMeetTheWholeLineThroughASegment)
{
    struct
    {
        cVector3 from, to;
        bool hit;
        cVector3 contactPoint;
    } cases[] = {
        {cVector3(0, 0, 5), cVector3(0, 0, 4), true, cVector3(0, 0, 0)}, // s = 5
        {cVector3(0, 0, 5), cVector3(0, 0, 6), true, cVector3(0, 0, 0)}, // pointing away: s = −5
        {cVector3(3, 4, 5), cVector3(3, 4, 3), true, cVector3(3, 4, 0)},
        {cVector3(0, 0, 5), cVector3(1, 0, 5), false, cVector3()}, // parallel
    };
    for (const auto& c : cases)
    {
        cpPlane* plane = Plane("Grid");
        cpLine* line = Line("Ray", c.from, c.to);
        for (bool planeFirst : {true, false})
        {
            cContact k;
            bool hit = planeFirst ? plane->Collide(k, line, true) : line->Collide(k, plane, true);
            EXPECT_EQ(hit, c.hit) << c.to.x;
            if (!hit) continue;
            // The plane is A in both orders, and the depth is zero because a line crosses a plane
            // without sinking into it.
            EXPECT_EQ(k.a, plane);
            EXPECT_EQ(k.b, line);
            EXPECT_FLOAT_EQ(k.depth, 0.0f);
            ExpectVector(k.normal, cVector3(0, 0, -1), "plane normal");
            ExpectVector(k.point, c.contactPoint, "plane point");
        }
    }

    // the plane follows its world matrix: a floor facing up through y = 2
    cpPlane* floor = Make<cpPlane>("Floor");
    cMatrix4 world;
    // The third row (0, -1, 0) is negated into the normal (0, 1, 0), and element 13 lifts the
    // plane to y = 2. The line below starts at y = 10 and ends at 9, so it has to be extended to
    // eight times its length.
    world.m[8] = 0, world.m[9] = -1, world.m[10] = 0;
    world.m[13] = 2;
    floor->UpdateTransform(world, false);
    cpLine* down = Line("Down", cVector3(7, 10, 1), cVector3(7, 9, 1));
    cContact k;
    ASSERT_TRUE(floor->Collide(k, down, true));
    ExpectVector(k.point, cVector3(7, 2, 1), "floor point");
    ExpectVector(k.normal, cVector3(0, 1, 0), "floor normal");
}

// The ball, the grid and the two crossing rays all run through the origin, so their misses come
// from the kind of pair and not from distance.
TEST_F(ShapesTest, PairsWithoutATestAnswerNoContactEitherWay)
{
    cpSphere* sphere = Sphere("Ball", cVector3());
    cpPoint* point = Make<cpPoint>("Dot");
    cpLine* line = Line("Ray", cVector3(-1, 0, 0), cVector3(1, 0, 0));
    cpLine* line2 = Line("Ray2", cVector3(0, -1, 0), cVector3(0, 1, 0));
    cpPlane* plane = Plane("Grid");
    cpPoint* point2 = Make<cpPoint>("Dot2");
    cPhysicsEntity* shapeless = Make<cPhysicsEntity>("Shapeless");
    struct
    {
        cPhysicsEntity* a;
        cPhysicsEntity* b;
    } cases[] = {
        {sphere, plane}, {line, line2},  {point, point2},     {point, line},
        {point, plane},  {plane, plane}, {sphere, shapeless}, {shapeless, line},
    };
    for (const auto& c : cases)
        for (bool forward : {true, false})
        {
            cPhysicsEntity* first = forward ? c.a : c.b;
            cPhysicsEntity* second = forward ? c.b : c.a;
            cContact k;
            // The flag starts out true so that Collide has to clear it; returning false without
            // touching the contact would fail the last check.
            k.hit = true;
            EXPECT_FALSE(first->Collide(k, second, true))
                << first->GetName().CStr() << " against " << second->GetName().CStr();
            EXPECT_FALSE(k.hit);
        }
}
