// The particle system base: slots sized once and reset, camera-facing quads for live slots only with their
// corners and atlas cells, written when first read as the build left them, slot allocation when slots are
// free and when all are live, the camera axes and the world-space transform.
#include "ParticleFixture.h"
#include "render/cBody.h"
#include "tests/scene/MeshReadback.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

using ParticleSystemTest = ParticleTest;

// eight slots, six of them live, turned, scaled and in cells of an atlas of 2, under a tilted camera
void Scatter(cParticleSystem& system)
{
    system.SetParticleCount(8);
    system.SetAtlasGrid(2);
    system.SetFrame(1);
    system.SetBillboardAxes(cVector3(0.3f, -0.2f, 1), cVector3(0.1f, 1, 0.2f));
    for (int i = 0; i < 8; i++)
    {
        if (i == 2 || i == 5) continue;
        cParticle& p = system.GetParticles()[i];
        p = system.GetTemplate();
        p.position = cVector3(float(i), 2.5f - float(i), 0.25f * float(i));
        p.width = p.height = 1.5f + float(i);
        p.scale = 0.75f;
        p.rotation = 0.4f * float(i);
        p.colour = 0xFF102030u + uint32_t(i);
        p.frame = int8_t(i % 3 - 1);
    }
}

TEST_F(ParticleSystemTest, QuadsWrittenAtTheFirstReadAreThoseOfTheSlotsAndAxesAsBuilt)
{
    // each change comes between a build and the first read; the read finds what a system read right
    // after the same build holds
    const std::pair<const char*, std::function<void(cParticleSystem&)>> changes[] = {
        {"nothing", [](cParticleSystem&) {}},
        {"axes from vectors",
         [](cParticleSystem& s) { s.SetBillboardAxes(cVector3(1, 0, 0), cVector3(0, 0, 1)); }},
        {"axes from a view",
         [](cParticleSystem& s)
         {
             cMatrix4 view;
             cMatrix4::RotateY(view, 1.0f);
             s.SetViewMatrix(view);
         }},
        {"system frame", [](cParticleSystem& s) { s.SetFrame(3); }},
        {"atlas grid", [](cParticleSystem& s) { s.SetAtlasGrid(4); }},
        {"slots reset", [](cParticleSystem& s) { s.ResetParticles(0, 4); }},
        {"fewer slots", [](cParticleSystem& s) { s.SetParticleCount(3); }},
        {"more slots", [](cParticleSystem& s) { s.SetParticleCount(40); }},
    };
    cParticleSystem eager;
    Scatter(eager);
    eager.Build();
    const std::string expected = UsedGeometry(eager);
    ASSERT_EQ(expected.size(), size_t(6 * (4 * 24 + 6 * 2)));
    for (const auto& [what, change] : changes)
    {
        cParticleSystem system;
        Scatter(system);
        system.Build();
        // what the simulation reads is there before anything is written
        EXPECT_EQ(system.GetDrawnCount(), 6) << what;
        EXPECT_EQ(system.GetVertexCount(), 24) << what;
        EXPECT_EQ(system.GetIndexCount(0), 36) << what;
        EXPECT_FALSE(system.IsDirty()) << what;
        EXPECT_TRUE(system.IsGeometryPending()) << what;
        change(system);
        EXPECT_EQ(UsedGeometry(system), expected) << what;
        EXPECT_FALSE(system.IsGeometryPending()) << what;
    }
}

TEST_F(ParticleSystemTest, AnUnreadBuildIsSupersededAndAReadWritesOnce)
{
    cParticleSystem system;
    system.SetParticleCount(4);
    for (int i = 0; i < 4; i++)
        Live(system, i, float(i), 0, 0);
    system.Build();
    // every slot was live at the build: allocation cycles on the drawn count alone
    EXPECT_EQ(system.AllocParticle(), 1);
    EXPECT_EQ(system.AllocParticle(), 2);
    EXPECT_TRUE(system.IsGeometryPending());

    // built again before anything read: the second build's slots are the ones drawn
    system.GetParticles()[0].alive = false;
    system.GetParticles()[2].alive = false;
    system.GetParticles()[3].position.y = 5;
    system.Build();
    EXPECT_EQ(system.GetDrawnCount(), 2);
    cParticleSystem twin;
    twin.SetParticleCount(4);
    Live(twin, 1, 1, 0, 0);
    Live(twin, 3, 3, 5, 0);
    twin.Build();
    EXPECT_EQ(UsedGeometry(system), UsedGeometry(twin));

    // the quads are written once: a slot moved behind the system's back shows only after the next build
    system.GetParticles()[1].position.x = 9;
    EXPECT_EQ(UsedGeometry(system), UsedGeometry(twin));
    system.Build();
    EXPECT_EQ(VertexAt(system, 0).x, 8.5f);

    // a build with nothing live leaves nothing to write
    system.ResetParticles(0, 4);
    system.Build();
    EXPECT_EQ(system.GetDrawnCount(), 0);
    EXPECT_FALSE(system.IsGeometryPending());
}

TEST_F(ParticleSystemTest, DrawsOneQuadPerLiveSlotOnly)
{
    cParticleSystem system;
    EXPECT_EQ(system.GetVertexFormat(), VERTEX_XYZ_DIFFUSE_TEX1);
    EXPECT_EQ(system.GetIndexFormat(), INDEX_16);
    EXPECT_EQ(system.GetSlotCount(), 1);
    system.SetParticleCount(4);
    system.Build();
    EXPECT_EQ(system.GetDrawnCount(), 0);
    EXPECT_EQ(system.GetVertexCount(), 0);
    EXPECT_EQ(system.GetIndexCount(0), 0);
    EXPECT_FALSE(system.IsDirty());

    Live(system, 2, 0, 0, 0);
    system.Build();
    EXPECT_EQ(system.GetDrawnCount(), 1);
    EXPECT_EQ(system.GetVertexCount(), 4);
    EXPECT_EQ(system.GetIndexCount(0), 6);
    // storage for every slot, used only for the drawn ones
    EXPECT_GE(system.GetAllocatedVertexBytes(), 4 * 4 * 24);
    EXPECT_GE(system.GetAllocatedIndexBytes(0), 4 * 6 * 2);

    Live(system, 0, 5, 0, 0);
    system.Build();
    ASSERT_EQ(system.GetDrawnCount(), 2);
    // slots in order: the second quad is slot 2's, on vertices 4 to 7
    EXPECT_EQ(VertexAt(system, 0).x, 4.5f);
    EXPECT_EQ(VertexAt(system, 4).x, -0.5f);
    const uint16_t expected[12] = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(IndexAt(system, i), expected[i]) << i;
}

TEST_F(ParticleSystemTest, CornersAreQuarterTurnsOfTheFirstInTheCameraPlane)
{
    struct Case
    {
        const char* what;
        float width, height, scale, rotation;
        cVector3 position, right, up;
        float corners[4][3]; // vertices 0 to 3
    };
    const float half = 1.5707963267948966f;
    const Case cases[] = {
        {"square at the origin",
         2,
         2,
         1,
         0,
         {0, 0, 0},
         {1, 0, 0},
         {0, 1, 0},
         {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}}},
        {"scaled and moved",
         1,
         1,
         4,
         0,
         {10, 20, 30},
         {1, 0, 0},
         {0, 1, 0},
         {{8, 22, 30}, {12, 22, 30}, {8, 18, 30}, {12, 18, 30}}},
        {"a quarter turn counter-clockwise",
         2,
         2,
         1,
         half,
         {0, 0, 0},
         {1, 0, 0},
         {0, 1, 0},
         {{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}}},
        {"camera looking down x",
         2,
         2,
         1,
         0,
         {0, 0, 0},
         {0, 0, 1},
         {0, 1, 0},
         {{0, 1, -1}, {0, 1, 1}, {0, -1, -1}, {0, -1, 1}}},
        // a particle wider than tall is drawn as the square of its half-diagonal, turned
        {"width and height differ",
         4,
         2,
         1,
         0,
         {0, 0, 0},
         {1, 0, 0},
         {0, 1, 0},
         {{-2, 1, 0}, {1, 2, 0}, {-1, -2, 0}, {2, -1, 0}}},
    };
    for (const Case& c : cases)
    {
        cParticleSystem system;
        system.SetParticleCount(1);
        // the axes go in directly: up x forward is the right axis
        system.SetBillboardAxes(cVector3::Cross(c.right, c.up), c.up);
        ASSERT_NEAR(system.GetRight().x, c.right.x, 1e-6f) << c.what;
        ASSERT_NEAR(system.GetRight().z, c.right.z, 1e-6f) << c.what;
        cParticle& p = Live(system, 0, c.position.x, c.position.y, c.position.z);
        p.width = c.width;
        p.height = c.height;
        p.scale = c.scale;
        p.rotation = c.rotation;
        p.colour = 0x80402010u; // every bit of the colour reaches the vertices, beside the position
        system.Build();
        for (int i = 0; i < 4; i++)
        {
            Vertex v = VertexAt(system, i);
            EXPECT_NEAR(v.x, c.corners[i][0], 1e-5f) << c.what << " vertex " << i;
            EXPECT_NEAR(v.y, c.corners[i][1], 1e-5f) << c.what << " vertex " << i;
            EXPECT_NEAR(v.z, c.corners[i][2], 1e-5f) << c.what << " vertex " << i;
            EXPECT_EQ(v.colour, 0x80402010u) << c.what;
        }
    }
}

TEST_F(ParticleSystemTest, EveryQuadHasTheBitsOfItsParticlesCornersCellAndColour)
{
    // many slots, live and dead in runs that cross the blocks the build collects them in, with turned and
    // unturned particles of every size and cell: each quad must be, bit for bit, the one the corner rule
    // gives for its particle, and the six indices of every drawn quad its own, also after the count grew
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float rotations[] = {0, -0.0f, 0.3f, -2.5f, 1.5707963f, 100.0f, 1e-20f, nan};
    const float sizes[] = {2, 0.75f, 13, 0, -1, 1e-30f, 7.5f};
    const int frames[] = {-1, 0, 3, -1, 5, 127, -128, 2};
    const uint32_t colours[] = {0x80402010u, 0xFF800001u, 0x00000001u, 0xFFFFFFFFu, 0, 0x7F7FFFFFu};
    auto bits = [](float value)
    {
        uint32_t b;
        std::memcpy(&b, &value, sizeof b);
        return b;
    };

    cParticleSystem system;
    system.SetAtlasGrid(3);
    system.SetFrame(4);
    cMatrix4 view;
    cMatrix4::RotateX(view, 0.9f);
    cMatrix4 turn;
    cMatrix4::RotateY(turn, -0.4f);
    system.SetViewMatrix(view * turn);
    system.SetParticleCount(5);
    Live(system, 3, 1, 2, 3);
    system.Build();
    ASSERT_EQ(system.GetDrawnCount(), 1);

    const int n = 700;
    system.SetParticleCount(uint16_t(n));
    std::vector<int> live;
    for (int i = 0; i < n; i++)
    {
        // runs of live and dead slots of changing lengths
        if ((i / 7) % 3 == 1 || i % 11 == 0 || (i >= 250 && i < 262)) continue;
        cParticle& p = Live(system, i, float(i) * 0.5f - 100, float(i % 13) - 6, 1.0f / float(i + 1));
        p.width = sizes[i % 7];
        p.height = sizes[(i + 3) % 7];
        p.scale = i % 5 == 0 ? 2.5f : 1;
        p.rotation = rotations[i % 8];
        p.frame = int8_t(frames[i % 8]);
        p.colour = colours[i % 6];
        live.push_back(i);
    }
    system.Build();
    ASSERT_EQ(system.GetDrawnCount(), int(live.size()));
    EXPECT_EQ(system.GetVertexCount(), 4 * int(live.size()));
    EXPECT_EQ(system.GetIndexCount(0), 6 * int(live.size()));

    const cVector3 r = system.GetRight(), w = system.GetUp();
    const float k = 1.0f / 3.0f;
    for (size_t d = 0; d < live.size(); d++)
    {
        const cParticle& p = system.GetParticles()[live[d]];
        int f = p.frame == -1 ? 4 : p.frame;
        float u = float(f % 3) * k, v = float(f / 3) * k;
        float hx = -p.width * 0.5f * p.scale, hy = p.height * 0.5f * p.scale;
        float c0x = hx, c0y = hy;
        if (p.rotation != 0)
        {
            float c = std::cos(p.rotation), s = std::sin(p.rotation);
            c0x = hx * c - hy * s;
            c0y = hx * s + hy * c;
        }
        // corners c0 to c3 go to vertices 0, 1, 3 and 2
        const float corners[4][2] = {{c0x, c0y}, {c0y, -c0x}, {-c0x, -c0y}, {-c0y, c0x}};
        const int place[4] = {0, 1, 3, 2};
        const float cells[4][2] = {{u, v}, {u + k, v}, {u + k, v + k}, {u, v + k}};
        for (int c = 0; c < 4; c++)
        {
            float cx = corners[c][0], cy = corners[c][1];
            const float want[3] = {p.position.x + cx * r.x + cy * w.x, p.position.y + cx * r.y + cy * w.y,
                                   p.position.z + cx * r.z + cy * w.z};
            Vertex got = VertexAt(system, int(4 * d) + place[c]);
            const float have[3] = {got.x, got.y, got.z};
            // which NaN a sum of two passes on is the compiler's choice of operand order: any NaN will do
            for (int a = 0; a < 3; a++)
                if (std::isnan(want[a]))
                    EXPECT_TRUE(std::isnan(have[a]))
                        << "slot " << live[d] << " corner " << c << " axis " << a;
                else
                    EXPECT_EQ(bits(have[a]), bits(want[a]))
                        << "slot " << live[d] << " corner " << c << " axis " << a;
            EXPECT_EQ(got.colour, p.colour) << "slot " << live[d];
            EXPECT_EQ(bits(got.u), bits(cells[c][0])) << "slot " << live[d] << " corner " << c;
            EXPECT_EQ(bits(got.v), bits(cells[c][1])) << "slot " << live[d] << " corner " << c;
        }
        const int quad[6] = {0, 1, 2, 3, 2, 1};
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(IndexAt(system, int(6 * d) + i), 4 * int(d) + quad[i]) << "quad " << d;
    }

    // all dead again: nothing drawn, and the storage kept for the next build
    for (int i : live)
        system.GetParticles()[i].alive = false;
    system.Build();
    EXPECT_EQ(system.GetDrawnCount(), 0);
    EXPECT_EQ(system.GetVertexCount(), 0);
    EXPECT_EQ(system.GetIndexCount(0), 0);
}

TEST_F(ParticleSystemTest, LiveSlotsAreFoundInOrderWhateverTheBytesBesideTheirFlags)
{
    // ranges of every length around the eight slots looked at together, starting anywhere, over flags in
    // patterns, with the bytes that share the flag's four set to anything
    const int n = 300;
    cParticleSystem system;
    system.SetParticleCount(uint16_t(n));
    cParticle* slots = system.GetParticles().GetData();
    for (int pattern = 0; pattern < 4; pattern++)
    {
        for (int i = 0; i < n; i++)
        {
            bool alive = pattern == 0   ? true
                         : pattern == 1 ? false
                         : pattern == 2 ? (i * 7) % 5 < 2
                                        : i % 9 == 4;
            unsigned char* bytes = reinterpret_cast<unsigned char*>(&slots[i]);
            bytes[1] = bytes[2] = bytes[3] = (i % 3 == 0) ? 0xFF : uint8_t(i);
            slots[i].alive = alive;
        }
        const int ranges[][2] = {{0, n},  {0, 0}, {5, 6},    {3, 10},   {1, 17},
                                 {8, 16}, {0, 7}, {13, 299}, {250, 300}};
        for (const auto& range : ranges)
        {
            std::vector<int> expected;
            for (int i = range[0]; i < range[1]; i++)
                if (slots[i].alive) expected.push_back(i);
            for (bool wide : {false, true})
            {
                if (wide && !cParticleSystem::HasWideLanes()) continue;
                std::vector<int> live(size_t(n) + 1, -1);
                int count =
                    wide ? cParticleSystem::CollectLiveWide(slots, range[0], range[1], live.data())
                         : cParticleSystem::CollectLiveOneByOne(slots, range[0], range[1], live.data());
                live.resize(size_t(count));
                EXPECT_EQ(live, expected) << "pattern " << pattern << ", " << range[0] << " to " << range[1]
                                          << (wide ? ", eight at a time" : ", one by one");
            }
        }
    }
}

TEST_F(ParticleSystemTest, TheDrawnCountIsTheLiveSlotsWhateverTheBytesBesideTheirFlags)
{
    // counts around the groups and runs the flags are added up in, all or some live, with the bytes that
    // share a flag's four all set: a count that let them or a run's sum carry into it would be off
    for (int n : {1, 3, 15, 16, 17, 239, 240, 241, 255, 256, 257, 511, 1000})
        for (int pattern = 0; pattern < 3; pattern++)
        {
            cParticleSystem system;
            system.SetParticleCount(uint16_t(n));
            cParticle* slots = system.GetParticles().GetData();
            int live = 0;
            for (int i = 0; i < n; i++)
            {
                unsigned char* bytes = reinterpret_cast<unsigned char*>(&slots[i]);
                bytes[1] = bytes[2] = bytes[3] = 0xFF;
                slots[i].alive = pattern == 0 || (pattern == 1 && i % 3 != 1);
                live += slots[i].alive ? 1 : 0;
            }
            system.Build();
            EXPECT_EQ(system.GetDrawnCount(), live) << n << " slots, pattern " << pattern;
            EXPECT_EQ(system.GetVertexCount(), 4 * live) << n << " slots, pattern " << pattern;
        }
}

TEST_F(ParticleSystemTest, AtlasCellsOfTheSystemAndOfEachParticle)
{
    struct Case
    {
        int grid, systemFrame, particleFrame;
        float u, v, k;
    };
    const Case cases[] = {
        {1, 0, -1, 0, 0, 1}, // the defaults: the whole texture
        {2, -1, -1, 0, 0, 1},
        {2, 0, 3, 0.5f, 0.5f, 0.5f},
        {2, -1, 3, 1, 1, 1}, // the particle's cell with the whole texture's size
        {2, 1, -1, 0.5f, 0, 0.5f},
        {4, 6, -1, 0.5f, 0.25f, 0.25f},
        {4, 0, 13, 0.25f, 0.75f, 0.25f},
        {0, 1, -1, 0, 1, 1},              // no cells: taken as one, never divided by
        {4, 0, -6, -0.5f, -0.25f, 0.25f}, // the remainder and the quotient take the frame's sign
        {2, 0, 127, 0.5f, 31.5f, 0.5f},
        {3, -1, -128, -2, -42, 1},
    };
    // each case in a system of its own, and all of them one after another in one system built again
    cParticleSystem shared;
    shared.SetParticleCount(1);
    for (bool again : {false, true})
        for (const Case& c : cases)
        {
            cParticleSystem fresh;
            cParticleSystem& system = again ? shared : fresh;
            system.SetAtlasGrid(c.grid);
            system.SetFrame(c.systemFrame);
            system.SetParticleCount(1);
            Live(system, 0, 0, 0, 0).frame = int8_t(c.particleFrame);
            system.Build();
            const float expected[4][2] = {
                {c.u, c.v}, {c.u + c.k, c.v}, {c.u, c.v + c.k}, {c.u + c.k, c.v + c.k}};
            for (int i = 0; i < 4; i++)
            {
                Vertex v = VertexAt(system, i);
                EXPECT_FLOAT_EQ(v.u, expected[i][0])
                    << again << " " << c.grid << " " << c.systemFrame << " " << c.particleFrame << " #" << i;
                EXPECT_FLOAT_EQ(v.v, expected[i][1])
                    << again << " " << c.grid << " " << c.systemFrame << " " << c.particleFrame << " #" << i;
            }
        }
}

TEST_F(ParticleSystemTest, AllocationTakesFreeSlotsThenCyclesWhenAllWereDrawn)
{
    cParticleSystem none;
    EXPECT_EQ(none.AllocParticle(), -1);

    cParticleSystem system;
    system.SetParticleCount(3);
    EXPECT_EQ(system.AllocParticle(), 0); // the cursor stays on a free slot
    EXPECT_EQ(system.AllocParticle(), 0);
    Live(system, 0, 0, 0, 0);
    EXPECT_EQ(system.AllocParticle(), 1);
    Live(system, 1, 0, 0, 0);
    Live(system, 2, 0, 0, 0);
    // all live but not yet drawn: the search comes round to where it began, every time
    EXPECT_EQ(system.AllocParticle(), 1);
    EXPECT_EQ(system.AllocParticle(), 1);

    system.Build();
    ASSERT_EQ(system.GetDrawnCount(), 3);
    std::vector<int> taken;
    for (int i = 0; i < 5; i++)
        taken.push_back(system.AllocParticle());
    EXPECT_EQ(taken, (std::vector<int>{2, 0, 1, 2, 0}));

    // once a slot is free at the next build, the search finds it again
    system.GetParticles()[1].alive = false;
    system.Build();
    EXPECT_EQ(system.AllocParticle(), 1);
}

TEST_F(ParticleSystemTest, CountGrowsStorageByWholeBlocksAndResetsOnlyNewSlots)
{
    cParticleSystem system;
    system.SetParticleCount(0);
    EXPECT_EQ(system.GetParticles().GetCapacity(), 0);
    system.SetParticleCount(4);
    EXPECT_EQ(system.GetParticles().GetCapacity(), int(16 * sizeof(cParticle)));
    for (int i = 0; i < 4; i++)
    {
        const cParticle& p = system.GetParticles()[i];
        EXPECT_FALSE(p.alive);
        EXPECT_EQ(p.frame, -1);
        // never written before the reset, which keeps them
        EXPECT_EQ(p.baseColour, 0u);
        EXPECT_EQ(p.scale, 0.0f);
    }
    Live(system, 1, 7, 0, 0).scale = 3;
    system.GetParticles()[1].baseColour = 0xFF102030u;
    system.ResetParticles(1, 2);
    EXPECT_FALSE(system.GetParticles()[1].alive);
    EXPECT_EQ(system.GetParticles()[1].position.x, 0.0f);
    EXPECT_EQ(system.GetParticles()[1].scale, 3.0f);
    EXPECT_EQ(system.GetParticles()[1].baseColour, 0xFF102030u);

    Live(system, 0, 9, 0, 0);
    Live(system, 3, 9, 0, 0);
    system.SetParticleCount(20);
    EXPECT_EQ(system.GetParticleCount(), 20);
    EXPECT_EQ(system.GetParticles().GetCapacity(), int(32 * sizeof(cParticle)));
    EXPECT_TRUE(system.GetParticles()[3].alive);
    for (int i = 4; i < 20; i++)
        EXPECT_FALSE(system.GetParticles()[i].alive) << i;
    system.SetParticleCount(2);
    EXPECT_EQ(system.GetParticleCount(), 2);
    EXPECT_EQ(system.GetParticles().GetCapacity(), int(32 * sizeof(cParticle)));
    EXPECT_EQ(system.GetParticles()[0].position.x, 9.0f);

    // an empty range resets nothing but still asks for a build
    system.Build();
    system.ResetParticles(1, 1);
    EXPECT_TRUE(system.IsDirty());
    EXPECT_TRUE(system.GetParticles()[0].alive);
}

TEST_F(ParticleSystemTest, CountsBeyondSixteenBitIndicesAreClampedWithAWarning)
{
    cParticleSystem system;
    system.SetParticleCount(20000);
    EXPECT_EQ(system.GetParticleCount(), cParticleSystem::MAX_PARTICLES);
    EXPECT_EQ(Logged(),
              (std::vector<std::string>{
                  "Warning: Particle count 20000 is more than the 16384 slots a system holds; 16384 used."}));
    Live(system, 16383, 0, 0, 0);
    system.Build();
    ASSERT_EQ(system.GetDrawnCount(), 1);
    EXPECT_EQ(IndexAt(system, 0), 0);
    // the last slot's quad, were all live, would use vertices up to 65535
    system.SetParticleCount(16384);
    for (int i = 0; i < 16384; i++)
        Live(system, i, 0, 0, 0);
    system.Build();
    EXPECT_EQ(IndexAt(system, 6 * 16383 + 3), 65535);
}

TEST_F(ParticleSystemTest, CameraAxesFromVectorsAndFromAView)
{
    struct Case
    {
        cVector3 forward, up;
        cVector3 expectForward, expectUp, expectRight;
    };
    const float r = std::sqrt(0.5f);
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
        {{0, 0, 2}, {0, 3, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
        // up leaning forward is straightened
        {{0, 0, 1}, {0, 1, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
        // up leaning back is left as it is
        {{0, 0, 1}, {0, 1, -1}, {0, 0, 1}, {0, r, -r}, {r, 0, 0}},
    };
    for (const Case& c : cases)
    {
        cParticleSystem system;
        system.SetBillboardAxes(c.forward, c.up);
        const cVector3* got[3] = {&system.GetForward(), &system.GetUp(), &system.GetRight()};
        const cVector3* want[3] = {&c.expectForward, &c.expectUp, &c.expectRight};
        for (int a = 0; a < 3; a++)
        {
            EXPECT_NEAR(got[a]->x, want[a]->x, 1e-6f) << a;
            EXPECT_NEAR(got[a]->y, want[a]->y, 1e-6f) << a;
            EXPECT_NEAR(got[a]->z, want[a]->z, 1e-6f) << a;
        }
    }

    // a view turned about y and moved: the axes are the rows of its inverse rotation
    cMatrix4 view;
    cMatrix4::RotateY(view, 0.5f);
    view.m[12] = 30;
    view.m[14] = -4;
    cParticleSystem system;
    system.SetViewMatrix(view);
    EXPECT_NEAR(system.GetRight().x, std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(system.GetRight().z, std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(system.GetUp().y, 1.0f, 1e-6f);
    EXPECT_NEAR(system.GetForward().x, -std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(system.GetForward().z, std::cos(0.5f), 1e-6f);
}

TEST_F(ParticleSystemTest, WorldSpaceSystemsMoveTheirBoundsAndIgnoreTheParent)
{
    cMatrix4 parent;
    cMatrix4::RotateZ(parent, 1.0f);
    parent.m[12] = 10;
    parent.m[13] = 20;
    parent.m[14] = 30;
    cBox box(cVector3(-1, -2, -3), cVector3(1, 2, 3));

    cParticleSystem local;
    local.SetBounds(box);
    local.SetDirty();
    local.UpdateTransform(parent, true);
    EXPECT_EQ(local.GetWorldMatrix().m[12], 10.0f);
    EXPECT_EQ(local.GetWorldBounds().min.x, -1.0f); // only world-space systems move them
    EXPECT_FALSE(local.IsDirty());
    EXPECT_TRUE(local.IsDrawPending(0));

    cParticleSystem world;
    world.SetWorldSpace(true);
    world.SetBounds(box);
    world.UpdateTransform(parent, false);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(world.GetWorldMatrix().m[i], cMatrix4::Identity().m[i]) << i;
    EXPECT_EQ(world.GetWorldBounds().min.x, 9.0f);
    EXPECT_EQ(world.GetWorldBounds().min.y, 18.0f);
    EXPECT_EQ(world.GetWorldBounds().max.z, 33.0f);
    EXPECT_EQ(world.GetLocalBounds().max.z, 3.0f);
    EXPECT_FALSE(world.IsDrawPending(0));

    // hidden, under a body's pass, its bounds still follow the body
    cBody* holder = new cBody;
    cParticleSystem* hidden = new cParticleSystem;
    hidden->SetWorldSpace(true);
    hidden->SetBounds(box);
    hidden->SetVisible(false);
    holder->AddModel(hidden);
    for (float x : {10.0f, 20.0f})
    {
        holder->SetPositionXYZ(x, 0, 0);
        holder->UpdateTransform(cMatrix4(), true);
        EXPECT_EQ(hidden->GetWorldBounds().min.x, x - 1) << x;
    }
    EXPECT_FALSE(hidden->IsDrawPending(0));
    delete holder;
}

} // namespace
