// One scene run through the engine's physics and through Bullet in the same process: N spheres of
// mass 1 dropped with random velocities into a box of six planes, under gravity, and a 990-unit ray
// from a camera above the box re-aimed every step (the game's mouse ray), its nearest hit read back.
// Two densities: crowded, and spread as a garden's bodies are. 1,000 fixed steps of 0.01 s, three runs
// each; within a run the engine's sizes take turns every 100 steps, then Bullet's sizes run in turn; min,
// median and max of the time per step.
//
// The same work on both sides: Bullet gets its default broadphase, one solver iteration, static planes,
// no friction and no sleeping (the engine never puts a body to rest). The engine's planes meet lines
// only, so spheres pass through them: the engine's side keeps its spheres in the box with a clamp and a
// bounce of its own after each step, timed with the rest.
#include "base/cRandom.h"
#include "scene/cPhysicsWorld.h"
#include "scene/cpLine.h"
#include "scene/cpPlane.h"
#include "scene/cpSphere.h"

#include <btBulletDynamicsCommon.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
const int kSteps = 1000;
const int kTurn = 100; // steps of one size before the next size's turn
const float kStep = 0.01f;
const float kGravity = -9.81f;
const float kHeight = 30.0f;
const float kRestitution = 0.1f;

// the floor area per sphere is kept whatever N, so the box grows with N and the crowding does not
struct cDensity
{
    const char* name;
    float radius;
    float areaPerSphere;
} const kDensities[] = {
    {"crowded: spheres close to one another on the floor, far more than 128 in a cell of the hash", 0.5f,
     2.0f},
    {"spread: about 100 spheres to a cell of the hash, as bodies stand in a garden", 2.0f, 100.0f},
};

struct cScene
{
    float radius = 0;
    float side = 0; // the box spans 0..side on x and z, 0..kHeight on y
    std::vector<cVector3> positions;
    std::vector<cVector3> velocities;
};

cScene MakeScene(const cDensity& density, int n)
{
    cScene scene;
    const float radius = density.radius;
    scene.radius = radius;
    scene.side = std::sqrt(density.areaPerSphere * static_cast<float>(n));
    cRandom random(12345);
    for (int i = 0; i < n; i++)
    {
        float x = random.FloatRange(radius, scene.side - radius);
        float y = random.FloatRange(kHeight * 0.3f, kHeight - radius);
        float z = random.FloatRange(radius, scene.side - radius);
        scene.positions.push_back(cVector3(x, y, z));
        scene.velocities.push_back(
            cVector3(random.FloatRange(-2, 2), random.FloatRange(-2, 2), random.FloatRange(-2, 2)));
    }
    return scene;
}

// the ray of a camera above one side of the box, its aim circling over the floor once per run
void AimRay(const cScene& scene, int step, cVector3& from, cVector3& to)
{
    float c = scene.side * 0.5f;
    cVector3 camera(c, kHeight + 20.0f, -30.0f);
    float angle = 6.2831853f * static_cast<float>(step) / static_cast<float>(kSteps);
    cVector3 aim(c + 0.3f * scene.side * std::cos(angle), 0.0f, c + 0.3f * scene.side * std::sin(angle));
    cVector3 dir = aim - camera;
    dir.Normalize();
    from = cVector3(camera.x + dir.x * 10.0f, camera.y + dir.y * 10.0f, camera.z + dir.z * 10.0f);
    to = cVector3(camera.x + dir.x * 1000.0f, camera.y + dir.y * 1000.0f, camera.z + dir.z * 1000.0f);
}

struct cResult
{
    double seconds = 0;
    double cpuSeconds = 0; // of this thread alone: the time the machine gave to other work left out
    int rayHits = 0;       // steps whose ray found a sphere
    float meanHeight = 0;  // of the spheres at the end, to see both sides did the same thing
    uint64_t digest = 0;   // of every bit of the engine's spheres at the end, to compare builds
};

double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// FNV-1a over the bytes of a few floats
void Digest(uint64_t& digest, const cVector3& v)
{
    const float f[3] = {v.x, v.y, v.z};
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(f);
    for (size_t i = 0; i < sizeof f; i++)
        digest = (digest ^ bytes[i]) * 1099511628211ull;
}

// --- the engine ---

// one scene in the engine, stepped a number of steps at a time, so that the sizes can take turns within a
// run; only the steps are timed
class cOurs
{
public:
    explicit cOurs(const cScene& scene) : scene(scene), radius(scene.radius)
    {
        // the planes of the box; their facing does not matter, they meet no sphere
        const float s = scene.side;
        const cVector3 planeAt[6] = {cVector3(0, 0, 0), cVector3(0, kHeight, 0), cVector3(0, 0, 0),
                                     cVector3(s, 0, 0), cVector3(0, 0, 0),       cVector3(0, 0, s)};
        for (int i = 0; i < 6; i++)
        {
            cpPlane* plane = new cpPlane();
            plane->SetName(cString("Wall") + cString::FromInt(i, 0));
            plane->SetCanBeHit(false); // as Bullet's ray skips static bodies
            plane->SetPosition(planeAt[i]);
            plane->Update(0.0f, 0.0f);
            plane->UpdateTransform(cMatrix4::Identity(), false);
            world.AddBody(plane);
            planes.push_back(plane);
        }
        const int n = static_cast<int>(scene.positions.size());
        for (int i = 0; i < n; i++)
        {
            cpSphere* sphere = new cpSphere();
            sphere->SetName(cString("Sphere") + cString::FromInt(i, -5));
            sphere->SetRadius(radius);
            sphere->SetMass(1.0f);
            sphere->SetPosition(scene.positions[i]);
            sphere->SetVelocity(scene.velocities[i]);
            sphere->SetRestitution(kRestitution);
            sphere->Update(0.0f, 0.0f);
            world.AddBody(sphere);
            spheres.push_back(sphere);
        }
        ray = new cpLine();
        ray->SetName("RayCast");
        ray->SetKeepsOwnContacts(true);
        ray->SetCanBeHit(false);
        cVector3 from, to;
        AimRay(scene, 0, from, to);
        ray->SetPosition(from);
        ray->SetEnd(to);
        ray->Update(0.0f, 0.0f);
        world.AddBody(ray);
    }

    ~cOurs()
    {
        world.Clear();
        for (cpSphere* sphere : spheres)
            delete sphere;
        for (cpPlane* plane : planes)
            delete plane;
        delete ray;
    }

    void Run(int steps)
    {
        const float s = scene.side;
        cVector3 from, to;
        auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadSeconds();
        for (int end = done + steps; done < end; done++)
        {
            world.Step();
            // the ray's nearest hit, as the game's pick reads it
            const cArray<cContact>& hits = ray->GetContacts();
            float best = 0;
            cPhysicsEntity* picked = nullptr;
            for (int i = 0; i < hits.GetCount(); i++)
            {
                float d = hits[i].point.DistanceSquared(ray->GetBodyPosition());
                if (!picked || d < best)
                {
                    picked = hits[i].Other(ray);
                    best = d;
                }
            }
            if (picked) result.rayHits++;
            AimRay(scene, done + 1, from, to);
            ray->SetPosition(from);
            ray->SetEnd(to);
            // one pass over the bodies, as the game's entities make it: each sphere pushed by gravity in its
            // own update (the step reads no force), integrated, then kept in the box
            for (int i = 0; i < world.GetBodyCount(); i++)
            {
                cPhysicsEntity* body = world.GetBody(i);
                if (body->GetShape() != cPhysicsEntity::SHAPE_SPHERE)
                {
                    body->Update(kStep, kStep);
                    continue;
                }
                body->AddAcceleration(cVector3(0, kGravity, 0));
                body->Update(kStep, kStep);
                // the box: clamp into it and bounce off its walls
                cVector3 p = body->GetBodyPosition();
                cVector3 m = body->GetLinearMomentum();
                float* pc[3] = {&p.x, &p.y, &p.z};
                float* mc[3] = {&m.x, &m.y, &m.z};
                const float hi[3] = {s - radius, kHeight - radius, s - radius};
                bool changed = false;
                for (int a = 0; a < 3; a++)
                {
                    if (*pc[a] < radius)
                    {
                        *pc[a] = radius;
                        if (*mc[a] < 0) *mc[a] = -kRestitution * *mc[a];
                        changed = true;
                    }
                    else if (*pc[a] > hi[a])
                    {
                        *pc[a] = hi[a];
                        if (*mc[a] > 0) *mc[a] = -kRestitution * *mc[a];
                        changed = true;
                    }
                }
                if (changed)
                {
                    body->SetPosition(p);
                    body->SetLinearMomentum(m);
                }
            }
        }
        result.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.cpuSeconds += ThreadSeconds() - cpuStart;
    }

    cResult Finish()
    {
        const int n = static_cast<int>(spheres.size());
        result.digest = 14695981039346656037ull;
        result.meanHeight = 0;
        for (cpSphere* sphere : spheres)
        {
            result.meanHeight += sphere->GetBodyPosition().y / static_cast<float>(n);
            Digest(result.digest, sphere->GetBodyPosition());
            Digest(result.digest, sphere->GetLinearMomentum());
        }
        return result;
    }

private:
    const cScene& scene;
    const float radius;
    cPhysicsWorld world;
    std::vector<cpSphere*> spheres;
    std::vector<cpPlane*> planes;
    cpLine* ray = nullptr;
    int done = 0; // steps made
    cResult result;
};

// --- Bullet ---

cResult RunBullet(const cScene& scene)
{
    const float radius = scene.radius;
    int n = static_cast<int>(scene.positions.size());
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, kGravity, 0));
    world.getSolverInfo().m_numIterations = 1;

    const float s = scene.side;
    struct
    {
        btVector3 normal;
        float constant;
    } walls[6] = {{btVector3(0, 1, 0), 0},   {btVector3(0, -1, 0), -kHeight}, {btVector3(1, 0, 0), 0},
                  {btVector3(-1, 0, 0), -s}, {btVector3(0, 0, 1), 0},         {btVector3(0, 0, -1), -s}};
    std::vector<btCollisionShape*> shapes;
    std::vector<btRigidBody*> bodies;
    std::vector<btDefaultMotionState*> states;
    for (const auto& w : walls)
    {
        btStaticPlaneShape* shape = new btStaticPlaneShape(w.normal, w.constant);
        btDefaultMotionState* state = new btDefaultMotionState();
        btRigidBody::btRigidBodyConstructionInfo info(0, state, shape);
        info.m_friction = 0;
        info.m_restitution = 1;
        btRigidBody* body = new btRigidBody(info);
        world.addRigidBody(body);
        shapes.push_back(shape);
        states.push_back(state);
        bodies.push_back(body);
    }
    btSphereShape* ball = new btSphereShape(radius);
    shapes.push_back(ball);
    btVector3 inertia;
    ball->calculateLocalInertia(1, inertia);
    std::vector<btRigidBody*> spheres;
    for (int i = 0; i < n; i++)
    {
        const cVector3& p = scene.positions[i];
        const cVector3& v = scene.velocities[i];
        btDefaultMotionState* state =
            new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
        btRigidBody::btRigidBodyConstructionInfo info(1, state, ball, inertia);
        info.m_friction = 0;
        info.m_restitution = kRestitution;
        btRigidBody* body = new btRigidBody(info);
        body->setLinearVelocity(btVector3(v.x, v.y, v.z));
        body->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(body);
        states.push_back(state);
        bodies.push_back(body);
        spheres.push_back(body);
    }

    cResult result;
    cVector3 from, to;
    AimRay(scene, 0, from, to);
    auto start = std::chrono::steady_clock::now();
    for (int step = 0; step < kSteps; step++)
    {
        world.stepSimulation(kStep, 0);
        btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
        btCollisionWorld::ClosestRayResultCallback hit(a, b);
        hit.m_collisionFilterMask = btBroadphaseProxy::AllFilter & ~btBroadphaseProxy::StaticFilter;
        world.rayTest(a, b, hit);
        if (hit.hasHit() && hit.m_collisionObject->getCollisionShape() == ball) result.rayHits++;
        AimRay(scene, step + 1, from, to);
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (btRigidBody* body : spheres)
        result.meanHeight += static_cast<float>(body->getCenterOfMassPosition().y()) / static_cast<float>(n);

    for (btRigidBody* body : bodies)
    {
        world.removeRigidBody(body);
        delete body;
    }
    for (btDefaultMotionState* state : states)
        delete state;
    for (btCollisionShape* shape : shapes)
        delete shape;
    return result;
}

std::string LibraryOf(const void* address)
{
    Dl_info info;
    if (dladdr(address, &info) && info.dli_fname) return info.dli_fname;
    return "(unknown)";
}

struct cSpread
{
    double min, median, max;
};

cSpread Spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}
} // namespace

int main(int argc, char** argv)
{
    // "physics_bench <crowded|spread> <N>" runs the engine's side of one scene once, for profiling
    if (argc == 3)
    {
        const cDensity& density = kDensities[std::string(argv[1]) == "spread" ? 1 : 0];
        cScene scene = MakeScene(density, std::atoi(argv[2]));
        cOurs ours(scene);
        ours.Run(kSteps);
        cResult r = ours.Finish();
        std::printf("ours %.1f us per step (%.1f us of this thread's processor time), digest %016llx\n",
                    r.seconds / kSteps * 1e6, r.cpuSeconds / kSteps * 1e6,
                    static_cast<unsigned long long>(r.digest));
        return 0;
    }
    // which code each column runs: the engine's step lives in this program, Bullet's in its libraries
    std::printf("ours:   %s (cHashSpace::Link)\n",
                LibraryOf(reinterpret_cast<const void*>(&cHashSpace::Link)).c_str());
    {
        // the first virtual function of each object, so that the address is Bullet's own code
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        auto code = [](const void* object)
        { return LibraryOf((*static_cast<void* const* const*>(object))[0]); };
        std::printf(
            "Bullet: %s (btDiscreteDynamicsWorld), %s (btDbvtBroadphase), %s (btAlignedAllocSetCustom)\n",
            code(&world).c_str(), code(&broadphase).c_str(),
            LibraryOf(reinterpret_cast<const void*>(&btAlignedAllocSetCustom)).c_str());
    }
    std::printf("        version %d, %s precision\n", btGetVersion(),
                sizeof(btScalar) == 4 ? "single" : "double");
    std::printf("%d steps of %.2f s, 3 runs; time per step min / median / max\n", kSteps, kStep);

    const int counts[] = {50, 200, 1000};
    const int kSizes = 3;
    for (const cDensity& density : kDensities)
    {
        std::printf("\n%s\n(r = %.1f, floor area %.0f per sphere, box %.0f high)\n", density.name,
                    density.radius, density.areaPerSphere, kHeight);
        cScene scenes[kSizes];
        for (int c = 0; c < kSizes; c++)
            scenes[c] = MakeScene(density, counts[c]);
        std::vector<double> ours[kSizes], oursCpu[kSizes], bullet[kSizes], ratio[kSizes];
        cResult lastOurs[kSizes], lastBullet[kSizes];
        for (int run = 0; run < 3; run++)
        {
            // the engine's sizes take turns every kTurn steps, so that a change in the load of the machine
            // falls on all of them alike; then Bullet's sizes in turn
            {
                std::vector<std::unique_ptr<cOurs>> worlds;
                for (int c = 0; c < kSizes; c++)
                    worlds.push_back(std::make_unique<cOurs>(scenes[c]));
                for (int done = 0; done < kSteps; done += kTurn)
                    for (int c = 0; c < kSizes; c++)
                        worlds[c]->Run(kTurn);
                for (int c = 0; c < kSizes; c++)
                    lastOurs[c] = worlds[c]->Finish();
            }
            for (int c = 0; c < kSizes; c++)
            {
                lastBullet[c] = RunBullet(scenes[c]);
                ours[c].push_back(lastOurs[c].seconds / kSteps * 1e6);
                oursCpu[c].push_back(lastOurs[c].cpuSeconds / kSteps * 1e6);
                bullet[c].push_back(lastBullet[c].seconds / kSteps * 1e6);
                ratio[c].push_back(lastOurs[c].seconds / lastBullet[c].seconds);
            }
        }
        cSpread oursAt[kSizes] = {}, bulletAt[kSizes] = {};
        for (int c = 0; c < kSizes; c++)
        {
            cSpread o = Spread(ours[c]), oc = Spread(oursCpu[c]), b = Spread(bullet[c]), r = Spread(ratio[c]);
            oursAt[c] = o;
            bulletAt[c] = b;
            // clang-format off
            std::printf("N = %4d  box side %5.1f  ours %8.1f / %8.1f / %8.1f us   Bullet %8.1f / %8.1f / %8.1f us   ours/Bullet %.2f / %.2f / %.2f\n",
                        counts[c], scenes[c].side, o.min, o.median, o.max, b.min, b.median, b.max, r.min, r.median, r.max);
            std::printf("          ours by the processor time of its thread alone: %8.1f / %8.1f / %8.1f us\n", oc.min, oc.median, oc.max);
            std::printf("          ray hit a sphere in %d / %d steps (Bullet %d / %d); mean height at the end %.2f (Bullet %.2f)\n",
                        lastOurs[c].rayHits, kSteps, lastBullet[c].rayHits, kSteps, lastOurs[c].meanHeight, lastBullet[c].meanHeight);
            std::printf("          ours at the end: digest %016llx of the spheres' positions and momenta\n",
                        static_cast<unsigned long long>(lastOurs[c].digest));
            // clang-format on
        }
        // the fastest run of each is the one least disturbed by the rest of the machine
        std::printf("ours at 1000 / ours at 200 (median per step): %.2f (fastest: %.2f); Bullet's: %.2f "
                    "(fastest: %.2f)\n",
                    oursAt[2].median / oursAt[1].median, oursAt[2].min / oursAt[1].min,
                    bulletAt[2].median / bulletAt[1].median, bulletAt[2].min / bulletAt[1].min);
        // and within each run, whose sizes ran side by side: the engine's time per step at 1000 over its
        // time per step at 200, both over the same stretch of wall time
        std::vector<double> growth, cpuGrowth, bulletGrowth;
        for (size_t run = 0; run < ours[2].size(); run++)
        {
            growth.push_back(ours[2][run] / ours[1][run]);
            cpuGrowth.push_back(oursCpu[2][run] / oursCpu[1][run]);
            bulletGrowth.push_back(bullet[2][run] / bullet[1][run]);
        }
        cSpread g = Spread(growth), gc = Spread(cpuGrowth), bg = Spread(bulletGrowth);
        std::printf("          run by run: ours %.2f / %.2f / %.2f, Bullet's %.2f / %.2f / %.2f (min / "
                    "median / max)\n",
                    g.min, g.median, g.max, bg.min, bg.median, bg.max);
        // the same by the processor time of the thread, which leaves out the time the machine gave to other
        // work in the middle of a turn (the wall time counts it against whichever size was running)
        std::printf("          run by run by the processor time of ours: %.2f / %.2f / %.2f\n", gc.min,
                    gc.median, gc.max);
    }
    return 0;
}
