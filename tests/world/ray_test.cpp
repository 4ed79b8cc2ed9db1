// The pick ray: aimed from its layer's camera through the mouse, picking the nearest of its contacts; and the
// detector spheres' click protocol.
#include "WorldFixture.h"

#include "core/cGroup.h"
#include "tests/support/InterpreterFixture.h"
#include "world/ceMouseDetectorSphere.h"

#include <cmath>

class RayTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        world->CreateBodyClasses();
        ray = Spawn<ceMouseRayCast>("SelectRayCast", "MOUSERAYCAST");
        ASSERT_NE(ray, nullptr);
        camera.m[12] = 5; // the camera stands at (5, 6, 7), looking along +z
        camera.m[13] = 6;
        camera.m[14] = 7;
        layer.view = cMatrix4::InverseRigid(camera);
    }

    // a contact of the ray with a body at a distance from the ray's start
    void Touch(cPhysicsEntity* body, float distance)
    {
        cContact contact;
        contact.hit = true;
        contact.a = ray;
        contact.b = body;
        cVector3 start = ray->GetPosition();
        contact.point = cVector3(start.x, start.y, start.z + distance);
        ray->GetContacts().Add(contact);
    }

    cMatrix4 camera;
    cLayer layer;
    ceMouseRayCast* ray = nullptr;
};

TEST_F(RayTest, TheMouseAtTheScreenCentreAimsAlongTheViewAxis)
{
    EXPECT_TRUE(ray->IsInGroup("Helpers"));
    EXPECT_TRUE(ray->IsInGroup("PhysicsEntities"));
    ray->SetLayer(&layer);
    ray->SetMousePosition(cVector3(960, 600, 0));
    ray->Update(0.01f, 0);
    EXPECT_NEAR(ray->GetPosition().x, 5, 1e-4);
    EXPECT_NEAR(ray->GetPosition().y, 6, 1e-4);
    EXPECT_NEAR(ray->GetPosition().z, 17, 1e-4);
    EXPECT_NEAR(ray->GetEnd().x, 5, 1e-3);
    EXPECT_NEAR(ray->GetEnd().y, 6, 1e-3);
    EXPECT_NEAR(ray->GetEnd().z, 1007, 1e-3);

    // the top-left corner: x to the left by the aspect, y up, both by tan 30 degrees at the distance
    ray->SetMousePosition(cVector3(0, 0, 0));
    ray->Update(0.01f, 0);
    float t = std::tan(0.5235988f);
    EXPECT_NEAR(ray->GetPosition().x, 5 - 10 * t * 1920.0f / 1200.0f, 1e-4);
    EXPECT_NEAR(ray->GetPosition().y, 6 + 10 * t, 1e-4);

    // the camera moved between steps: the next step aims from where it now stands, and back again
    for (float x : {-40.0f, 5.0f})
    {
        camera.m[12] = x;
        layer.view = cMatrix4::InverseRigid(camera);
        ray->SetMousePosition(cVector3(960, 600, 0));
        ray->Update(0.01f, 0);
        EXPECT_NEAR(ray->GetPosition().x, x, 1e-4);
        EXPECT_NEAR(ray->GetEnd().x, x, 1e-3);
    }
}

TEST_F(RayTest, ItPicksTheNearestContactKeepingTheEarlierOfEqualOnes)
{
    ray->SetLayer(&layer);
    ray->SetMousePosition(cVector3(960, 600, 0));
    ray->Update(0.01f, 0); // aimed once, so the contacts below are measured from its start
    cpSphere* far = Spawn<cpSphere>("Far", "MOUSEDETECTORSPHERE");
    cpSphere* first = Spawn<cpSphere>("First", "MOUSEDETECTORSPHERE");
    cpSphere* second = Spawn<cpSphere>("Second", "COLLECTIBLE");
    struct Case
    {
        std::vector<std::pair<cpSphere*, float>> contacts;
        cPhysicsEntity* picked;
    };
    const Case cases[] = {
        {{}, nullptr},
        {{{far, 50}, {first, 20}, {second, 20}}, first},
        {{{second, 20}, {first, 20}}, second},
        {{{far, 50}}, far},
    };
    for (const Case& c : cases)
    {
        ray->GetContacts().SetCount(0);
        for (const auto& [body, distance] : c.contacts)
            Touch(body, distance);
        ray->Update(0.01f, 0);
        EXPECT_EQ(ray->GetHitEntity(), c.picked) << c.contacts.size();
    }

    // without a layer the hit is not picked again
    ray->SetLayer(nullptr);
    ray->GetContacts().SetCount(0);
    ray->Update(0.01f, 0);
    EXPECT_EQ(ray->GetHitEntity(), far);
}

TEST_F(RayTest, PickGroupsLetOnlyTheirMembersBePicked)
{
    ray->SetLayer(&layer);
    ray->SetMousePosition(cVector3(960, 600, 0));
    ray->Update(0.01f, 0);
    cpSphere* grid = Spawn<cpSphere>("Grid", "MOUSEDETECTORSPHERE");
    cpSphere* object = Spawn<cpSphere>("Object", "COLLECTIBLE");
    object->JoinGroup("EOs");
    ray->AddGroup("EOs");
    ray->AddGroup("EOs"); // once only
    EXPECT_EQ(ray->GetGroups().GetCount(), 1);
    Touch(grid, 5);
    Touch(object, 40);
    ray->Update(0.01f, 0);
    EXPECT_EQ(ray->GetHitEntity(), object);
    // the grid's contact is still there for the point where the ray meets it
    ASSERT_NE(ray->FindContact(grid), nullptr);
    EXPECT_NEAR(ray->FindContact(grid)->point.z, ray->GetPosition().z + 5, 1e-4);
    EXPECT_EQ(ray->FindContact(ray), nullptr);

    // a member of none of the groups is never picked
    ray->GetContacts().SetCount(0);
    Touch(grid, 5);
    ray->Update(0.01f, 0);
    EXPECT_EQ(ray->GetHitEntity(), nullptr);
}

// before the display exists there is no screen to aim through
class RayWithoutScreen : public InterpreterFixture
{
};

TEST_F(RayWithoutScreen, TheRayIsLeftUnaimed)
{
    ceMouseRayCast ray;
    cLayer layer;
    ray.SetLayer(&layer);
    ray.SetPosition(cVector3(1, 2, 3));
    ray.SetMousePosition(cVector3(960, 600, 0));
    ray.Update(0.01f, 0);
    EXPECT_FLOAT_EQ(ray.GetPosition().x, 1);
    EXPECT_FLOAT_EQ(ray.GetPosition().z, 3);
    EXPECT_TRUE(std::isfinite(ray.GetEnd().x));
    EXPECT_FLOAT_EQ(ray.GetEnd().x, 0);
}

TEST_F(WorldTest, ADetectorSphereConsumesAClickOnce)
{
    world->CreateBodyClasses();
    ceMouseDetectorSphere* sphere = Spawn<ceMouseDetectorSphere>("MouseDetector", "MOUSEDETECTORSPHERE");
    ASSERT_NE(sphere, nullptr);
    EXPECT_TRUE(sphere->IsInGroup("MouseDetectorSpheres"));
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 1.0f);
    EXPECT_FALSE(sphere->ConsumeClick());
    sphere->SetClicked();
    sphere->SetClicked();
    EXPECT_TRUE(sphere->ConsumeClick());
    EXPECT_FALSE(sphere->ConsumeClick());
    sphere->SetHover();
    EXPECT_TRUE(sphere->IsHovered());
    sphere->ClearHover();
    EXPECT_FALSE(sphere->IsHovered());
}
