// The physics world: bodies in and out, the contact search among hash neighbours and against static
// bodies, and the response with impulses and push-out.
#include "tests/scene/PhysicsFixture.h"

#include "base/cRandom.h"

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
void ExpectVector(const cVector3& v, const cVector3& expected, const std::string& what)
{
    EXPECT_FLOAT_EQ(v.x, expected.x) << what;
    EXPECT_FLOAT_EQ(v.y, expected.y) << what;
    EXPECT_FLOAT_EQ(v.z, expected.z) << what;
}
} // namespace

using PhysicsWorldTest = PhysicsTest;

TEST_F(PhysicsWorldTest, HeadOnSpheresShareTheImpulseAndThePushWhicheverIsFirst)
{
    // the names put either sphere first in the world's list, the creation order either first in identity
    struct
    {
        const char* movingName;
        const char* restingName;
        bool movingMadeFirst;
    } cases[] = {{"A", "B", true}, {"B", "A", true}, {"A", "B", false}, {"B", "A", false}};
    for (const auto& c : cases)
    {
        world.reset();
        cpSphere* moving = nullptr;
        cpSphere* resting = nullptr;
        if (c.movingMadeFirst)
        {
            moving = Sphere(c.movingName, cVector3(0, 0, 0));
            resting = Sphere(c.restingName, cVector3(1.5f, 0, 0));
        }
        else
        {
            resting = Sphere(c.restingName, cVector3(1.5f, 0, 0));
            moving = Sphere(c.movingName, cVector3(0, 0, 0));
        }
        moving->SetVelocity(cVector3(1, 0, 0));
        World().AddBody(moving);
        World().AddBody(resting);
        World().Step();
        std::string what = std::string(c.movingName) + (c.movingMadeFirst ? " made first" : " made second");
        ExpectVector(moving->GetLinearMomentum(), cVector3(0.405f, 0, 0), what);
        ExpectVector(resting->GetLinearMomentum(), cVector3(0.595f, 0, 0), what);
        ExpectVector(moving->GetBodyPosition(), cVector3(-0.25f, 0, 0), what);
        ExpectVector(resting->GetBodyPosition(), cVector3(1.75f, 0, 0), what);
        EXPECT_EQ(World().GetContacts().GetCount(), 0) << "emptied after the response";

        // the velocities follow at the integration
        moving->Update(0.01f, 0.01f);
        resting->Update(0.01f, 0.01f);
        ExpectVector(moving->GetVelocity(), cVector3(0.405f, 0, 0), what);
        ExpectVector(resting->GetVelocity(), cVector3(0.595f, 0, 0), what);
    }
}

TEST_F(PhysicsWorldTest, ResponseCasesByFlags)
{
    struct
    {
        const char* what;
        float massB;
        bool movableB;
        bool canBeHitB;
        cVector3 velocityA;
        cVector3 momentumA, momentumB; // after the response
        float pushA, pushB;            // along x
    } cases[] = {
        {"moving apart", 1, true, true, cVector3(-1, 0, 0), cVector3(-1, 0, 0), cVector3(), 0, 0},
        // a jar contributes neither velocity nor inverse mass; both are pushed by half the depth
        {"B not movable", 1, false, true, cVector3(1, 0, 0), cVector3(-0.19f, 0, 0), cVector3(1.19f, 0, 0),
         -0.25f, 0.25f},
        // A cannot collide with a body that cannot be hit: A gets neither impulse nor push, and B,
        // which still collides with A, takes its impulse and the whole push
        {"B cannot be hit", 1, true, false, cVector3(1, 0, 0), cVector3(1, 0, 0), cVector3(0.595f, 0, 0), 0,
         0.5f},
        // a movable body of mass 0 has an infinite inverse mass: impulses of 0, push-out as usual
        {"B of mass 0", 0, true, true, cVector3(1, 0, 0), cVector3(1, 0, 0), cVector3(), -0.25f, 0.25f},
    };
    for (const auto& c : cases)
    {
        world.reset();
        cpSphere* a = Sphere("A", cVector3(0, 0, 0));
        cpSphere* b = Sphere("B", cVector3(1.5f, 0, 0), 1.0f, c.massB);
        a->SetVelocity(c.velocityA);
        b->SetMovable(c.movableB);
        b->SetCanBeHit(c.canBeHitB);
        World().AddBody(a);
        World().AddBody(b);
        World().Step();
        ExpectVector(a->GetLinearMomentum(), c.momentumA, c.what);
        ExpectVector(b->GetLinearMomentum(), c.momentumB, c.what);
        EXPECT_FLOAT_EQ(a->GetBodyPosition().x, c.pushA) << c.what;
        EXPECT_FLOAT_EQ(b->GetBodyPosition().x, 1.5f + c.pushB) << c.what;
    }
}

TEST_F(PhysicsWorldTest, BodiesWithoutEffectiveMassGetNoImpulseButArePushedOut)
{
    // two detector spheres (mass 0) and two bodies that are not movable, each pair at rest and overlapping
    struct
    {
        float mass;
        bool movable;
    } cases[] = {{0.0f, true}, {1.0f, false}};
    for (const auto& c : cases)
    {
        world.reset();
        cpSphere* a = Sphere("A", cVector3(0, 0, 0), 1.0f, c.mass);
        cpSphere* b = Sphere("B", cVector3(0, 1, 0), 1.0f, c.mass);
        a->SetMovable(c.movable);
        b->SetMovable(c.movable);
        World().AddBody(a);
        World().AddBody(b);
        World().Step();
        ExpectVector(a->GetLinearMomentum(), cVector3(), "no impulse");
        ExpectVector(b->GetLinearMomentum(), cVector3(), "no impulse");
        ExpectVector(a->GetBodyPosition(), cVector3(0, -0.5f, 0), "half the depth each");
        ExpectVector(b->GetBodyPosition(), cVector3(0, 1.5f, 0), "half the depth each");
    }
}

TEST_F(PhysicsWorldTest, BodiesKeepingOwnContactsAreNotSeparatedByTheWorld)
{
    cpSphere* bee = Sphere("Bee", cVector3(0, 0, 0));
    cpSphere* flower = Sphere("Flower", cVector3(1, 0, 0));
    bee->SetKeepsOwnContacts(true);
    World().AddBody(bee);
    World().AddBody(flower);
    World().Step();
    ASSERT_EQ(bee->GetContacts().GetCount(), 1);
    EXPECT_EQ(flower->GetContacts().GetCount(), 0);
    EXPECT_EQ(bee->GetContacts()[0].Other(bee), flower);
    ExpectVector(bee->GetBodyPosition(), cVector3(), "not pushed");
    ExpectVector(flower->GetBodyPosition(), cVector3(1, 0, 0), "not pushed");

    // the list is refilled by every search: one contact, not two
    World().Step();
    EXPECT_EQ(bee->GetContacts().GetCount(), 1);
}

TEST_F(PhysicsWorldTest, StaticBodiesAreTestedAgainstEveryBodyAndTheirContactsAlwaysResolved)
{
    cpPlane* grid = Make<cpPlane>("Grid");
    grid->UpdateTransform(cMatrix4::Identity(), false);
    cpLine* ray = Make<cpLine>("Ray", cVector3(50, 50, 500));
    ray->SetEnd(cVector3(50, 50, 400));
    ray->SetKeepsOwnContacts(true);
    ray->SetCanBeHit(false);
    ray->Update(0.0f, 0.0f);
    cpSphere* ball = Sphere("Zulu", cVector3(0, 0, 200)); // far from the ray
    World().AddBody(grid);
    World().AddBody(ray);
    World().AddBody(ball);
    EXPECT_EQ(grid->GetSections().GetCount(), 0); // static: never in the hash
    World().FindContacts();
    ASSERT_EQ(ray->GetContacts().GetCount(), 1);
    ExpectVector(ray->GetContacts()[0].point, cVector3(50, 50, 0), "the ray meets the grid");
    ASSERT_EQ(World().GetContacts().GetCount(), 1); // resolved although the ray keeps its own
    World().ResolveContacts();
    ExpectVector(ray->GetBodyPosition(), cVector3(50, 50, 500), "depth 0 moves nothing");
    EXPECT_EQ(World().GetContacts().GetCount(), 0);

    // a ball renamed to go first in the list: the grid is still the one taken for the static body
    ball->SetName("Ace");
    World().Step();
    ASSERT_EQ(World().GetBody(1), grid);
    ASSERT_EQ(ray->GetContacts().GetCount(), 1);
    EXPECT_EQ(ray->GetContacts()[0].Other(ray), grid);
}

TEST_F(PhysicsWorldTest, TwoStaticBodiesAreTestedOnce)
{
    // planes never meet planes; this one counts how often it is asked
    struct CountingPlane : cpPlane
    {
        bool Collide(cContact& contact, cPhysicsEntity* other, bool tryReverse) override
        {
            if (other->IsStatic()) (*tests)++;
            return cpPlane::Collide(contact, other, tryReverse);
        }
        int* tests = nullptr;
    };
    int tests = 0;
    for (const char* name : {"Later", "Earlier"})
    {
        CountingPlane* plane = Make<CountingPlane>(name);
        plane->tests = &tests;
        World().AddBody(plane);
    }
    World().FindContacts();
    EXPECT_EQ(tests, 1);
    World().ResolveContacts();
}

TEST_F(PhysicsWorldTest, OnlyOverlappingNeighboursArePaired)
{
    cpSphere* a = Sphere("A", cVector3(0, 0, 0));
    cpSphere* far = Sphere("Far", cVector3(500, 0, 0));
    cpSphere* nearby = Sphere("Near", cVector3(3, 0, 0)); // a neighbour whose box does not touch A's
    cpSphere* ray = Make<cpSphere>("Ray", cVector3(0, 0, 0));
    ray->SetKeepsOwnContacts(true);
    ray->SetRadius(600.0f);
    ray->Update(0.0f, 0.0f);
    for (cPhysicsEntity* body : {static_cast<cPhysicsEntity*>(a), static_cast<cPhysicsEntity*>(far),
                                 static_cast<cPhysicsEntity*>(nearby), static_cast<cPhysicsEntity*>(ray)})
        World().AddBody(body);
    EXPECT_TRUE(a->GetNeighbours().Contains(nearby));
    EXPECT_FALSE(a->GetNeighbours().Contains(far));
    World().FindContacts();
    EXPECT_EQ(World().GetContacts().GetCount(), 0);
    EXPECT_EQ(ray->GetContacts().GetCount(), 3); // each pair once
    World().ResolveContacts();

    far->SetCollides(false);
    World().FindContacts();
    EXPECT_EQ(ray->GetContacts().GetCount(), 2);
    World().ResolveContacts();
}

TEST_F(PhysicsWorldTest, RemovedAndClearedBodiesAreNeverPairedAgain)
{
    cpSphere* a = Sphere("A", cVector3(0, 0, 0));
    cpSphere* b = Sphere("B", cVector3(1, 0, 0));
    cpSphere* c = Sphere("C", cVector3(0, 1, 0));
    World().AddBody(a);
    World().AddBody(b);
    World().AddBody(c);
    World().RemoveBody(b);
    EXPECT_FALSE(World().HasBody(b));
    EXPECT_FALSE(a->GetNeighbours().Contains(b));
    EXPECT_EQ(b->GetSections().GetCount(), 0);
    FixedStep();
    ExpectVector(b->GetBodyPosition(), cVector3(1, 0, 0), "b left alone");
    EXPECT_NE(a->GetBodyPosition().y, 0.0f); // a and c still met

    World().Clear();
    EXPECT_EQ(World().GetBodyCount(), 0);
    EXPECT_EQ(a->GetNeighbourCount(), 0);
    EXPECT_EQ(World().GetHash().FindSection("0:0,0,0"), nullptr);
    EXPECT_FLOAT_EQ(World().GetHash().GetBaseCellSize(), 100.0f);
    World().AddBody(a);
    World().AddBody(c);
    EXPECT_TRUE(a->GetNeighbours().Contains(c));
}

TEST_F(PhysicsWorldTest, BodiesAreListedByNameWithoutEverBeingRenamed)
{
    cpSphere* first = Sphere("Twin", cVector3(0, 0, 0));
    cpSphere* second = Sphere("Twin", cVector3(200, 0, 0));
    cpSphere* last = Sphere("Zulu", cVector3(400, 0, 0));
    World().AddBody(last);
    World().AddBody(first);
    World().AddBody(second);
    World().AddBody(second);
    EXPECT_EQ(World().GetBodyCount(), 3);
    EXPECT_EQ(second->GetName(), "Twin");
    EXPECT_EQ(World().GetBody(2), last);

    last->SetName("Alpha");
    FixedStep();
    EXPECT_EQ(World().GetBody(0), last);
    // a rename that leaves the list in order is still followed by the hash
    first->SetName("Tw");
    FixedStep();
    EXPECT_EQ(World().GetBody(1), first);
    EXPECT_FALSE(cHashSpace::IsRenamed(first));
    World().RemoveBody(first);
    EXPECT_FALSE(World().HasBody(first));
    EXPECT_TRUE(World().HasBody(second));
}

TEST_F(PhysicsWorldTest, ABodyRenamedByAnotherListsClashIsPutBackInOrder)
{
    cpSphere* one = Sphere("A1", cVector3(0, 0, 0));
    cpSphere* ten = Sphere("A10", cVector3(200, 0, 0));
    World().AddBody(one);
    World().AddBody(ten);
    cSearchable taken;
    taken.SetName("A1");
    cNamedList list;
    list.AddUnique(&taken);
    FixedStep();
    // the list renames in the field, without SetName: A1 becomes A2, which sorts after A10
    list.AddUnique(one);
    ASSERT_EQ(one->GetName(), "A2");
    FixedStep();
    EXPECT_EQ(World().GetBody(0), ten);
    EXPECT_EQ(World().GetBody(1), one);
    EXPECT_FALSE(cHashSpace::IsRenamed(one));
    list.RemoveAll();
}

TEST_F(PhysicsWorldTest, TwoRunsOfTheSameSceneAreBitIdentical)
{
    auto run = [this](std::vector<float>& out)
    {
        world.reset();
        std::vector<cpSphere*> balls;
        for (int i = 0; i < 40; i++)
        {
            // made in reverse name order, so that identity and name order differ
            std::string name = "Ball" + std::to_string(100 - i);
            cpSphere* s =
                Sphere(name.c_str(), cVector3(float(i % 5) * 1.7f, float(i / 5) * 1.6f, float(i % 3) * 0.9f),
                       0.9f, 1.0f + float(i % 4));
            s->SetVelocity(cVector3(float(i % 7) - 3.0f, -2.0f, float(i % 3) - 1.0f));
            World().AddBody(s);
            balls.push_back(s);
        }
        for (int step = 0; step < 200; step++)
        {
            for (cpSphere* s : balls)
                s->AddAcceleration(cVector3(0, -9.81f, 0));
            FixedStep();
        }
        for (cpSphere* s : balls)
        {
            out.push_back(s->GetBodyPosition().x);
            out.push_back(s->GetBodyPosition().y);
            out.push_back(s->GetBodyPosition().z);
        }
    };
    std::vector<float> first, second;
    run(first);
    run(second);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

namespace
{
// the contact search done the plain way: the bodies in list order, each static one against every body, each
// other one against its neighbours in list order; the world's contacts, and each body's own
struct cWalked
{
    std::vector<cContact> world;
    std::map<const cPhysicsEntity*, std::vector<cContact>> own;
};

cWalked WalkNeighbours(cPhysicsWorld& world)
{
    cWalked found;
    auto keep = [&found](cPhysicsEntity* a, cPhysicsEntity* b, const cContact& k, bool always)
    {
        bool own = false;
        for (cPhysicsEntity* body : {a, b})
            if (body->KeepsOwnContacts())
            {
                found.own[body].push_back(k);
                own = true;
            }
        if (always || !own) found.world.push_back(k);
    };
    for (int i = 0; i < world.GetBodyCount(); i++)
    {
        cPhysicsEntity* a = world.GetBody(i);
        if (!a->Collides()) continue;
        if (a->IsStatic())
        {
            for (int j = 0; j < world.GetBodyCount(); j++)
            {
                cPhysicsEntity* b = world.GetBody(j);
                if (!b->Collides() || (b->IsStatic() && !cBoundedObject::ComesBefore(b, a)) ||
                    !cPhysicsEntity::CanCollide(a, b))
                    continue;
                cContact k;
                if (a->Collide(k, b, true)) keep(a, b, k, true);
            }
            continue;
        }
        for (int j = 0; j < a->GetNeighbourCount(); j++)
        {
            cPhysicsEntity* b = static_cast<cPhysicsEntity*>(a->GetNeighbour(j));
            if (!cBoundedObject::ComesBefore(b, a) || cBox::IsDisjoint(a->GetWorldBox(), b->GetWorldBox()) ||
                !b->Collides() || !cPhysicsEntity::CanCollide(a, b))
                continue;
            cContact k;
            if (a->Collide(k, b, true)) keep(a, b, k, false);
        }
    }
    return found;
}

bool SameContact(const cContact& x, const cContact& y)
{
    return x.hit == y.hit && x.a == y.a && x.b == y.b &&
           std::memcmp(&x.point, &y.point, sizeof x.point) == 0 &&
           std::memcmp(&x.normal, &y.normal, sizeof x.normal) == 0 &&
           std::memcmp(&x.depth, &y.depth, sizeof x.depth) == 0;
}
} // namespace

TEST_F(PhysicsWorldTest, TheSearchFindsWhatAWalkOverTheNeighbourListsFinds)
{
    // crowded enough for several levels of cells; spheres of three sizes moving across cell borders,
    // equal names, a body renamed or not finite between steps, large boxes, boxes far apart, static bodies
    // and bodies that keep their own contacts
    cRandom random(11);
    std::vector<cpSphere*> balls;
    for (int i = 0; i < 300; i++)
    {
        std::string name = i % 50 == 7 ? "Twin" : "Ball" + std::to_string((i * 131) % 300);
        cpSphere* s =
            Sphere(name.c_str(),
                   cVector3(random.FloatRange(0, 30), random.FloatRange(0, 6), random.FloatRange(0, 30)),
                   0.5f * float(1 + i % 3));
        s->SetVelocity(
            cVector3(random.FloatRange(-20, 20), random.FloatRange(-2, 2), random.FloatRange(-20, 20)));
        World().AddBody(s);
        balls.push_back(s);
    }
    // two at rest whose boxes only touch, and a cluster of equal names around a body made after them
    World().AddBody(Sphere("TouchLeft", cVector3(100, 0, 0)));
    World().AddBody(Sphere("TouchRight", cVector3(102, 0, 0)));
    for (int i = 0; i < 5; i++)
        World().AddBody(Sphere("Same", cVector3(60.0f + 0.4f * float(i), 3, 60)));
    World().AddBody(Sphere("Hub", cVector3(60.8f, 3, 60), 2.0f));
    // boxes over many cells of the search's grid, overlapping each other and many balls
    World().AddBody(Sphere("Giant", cVector3(15, 3, 15), 12.0f));
    World().AddBody(Sphere("Titan", cVector3(22, 3, 22), 9.0f));
    // two planes and two rays through the crowd, which keep their own contacts
    for (float z : {0.0f, 25.0f})
    {
        cpPlane* plane = Make<cpPlane>(z == 0.0f ? "Ground" : "Wall", cVector3(0, 0, z));
        plane->UpdateTransform(cMatrix4::Identity(), false);
        World().AddBody(plane);
    }
    for (int i = 0; i < 2; i++)
    {
        cpLine* ray =
            Make<cpLine>(i ? "RayAcross" : "RayAlong", i ? cVector3(-5, 3, 15) : cVector3(15, 3, -5));
        ray->SetEnd(i ? cVector3(35, 3, 15) : cVector3(15, 3, 35));
        ray->SetKeepsOwnContacts(true);
        ray->Update(0.0f, 0.0f);
        World().AddBody(ray);
    }
    auto same = [](const std::vector<cContact>& expected, const cArray<cContact>& found)
    {
        if (found.GetCount() != static_cast<int>(expected.size())) return false;
        for (int c = 0; c < found.GetCount(); c++)
            if (!SameContact(found[c], expected[size_t(c)])) return false;
        return true;
    };
    auto compare = [&](const char* when, int step)
    {
        cWalked expected = WalkNeighbours(World());
        World().FindContacts();
        ASSERT_TRUE(same(expected.world, World().GetContacts())) << when << " step " << step;
        for (int i = 0; i < World().GetBodyCount(); i++)
        {
            cPhysicsEntity* body = World().GetBody(i);
            ASSERT_TRUE(same(expected.own[body], body->GetContacts()))
                << body->GetName().CStr() << "'s own, " << when << " step " << step;
        }
        World().ResolveContacts();
    };
    int total = 0, owned = 0;
    for (int step = 0; step < 40; step++)
    {
        // as a step runs: the hash brought up to date, then the search
        World().Step();
        for (int i = 0; i < World().GetBodyCount(); i++)
            World().GetBody(i)->Update(0.01f, 0.01f);
        cWalked walked = WalkNeighbours(World());
        total += static_cast<int>(walked.world.size());
        for (const auto& own : walked.own)
            owned += static_cast<int>(own.second.size());
        compare("moved since the hash saw the boxes", step);
        if (step == 10) balls[3]->SetName("Aardvark"); // renamed behind the lists' back
        if (step == 20) balls[5]->SetPosition(cVector3(NAN, 0, 0));
        if (step == 21) balls[5]->SetPosition(cVector3(15, 3, 15));
        if (step == 30) World().RemoveBody(balls[8]);
        if (step == 31) World().AddBody(balls[8]);
        if (step == 32)
        {
            // boxes far apart, whose cells the search cannot tabulate densely
            World().AddBody(Sphere("FarLeft", cVector3(5000, 0, 5000)));
            World().AddBody(Sphere("FarRight", cVector3(5001, 0, 5000)));
        }
        compare("after a change", step);
    }
    EXPECT_GT(total, 200); // the scene has contacts to find
    EXPECT_GT(owned, 40);
}

namespace
{
// the response done the plain way, contact by contact in cVector3 arithmetic, on the contacts as found
void RespondPlainly(const std::vector<cContact>& contacts)
{
    auto inverseMass = [](const cPhysicsEntity* body)
    {
        if (!body->IsMovable()) return 0.0f;
        return body->GetMass() == 0.0f ? INFINITY : 1.0f / body->GetMass();
    };
    auto angular = [](bool turns, const cPhysicsEntity* body, const cVector3& r, const cVector3& t)
    {
        if (!turns) return 0.0f;
        cVector3 turned = cVector3::Cross(r, t) * body->GetResponseInverseInertia();
        return cVector3::Dot(t, cVector3::Cross(turned, r));
    };
    auto negate = [](const cVector3& v) { return cVector3(-v.x, -v.y, -v.z); };
    for (const cContact& k : contacts)
    {
        cPhysicsEntity* a = k.a;
        cPhysicsEntity* b = k.b;
        const cVector3& n = k.normal;
        float mu = a->GetFriction() * b->GetFriction();
        float e = 1.0f - (1.0f - a->GetRestitution()) * (1.0f - b->GetRestitution());
        bool canA = a->CanCollideWith(b);
        bool canB = b->CanCollideWith(a);
        if (!canA && !canB) continue;
        bool turnsA = a->IsMovable() && a->HasRotation(), turnsB = b->IsMovable() && b->HasRotation();
        cVector3 rA = k.point - a->GetBodyPosition();
        cVector3 rB = k.point - b->GetBodyPosition();
        cVector3 vA = a->IsMovable() ? a->GetPointVelocity(rA) : cVector3();
        cVector3 vB = b->IsMovable() ? b->GetPointVelocity(rB) : cVector3();
        cVector3 vrel = vA - vB;
        float vn = cVector3::Dot(vrel, n);
        if (vn < 0.0f || std::isnan(vn)) continue;
        float masses = inverseMass(a) + inverseMass(b);
        cVector3 t = vrel - n * vn;
        float vt = t.Length();
        t = vt != 0.0f ? cVector3(t.x / vt, t.y / vt, t.z / vt) : cVector3();
        float kt = masses + angular(turnsA, a, rA, t) + angular(turnsB, b, rB, t);
        float jt = kt == 0.0f ? 0.0f : -vt / kt;
        float kn = masses + angular(turnsA, a, rA, n) + angular(turnsB, b, rB, n);
        float jn = kn == 0.0f ? 0.0f : -(1.0f + e) * vn / kn;
        float limit = mu * jn;
        float jf = limit > jt ? limit : jt;
        if (canA)
        {
            a->ApplyImpulse(t * jf, rA);
            a->ApplyImpulse(n * jn, rA);
        }
        if (canB)
        {
            b->ApplyImpulse(negate(t * jf), rB);
            b->ApplyImpulse(negate(n * jn), rB);
        }
        float depth = std::fabs(k.depth);
        cVector3 half = n * (depth / 2.0f);
        if (canA && canB)
        {
            a->SetPosition(a->GetBodyPosition() - half);
            cVector3 p = b->GetBodyPosition();
            b->SetPosition(cVector3(p.x + half.x, p.y + half.y, p.z + half.z));
        }
        else if (canA)
            a->SetPosition(a->GetBodyPosition() - n * depth);
        else
        {
            cVector3 p = b->GetBodyPosition(), push = n * depth;
            b->SetPosition(cVector3(p.x + push.x, p.y + push.y, p.z + push.z));
        }
    }
}
} // namespace

namespace
{
bool SameBits(float x, float y) // NaN payloads follow the operand order the compiler picks
{
    return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
}

// the world's search and response over the balls as they stand, against the plain response from the same
// state; the number of contacts
int ExpectThePlainResponse(cPhysicsWorld& world, const std::vector<cpSphere*>& balls, const std::string& what)
{
    world.FindContacts();
    const cArray<cContact>& found = world.GetContacts();
    std::vector<cContact> contacts;
    for (int c = 0; c < found.GetCount(); c++)
        contacts.push_back(found[c]);
    auto state = [&balls]()
    {
        // position, linear and angular momentum of every ball
        std::vector<std::array<float, 9>> all;
        for (cpSphere* s : balls)
        {
            const cVector3 p = s->GetBodyPosition(), l = s->GetLinearMomentum(), w = s->GetAngularMomentum();
            all.push_back({p.x, p.y, p.z, l.x, l.y, l.z, w.x, w.y, w.z});
        }
        return all;
    };
    const auto before = state();
    RespondPlainly(contacts);
    const auto plain = state();
    for (size_t i = 0; i < balls.size(); i++)
    {
        const std::array<float, 9>& b = before[i];
        balls[i]->SetPosition(cVector3(b[0], b[1], b[2]));
        balls[i]->SetLinearMomentum(cVector3(b[3], b[4], b[5]));
        balls[i]->SetAngularMomentum(cVector3(b[6], b[7], b[8]));
    }
    world.ResolveContacts();
    const auto got = state();
    for (size_t i = 0; i < balls.size(); i++)
        for (int f = 0; f < 9; f++)
            EXPECT_TRUE(SameBits(got[i][f], plain[i][f]))
                << what << ", ball " << i << ", field " << f << ": " << got[i][f] << " for " << plain[i][f];
    return static_cast<int>(contacts.size());
}
} // namespace

TEST_F(PhysicsWorldTest, TheResponseGivesThePlainArithmeticsBitsInEveryCase)
{
    // crowded balls of every kind of flags and material: mass 0 or so small that its inverse is infinite,
    // not movable, turning with an inertia of their own, friction, restitution (infinite too), cannot be
    // hit, coincident centres (a zero normal), balls at rest (every momentum and velocity +0), and zeros of
    // both signs, huge values and infinities in positions, velocities and momenta; the response must leave
    // every bit as the plain one does
    cRandom random(5);
    auto value = [&random](float range)
    {
        int kind = random.IntBelow(16);
        float sign = random.IntBelow(2) ? 1.0f : -1.0f;
        if (kind < 2) return sign * 0.0f;
        if (kind == 2) return sign * 1e30f; // whose square is no longer finite
        if (kind == 3 && random.IntBelow(4) == 0) return sign * INFINITY;
        return random.FloatRange(-range, range);
    };
    auto vector = [&](float range) { return cVector3(value(range), value(range), value(range)); };
    int resolved = 0;
    for (int round = 0; round < 60; round++)
    {
        world.reset();
        std::vector<cpSphere*> balls;
        for (int i = 0; i < 30; i++)
        {
            std::string name = "Ball" + std::to_string(round) + "_" + std::to_string(i);
            cVector3 at = i % 6 == 5 ? balls.back()->GetBodyPosition() : vector(3.0f);
            const int massKind = random.IntBelow(8);
            float mass = massKind < 3    ? 0.0f
                         : massKind == 3 ? (random.IntBelow(2) ? 1e-40f : -1e-40f)
                                         : random.FloatRange(0.5f, 3.0f);
            cpSphere* s = Sphere(name.c_str(), at, random.FloatRange(0.5f, 1.5f), mass);
            s->SetMovable(random.IntBelow(4) != 0);
            s->SetRotation(random.IntBelow(2) != 0);
            s->SetCanBeHit(random.IntBelow(6) != 0);
            s->SetFriction(random.IntBelow(2) ? 0.0f : random.FloatRange(0, 1));
            s->SetRestitution(random.IntBelow(12) == 0 ? INFINITY : random.FloatRange(0, 1));
            cMatrix4 inertia = cMatrix4::Identity();
            for (int e = 0; e < 12; e++)
                if (e % 4 != 3) inertia.m[e] = value(2.0f);
            s->SetResponseInverseInertia(inertia);
            const bool still = random.IntBelow(3) == 0;
            s->SetVelocity(still ? cVector3() : vector(5.0f));
            s->SetAngularVelocity(still ? cVector3() : vector(2.0f));
            s->SetLinearMomentum(still ? cVector3() : vector(5.0f));
            s->SetAngularMomentum(still ? cVector3() : vector(2.0f));
            World().AddBody(s);
            balls.push_back(s);
        }
        resolved += ExpectThePlainResponse(World(), balls, "round " + std::to_string(round));
    }
    EXPECT_GT(resolved, 200); // the rounds have contacts to resolve
}

TEST_F(PhysicsWorldTest, BallsAtRestGetThePlainResponse)
{
    // two balls at rest (every momentum and velocity +0), coincident or apart: the response of zeros must
    // keep them at +0 only where it really gives zeros, not where the masses add to NaN, e is not finite or
    // a ball turns
    struct Case
    {
        const char* what;
        float massA, massB, restitution;
        bool turns, coincident;
    } cases[] = {
        {"both of mass 0, coincident", 0.0f, 0.0f, 0.5f, false, true},
        {"both of mass 0, apart", 0.0f, 0.0f, 0.5f, false, false},
        {"masses of 1 and 2", 1.0f, 2.0f, 0.5f, false, false},
        {"masses adding to NaN", 0.0f, -1e-40f, 0.5f, false, true},
        {"masses adding to NaN, apart", -1e-40f, 0.0f, 0.5f, false, false},
        {"restitution infinite", 0.0f, 0.0f, INFINITY, false, true},
        {"restitution NaN", 1.0f, 0.0f, NAN, false, false},
        {"one turns", 0.0f, 1.0f, 0.5f, true, false},
    };
    int resolved = 0;
    for (const Case& c : cases)
    {
        world.reset();
        cpSphere* a = Sphere("A", cVector3(0, 0, 0), 1.0f, c.massA);
        cpSphere* b = Sphere("B", cVector3(c.coincident ? 0.0f : 1.5f, 0, 0), 1.0f, c.massB);
        for (cpSphere* s : {a, b})
        {
            s->SetRestitution(c.restitution);
            s->SetRotation(c.turns && s == b);
            cMatrix4 inertia = cMatrix4::Identity();
            inertia.m[0] = NAN; // what a turning ball's angular terms make of it shows in its momenta
            s->SetResponseInverseInertia(inertia);
            // at rest whatever the mass made of the first update's velocity
            s->SetVelocity(cVector3());
            s->SetAngularVelocity(cVector3());
            s->SetLinearMomentum(cVector3());
            s->SetAngularMomentum(cVector3());
            World().AddBody(s);
        }
        resolved += ExpectThePlainResponse(World(), {a, b}, c.what);
    }
    EXPECT_EQ(resolved, 8); // every pair touches
}
