// A garden run headless as fast as the machine allows: bees' worth of moving spheres, flowers with their two
// detector spheres each, jars' worth of spheres riding a conveyor line, the six particle systems of the
// world's presets fed by emitters and pushed by the world's fields, and the pick ray aimed through a headless
// screen. 60 simulated seconds in frames of 1/60 s through the game's playing frame (update and transform
// pass, no drawing); prints simulated seconds per wall second, then the same with four times the bodies, each
// with a digest of the garden's end state: speed work must leave it unchanged.
#include "core/entry.h"
#include "game/cGame.h"
#include "game/cLevel.h"
#include "gui/cInterface.h"
#include "platform/time.h"
#include "platform/win.h"
#include "render/cRenderer.h"
#include "render/cScreen.h"
#include "scene/cParticleSystem.h"
#include "scene/cpeSimplePointEmitter.h"
#include "scene/cpsFlow.h"
#include "scene/cpsGrains.h"
#include "world/cGameWorld.h"
#include "world/ceBug.h"
#include "world/ceFlower.h"
#include "world/ceMouseDetectorSphere.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
const float kFrame = 1.0f / 60.0f;
const float kSeconds = 60.0f;
const float kHalfWidth = 140.0f; // the garden the camera follows: 280 by 200
const float kHalfHeight = 100.0f;

struct Preset
{
    const char* name;
    int particles;
    float rate; // particles a second from its emitter
    int field;
};
const Preset kPresets[] = {
    {"ps_smoke", 1000, 120, cGameWorld::kSmoke},
    {"ps_gravityspark", 1000, 200, cGameWorld::kGravitySparks},
    {"ps_projectilesmoke", 100, 40, cGameWorld::kProjectileSmoke},
    {"ps_spark", 500, 150, cGameWorld::kSparks},
    {"ps_compost", 150, 30, cGameWorld::kCompost},
    {"ps_rainobject0", 1500, 0, cGameWorld::kRain},
};

struct Mover
{
    cPhysicsEntity* body;
    cVector3 velocity;
};

struct Garden
{
    std::vector<Mover> movers;
    std::vector<cpeSimplePointEmitter*> emitters; // owned
    ~Garden()
    {
        for (cpeSimplePointEmitter* emitter : emitters)
            delete emitter;
    }
};

// the world script of the benchmark: a camera over the garden, then the entities
void BuildGarden(cGame* game, int scale, Garden& garden)
{
    cGameWorld* world = game->GetWorld();
    game->BeginWorld();
    world->Execute("SpawnEntity Camera CAMERA");
    world->FindEntity("Camera")->SetPosition(cVector3(0, 0, -150));
    cRandom random(12345);
    auto anywhere = [&]()
    {
        return cVector3(random.FloatRange(-kHalfWidth, kHalfWidth),
                        random.FloatRange(-kHalfHeight, kHalfHeight), random.FloatRange(-20, 0));
    };
    for (int i = 0; i < 30 * scale; i++)
    {
        ceBug* bee = dynamic_cast<ceBug*>(world->SpawnEntity("Bee", "BUG"));
        bee->SetBugClass("bee", false);
        bee->SetRadius(3);
        bee->SetMass(1);
        bee->SetKeepsOwnContacts(true);
        bee->SetPosition(anywhere());
        cVector3 v(random.FloatRange(-30, 30), random.FloatRange(-30, 30), random.FloatRange(-2, 2));
        bee->SetVelocity(v);
        garden.movers.push_back({bee, v});
    }
    for (int i = 0; i < 40 * scale; i++)
    {
        ceFlower* flower = dynamic_cast<ceFlower*>(world->SpawnEntity("Flower", "FLOWER"));
        cVector3 p = anywhere();
        flower->SetPosition(p);
        for (ceMouseDetectorSphere* sphere : {flower->detectorA, flower->detectorB})
            sphere->SetPosition(p);
    }
    for (int i = 0; i < 4 * scale; i++)
    {
        // the jars ride the conveyor along x; their own class sets their place every step
        cPhysicsEntity* jar = dynamic_cast<cPhysicsEntity*>(world->SpawnEntity("Jar", "MOUSEDETECTORSPHERE"));
        jar->JoinGroup("Jars");
        jar->SetMovable(false);
        jar->SetPosition(cVector3(-kHalfWidth + 20.0f * float(i), kHalfHeight, 0));
        garden.movers.push_back({jar, cVector3(12, 0, 0)});
    }
    for (const Preset& preset : kPresets)
    {
        // the world's own presets, in their force fields
        cParticleSystem* system = world->GetParticleSystem(preset.name);
        if (!system) continue;
        if (preset.rate > 0)
        {
            cpeSimplePointEmitter* emitter = new cpeSimplePointEmitter;
            emitter->AddSystem(system);
            emitter->SetRate(preset.rate * float(scale));
            emitter->SetPosition(cVector3(0, 0, -5), 40);
            emitter->SetVelocity(cVector3(0, 0, -10), 5, cpeSimplePointEmitter::SPREAD_BALL);
            garden.emitters.push_back(emitter);
        }
    }
    game->EndWorld();
    game->SetState(cGame::kStatePlaying);
    game->CompleteStateChange();
}

// keeps the movers inside the garden: what the bees' and jars' own classes would do
void Steer(Garden& garden)
{
    for (Mover& mover : garden.movers)
    {
        cVector3 p = mover.body->GetPosition();
        if (p.x < -kHalfWidth || p.x > kHalfWidth) mover.velocity.x = -mover.velocity.x;
        if (p.y < -kHalfHeight || p.y > kHalfHeight) mover.velocity.y = -mover.velocity.y;
        if (p.z < -30 || p.z > 0) mover.velocity.z = -mover.velocity.z;
        if (mover.body->GetMass() > 0)
            mover.body->SetVelocity(mover.velocity);
        else
            mover.body->SetPosition(cVector3(p.x + mover.velocity.x * kFrame, p.y, p.z));
    }
}

// FNV-1a over the bits of the garden's end state
struct Digest
{
    uint64_t hash = 14695981039346656037ull;
    void Bytes(const void* data, size_t size)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; i++)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    void Int(int64_t value) { Bytes(&value, sizeof value); }
    void Float(float value) { Bytes(&value, sizeof value); }
    void Vector(const cVector3& v)
    {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    void Text(const cString& text)
    {
        Int(text.GetLength());
        Bytes(text.CStr(), size_t(text.GetLength()));
    }
};

// every body's world matrix, its children's below it
void DigestTree(Digest& digest, cBody* body)
{
    digest.Text(body->GetName());
    digest.Bytes(&body->GetWorldMatrix(), sizeof(cMatrix4));
    for (int i = 0; i < body->GetChildCount(); i++)
        if (cBody* child = cBody::Of(body->GetChild(i))) DigestTree(digest, child);
}

struct EndState
{
    uint64_t hash;
    int particles;
};

// the entities' saved state and transforms, the rigid bodies' motion, the seed counts, the hovered body and
// every live particle of the presets
EndState DigestWorld(cGame* game)
{
    cGameWorld* world = game->GetWorld();
    Digest digest;
    for (int i = 0; i < world->GetChildCount(); i++)
    {
        cModule* entity = world->GetChild(i);
        digest.Text(entity->GetName());
        digest.Text(entity->SaveScript("", true));
        if (cBody* body = cBody::Of(entity)) DigestTree(digest, body);
    }
    cPhysicsWorld* physics = world->GetPhysicsWorld();
    for (int i = 0; i < physics->GetBodyCount(); i++)
    {
        cPhysicsEntity* body = physics->GetBody(i);
        digest.Text(body->GetName());
        digest.Vector(body->GetBodyPosition());
        digest.Bytes(&body->GetOrientation(), sizeof(cMatrix3));
        digest.Vector(body->GetVelocity());
        digest.Vector(body->GetAngularVelocity());
        digest.Vector(body->GetLinearMomentum());
        digest.Vector(body->GetAngularMomentum());
        digest.Int(body->GetContacts().GetCount());
    }
    digest.Int(physics->GetContacts().GetCount());
    for (float count : world->seedCounts)
        digest.Float(count);
    cBody* hovered = world->GetHoveredBody();
    digest.Text(hovered ? hovered->GetName() : cString("-"));
    int live = 0;
    for (const Preset& preset : kPresets)
    {
        cParticleSystem* system = world->GetParticleSystem(preset.name);
        if (!system) continue;
        digest.Int(system->GetCursor());
        cArray<cParticle>& particles = system->GetParticles();
        for (int i = 0; i < particles.GetCount(); i++)
        {
            const cParticle& particle = particles[i];
            digest.Int(particle.alive);
            if (!particle.alive) continue;
            live++;
            digest.Vector(particle.position);
            digest.Int(particle.baseColour);
            digest.Int(particle.colour);
            digest.Float(particle.width);
            digest.Float(particle.height);
            digest.Float(particle.scale);
            digest.Float(particle.rotation);
            digest.Int(particle.frame);
        }
    }
    return {digest.hash, live};
}

double Run(cGame* game, int scale, int* bodies, EndState* end)
{
    // the garden's random sources are seeded from the tick count: every run starts from the same clock, which
    // moves by the frame's milliseconds, so that runs (and builds) end in the same state
    platform::SetTestClock(platform::TestClock{});
    game->GetWorld()->random = cRandom(1);
    Garden garden;
    BuildGarden(game, scale, garden);
    *bodies = game->GetWorld()->GetPhysicsWorld()->GetBodyCount();
    int frames = int(kSeconds / kFrame + 0.5f);
    auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < frames; frame++)
    {
        // the mouse sweeps the screen so the pick ray keeps finding new bodies
        cInterface::Get()->SetMousePixel((frame * 7) % 1920, 600 + (frame * 3) % 400);
        for (cpeSimplePointEmitter* emitter : garden.emitters)
            emitter->Apply(kFrame);
        Steer(garden);
        game->Tick(kFrame);
        platform::AdvanceTestClock(DWORD((frame + 1) * 1000 / 60 - frame * 1000 / 60));
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *end = DigestWorld(game);
    return double(frames) * kFrame / wall;
}
} // namespace

int main(int argc, char** argv)
{
    // a private user folder of this run (runs side by side must not find each other's window) and the
    // headless platform with a screen of 1920 x 1200
    std::filesystem::path user =
        std::filesystem::temp_directory_path() / ("ostra_garden_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(user / "Morvane" / "Quillmoor");
    std::ofstream(user / "Morvane" / "Quillmoor" / "config.vsc", std::ios::binary)
        << "screensize 1920 1200\r\nfullscreen 0\r\n";
    setenv("XDG_DATA_HOME", user.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", user.c_str(), 1);
    setenv("OSTRA_PLATFORM", "headless", 1);
    // the world is the script below alone, wherever the benchmark is started: in the user folder the game
    // finds no "Data" folder, so no start script loads a world of its own
    std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(user);
    platform::SetConsoleEchoed(false);
    platform::SetDesktopSize(4096, 2560);
    gWindowProcedure = WindowProc;

    cGame* game = new cGame;
    game->Init();
    cLevel* level = new cLevel;
    level->SetStarted(true);
    game->SetLevel(level);
    std::printf("garden: %.0f simulated seconds in frames of 1/60 s, virtual width %d\n", kSeconds,
                cRenderer::GetRenderer() ? cRenderer::GetRenderer()->GetVirtualWidth() : 0);
    // a scale given on the command line runs that one alone (for profiling)
    std::vector<int> scales = {1, 4};
    if (argc > 1) scales = {std::atoi(argv[1])};
    for (int scale : scales)
    {
        std::vector<double> runs;
        int bodies = 0;
        EndState first{}, end{};
        bool same = true;
        for (int i = 0; i < 3; i++)
        {
            runs.push_back(Run(game, scale, &bodies, &end));
            if (i == 0) first = end;
            same = same && end.hash == first.hash;
        }
        std::sort(runs.begin(), runs.end());
        std::printf("%dx bodies (%d rigid bodies): simulated/wall seconds min %.1f median %.1f max %.1f\n",
                    scale, bodies, runs[0], runs[1], runs[2]);
        std::printf("%dx end state: digest %016" PRIx64 ", %d live particles%s\n", scale, first.hash,
                    first.particles, same ? "" : " (RUNS DIFFER: the garden is not deterministic)");
    }
    game->Shutdown();
    delete game;
    std::filesystem::current_path(started);
    std::filesystem::remove_all(user);
    return 0;
}
