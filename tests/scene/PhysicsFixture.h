// What the physics tests share: the console and the interpreter as start-up builds them (bodies join
// groups through it), bodies made and deleted by the test, and one fixed step as the game world runs it:
// the physics world's passes, then every body's integration.
#pragma once

#include "scene/cPhysicsWorld.h"
#include "scene/cpLine.h"
#include "scene/cpPlane.h"
#include "scene/cpPoint.h"
#include "scene/cpSphere.h"
#include "tests/support/InterpreterFixture.h"

#include <memory>
#include <vector>

class PhysicsTest : public InterpreterFixture
{
protected:
    void TearDown() override
    {
        world.reset();
        for (cBoundedObject* body : owned)
            delete body;
        owned.clear();
        InterpreterFixture::TearDown();
    }

    template <typename T> T* Make(const char* name, const cVector3& at = cVector3())
    {
        T* body = NEW T();
        body->SetName(name);
        body->SetPosition(at);
        owned.push_back(body);
        return body;
    }
    cpSphere* Sphere(const char* name, const cVector3& at, float radius = 1.0f, float mass = 1.0f)
    {
        cpSphere* s = Make<cpSphere>(name, at);
        s->SetRadius(radius);
        s->SetMass(mass);
        s->Update(0.0f, 0.0f); // the shape's bounds, as the first update after spawning gives them
        return s;
    }
    // a zero-size bounded object at a point, for the hash alone
    cBoundedObject* Dot(const char* name, const cVector3& at)
    {
        cBoundedObject* o = Make<cBoundedObject>(name, at);
        o->UpdateBounds();
        return o;
    }

    cPhysicsWorld& World()
    {
        if (!world) world = std::make_unique<cPhysicsWorld>();
        return *world;
    }
    void FixedStep(float step = 0.01f)
    {
        World().Step();
        for (int i = 0; i < World().GetBodyCount(); i++)
            World().GetBody(i)->Update(step, step);
    }

    std::unique_ptr<cPhysicsWorld> world;
    std::vector<cBoundedObject*> owned;
};
