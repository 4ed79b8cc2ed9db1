// The particle kinds: ageing and motion of the dynamic kind, the flow kind's curves and fades over a life,
// the grains' placement from the system's own sequence and their wrapping, and the gizmos' modes.
#include "MeshReadback.h"
#include "ParticleFixture.h"

#include "scene/cGizmos.h"
#include "scene/cpeField.h"
#include "scene/cpeSimplePointEmitter.h"
#include "scene/cpsDynamic.h"
#include "scene/cpsFlow.h"
#include "scene/cpsGrains.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

class ParticleKindsTest : public ParticleTest
{
protected:
    // a live particle with its motion record
    static cDynamicParticle& Moving(cpsDynamic& system, int slot, float lifetime, float age = 0)
    {
        Live(system, slot, 0, 0, 0);
        cDynamicParticle& m = system.GetMotion()[slot];
        m = cDynamicParticle{0, cVector3(0, 0, 0), age, lifetime};
        return m;
    }
    static void GrainAlone(cParticle& p, cDynamicParticle& m, float dt, const cBox& box, float alphaMaximum,
                           uint32_t& seed);
};

TEST_F(ParticleKindsTest, DynamicParticlesAgeMoveAndDieAfterAPositiveLifetime)
{
    cpsDynamic system;
    system.SetParticleCount(3);
    EXPECT_EQ(system.GetMotion().GetCount(), 3);
    Moving(system, 0, 1.0f);
    cDynamicParticle& forever = Moving(system, 1, 0.0f);
    forever.velocity = cVector3(2, 0, -4);
    forever.spin = 1.5f;
    Moving(system, 2, 0.0f); // still: keeps its place and angle
    system.GetParticles()[2].position = cVector3(3, 4, 5);
    system.GetParticles()[2].rotation = 0.25f;

    for (int step = 0; step < 2; step++)
    {
        system.Build();
        system.Animate(0.5f);
        EXPECT_TRUE(system.IsDirty());
    }
    EXPECT_TRUE(system.GetParticles()[0].alive); // age 1.0 is not above 1.0
    system.Animate(0.5f);
    EXPECT_FALSE(system.GetParticles()[0].alive);
    EXPECT_FLOAT_EQ(system.GetMotion()[0].age, 1.5f);

    system.Animate(100.0f);
    const cParticle& p = system.GetParticles()[1];
    EXPECT_TRUE(p.alive);
    EXPECT_FLOAT_EQ(p.position.x, 2 * 101.5f);
    EXPECT_FLOAT_EQ(p.position.z, -4 * 101.5f);
    EXPECT_FLOAT_EQ(p.rotation, 1.5f * 101.5f);
    EXPECT_EQ(system.GetParticles()[2].position.y, 4.0f);
    EXPECT_EQ(system.GetParticles()[2].rotation, 0.25f);

    // a dead particle is not aged again
    EXPECT_FLOAT_EQ(system.GetMotion()[0].age, 1.5f);
}

TEST_F(ParticleKindsTest, DynamicResetClearsMotionButKeepsAgeAndLifetime)
{
    cpsDynamic system;
    system.SetParticleCount(2);
    cDynamicParticle& m = Moving(system, 1, 3.0f, 0.5f);
    m.velocity = cVector3(1, 2, 3);
    m.spin = 4;
    system.ResetParticles(0, 2);
    EXPECT_TRUE(system.GetMotion()[1].velocity.IsZero());
    EXPECT_EQ(system.GetMotion()[1].spin, 0.0f);
    EXPECT_EQ(system.GetMotion()[1].age, 0.5f);
    EXPECT_EQ(system.GetMotion()[1].lifetime, 3.0f);
    EXPECT_FALSE(system.GetParticles()[1].alive);

    // storage like the slots', and added particles copy both records
    system.SetParticleCount(17);
    EXPECT_EQ(system.GetMotion().GetCapacity(), int(32 * sizeof(cDynamicParticle)));
    cParticle p = system.GetTemplate();
    p.alive = false;
    p.position = cVector3(1, 1, 1);
    int slot = system.AddParticle(p, cDynamicParticle{1, cVector3(0, 0, 9), 0, 2});
    ASSERT_EQ(slot, 0);
    EXPECT_TRUE(system.GetParticles()[0].alive);
    EXPECT_EQ(system.GetMotion()[0].velocity.z, 9.0f);
}

TEST_F(ParticleKindsTest, FlowFadesInAtItsStartAndOutAtItsEnd)
{
    // lifetime 2, fade-in 0.5, fade-out 1; the default curves: alpha 7F to 3F, size 1, 2 at half, 4
    struct Case
    {
        const char* what;
        float age;
        float size;
        uint32_t colour;
    };
    const Case cases[] = {
        {"just emitted", 0.0f, 1.0f, 0x00FFFFFFu},
        {"fading in", 0.25f, 1.25f, 0x3BE7E7E7u}, // curve at 0.125: 77E7E7E7, alpha halved
        {"middle", 1.0f, 2.0f, 0x5F9F9F9Fu},      // curve at 0.5, unfaded
        {"fading out", 1.5f, 3.0f, 0x276F6F6Fu},  // curve at 0.75: 4F6F6F6F, alpha halved
        {"end of life", 2.0f, 4.0f, 0x00404040u},
    };
    for (const Case& c : cases)
    {
        cpsFlow system;
        system.SetParticleCount(1);
        Moving(system, 0, 2.0f, c.age);
        system.Animate(0.0f);
        const cParticle& p = system.GetParticles()[0];
        EXPECT_FLOAT_EQ(p.width, c.size) << c.what;
        EXPECT_FLOAT_EQ(p.height, c.size) << c.what;
        EXPECT_EQ(p.colour, c.colour) << std::hex << c.what << " " << p.colour;
    }
}

TEST_F(ParticleKindsTest, FlowBaseColourKeepsItsHueAndALifetimeOfZeroLooksLikeItsStart)
{
    cpsFlow system;
    EXPECT_TRUE(system.IsWorldSpace());
    EXPECT_EQ(system.GetMotionTemplate().lifetime, 2.0f);
    EXPECT_EQ(system.GetColorGradient().GetKeyCount(), 2);
    EXPECT_EQ(system.GetSizeCurve().GetKeyCount(), 3);
    system.SetParticleCount(2);
    Moving(system, 0, 2.0f, 0.25f);
    system.GetParticles()[0].baseColour = 0xFF0000FFu;
    // never dies of age: no life fraction, so the start of the curves and no fade toward an end
    Moving(system, 1, 0.0f, 7.0f);
    system.Animate(0.0f);
    EXPECT_EQ(system.GetParticles()[0].colour, 0x7F0000FFu);
    EXPECT_EQ(system.GetParticles()[1].colour, 0x7FFFFFFFu);
    EXPECT_EQ(system.GetParticles()[1].width, 1.0f);
    EXPECT_TRUE(system.GetParticles()[1].alive);

    system.SetFade(0.0f, 0.0f);
    system.GetMotion()[0].age = 1.5f;
    system.Animate(0.0f);
    EXPECT_EQ(system.GetParticles()[0].colour, 0xFF0000FFu);
}

TEST_F(ParticleKindsTest, FlowCurvesChangedBetweenFramesShowInTheNextFrame)
{
    // the curves as read in one frame serve the next only while their keys stay: a key set in place, a
    // key moved at the same count, keys added and all keys cleared show at once; age 0.6 of 2 is unfaded
    struct Change
    {
        const char* what;
        void (*change)(cpsFlow&);
    };
    const Change changes[] = {
        {"keys set in place",
         [](cpsFlow& s)
         {
             s.GetColorGradient().AddColor(1.0f, 0xFF102030u);
             s.GetSizeCurve().AddValue(0.5f, 7.0f);
         }},
        {"keys moved",
         [](cpsFlow& s)
         {
             s.GetColorGradient().Clear();
             s.GetColorGradient().AddColor(0.2f, 0x80FF0000u);
             s.GetColorGradient().AddColor(0.4f, 0x400000FFu);
         }},
        {"a key added", [](cpsFlow& s) { s.GetSizeCurve().AddValue(0.25f, 9.0f); }},
        {"all cleared",
         [](cpsFlow& s)
         {
             s.GetColorGradient().Clear();
             s.GetSizeCurve().Clear();
         }},
    };
    cpsFlow system;
    system.SetParticleCount(1);
    Moving(system, 0, 2.0f, 0.6f);
    system.Animate(0.0f);
    for (const Change& c : changes)
    {
        c.change(system);
        system.Animate(0.0f);
        const cParticle& p = system.GetParticles()[0];
        EXPECT_EQ(p.colour, system.GetColorGradient().Evaluate(0.3f)) << c.what;
        EXPECT_EQ(p.width, system.GetSizeCurve().Evaluate(0.3f)) << c.what;
    }
}

// every field of two particles and of their motion records, bit for bit
void ExpectSameBits(const cParticle& p, const cDynamicParticle& m, const cParticle& q,
                    const cDynamicParticle& n, const char* what)
{
    auto bits = [](float f)
    {
        uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    EXPECT_EQ(p.alive, q.alive) << what;
    EXPECT_EQ(bits(p.position.x), bits(q.position.x)) << what;
    EXPECT_EQ(bits(p.position.y), bits(q.position.y)) << what;
    EXPECT_EQ(bits(p.position.z), bits(q.position.z)) << what;
    EXPECT_EQ(p.baseColour, q.baseColour) << what;
    EXPECT_EQ(p.colour, q.colour) << what;
    EXPECT_EQ(bits(p.width), bits(q.width)) << what;
    EXPECT_EQ(bits(p.height), bits(q.height)) << what;
    EXPECT_EQ(bits(p.scale), bits(q.scale)) << what;
    EXPECT_EQ(bits(p.rotation), bits(q.rotation)) << what;
    EXPECT_EQ(p.frame, q.frame) << what;
    EXPECT_EQ(bits(m.spin), bits(n.spin)) << what;
    EXPECT_EQ(bits(m.velocity.x), bits(n.velocity.x)) << what;
    EXPECT_EQ(bits(m.velocity.y), bits(n.velocity.y)) << what;
    EXPECT_EQ(bits(m.velocity.z), bits(n.velocity.z)) << what;
    EXPECT_EQ(bits(m.age), bits(n.age)) << what;
    EXPECT_EQ(bits(m.lifetime), bits(n.lifetime)) << what;
}

TEST_F(ParticleKindsTest, FlowParticlesTogetherLookAndMoveAsEachDoesAlone)
{
    // a system works its live particles four or eight at a time: each must come out as it does in a system
    // of its own, with the curves read as the curves themselves read, for short and long curves (on both
    // sides of the sizes the lanes look keys up in one or two registers, or search them one by one) and for
    // one whose keys are out of order, and the four-lane pass as the eight-lane one; every kind of age falls
    // in a group of eight, from scattered slots and from runs of live slots side by side, a group spans the
    // blocks the live slots are collected in, and the last group is short
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Curves
    {
        const char* what;
        int keys;
        bool nanKey;
    };
    const Curves curves[] = {
        {"default curves", 0, false}, {"one key", 1, false},     {"seven keys", 7, false},
        {"eight keys", 8, false},     {"ten keys", 10, false},   {"fifteen keys", 15, false},
        {"sixteen keys", 16, false},  {"forty keys", 40, false}, {"a key at NaN", 5, true}};
    // age, lifetime: in the fades, on a key, past the life, immortal, NaN and infinite
    const float ages[][2] = {{0, 2},    {0.25f, 2}, {0.5f, 1},   {0.2f, 1}, {1.9f, 2},     {2.5f, 2},
                             {7, 0},    {3, -1},    {nan, 2},    {1, inf},  {-0.5f, 2},    {0.99f, 1},
                             {1.0f, 1}, {0.1f, 3},  {1e-30f, 1}, {0.7f, 1}, {0.75f, 1.5f}, {2.0f / 9.0f, 1}};
    const int kinds = int(sizeof ages / sizeof ages[0]);
    const int n = 301;
    for (const Curves& c : curves)
    {
        auto setUp = [&](cpsFlow& system, int count)
        {
            system.SetParticleCount(uint16_t(count));
            system.SetFade(0.3f, 0.8f);
            if (c.keys == 0) return;
            system.GetColorGradient().Clear();
            system.GetSizeCurve().Clear();
            for (int k = 0; k < c.keys; k++)
            {
                float t = c.keys > 1 ? float(k) / float(c.keys - 1) : 0.5f;
                system.GetColorGradient().AddColor(t, 0x10305070u * uint32_t(k + 1) + 0x0F000000u);
                system.GetSizeCurve().AddValue(t, float((k * 7) % 5) + 0.5f);
            }
            if (c.nanKey)
            {
                system.GetColorGradient().AddColor(nan, 0xFF00FF00u);
                system.GetSizeCurve().AddValue(nan, 9);
            }
        };
        cpsFlow together;
        setUp(together, n);
        for (int i = 0; i < n; i++)
        {
            if (i % 5 == 3 && (i < 100 || i > 230)) continue; // dead slots between live ones, and a run
            cDynamicParticle& m = Moving(together, i, ages[i % kinds][1], ages[i % kinds][0]);
            m.velocity = i % 4 == 0 ? cVector3(0, 0, 0) : cVector3(float(i), -2, 0.5f);
            m.spin = i % 3 == 0 ? 0.0f : 1.5f;
            cParticle& p = together.GetParticles()[i];
            p.position = cVector3(float(i), 1, -3);
            p.rotation = i % 7 == 0 ? -0.0f : 0.25f;
            p.baseColour = i % 6 == 1 ? 0x8000FF00u : 0;
        }
        std::vector<cParticle> before(together.GetParticles().GetData(),
                                      together.GetParticles().GetData() + n);
        std::vector<cDynamicParticle> motion(together.GetMotion().GetData(),
                                             together.GetMotion().GetData() + n);
        together.Animate(0.05f);
        // the four-lane pass (processors without AVX2) gives the same bits as the pass this one took
        cpsFlow plain;
        setUp(plain, n);
        std::copy(before.begin(), before.end(), plain.GetParticles().GetData());
        std::copy(motion.begin(), motion.end(), plain.GetMotion().GetData());
        plain.AnimateWith(0.05f, false);
        for (int i = 0; i < n; i++)
        {
            std::string what = std::string(c.what) + ", four lanes, slot " + std::to_string(i);
            ExpectSameBits(together.GetParticles()[i], together.GetMotion()[i], plain.GetParticles()[i],
                           plain.GetMotion()[i], what.c_str());
        }
        for (int i = 0; i < n; i++)
        {
            cpsFlow alone;
            setUp(alone, 1);
            alone.GetParticles()[0] = before[size_t(i)];
            alone.GetMotion()[0] = motion[size_t(i)];
            alone.Animate(0.05f);
            std::string what = std::string(c.what) + ", slot " + std::to_string(i);
            ExpectSameBits(together.GetParticles()[i], together.GetMotion()[i], alone.GetParticles()[0],
                           alone.GetMotion()[0], what.c_str());
            const cParticle& p = together.GetParticles()[i];
            const cDynamicParticle& m = motion[size_t(i)];
            if (!before[size_t(i)].alive) continue;
            float f = m.lifetime > 0 ? m.age / m.lifetime : 0.0f;
            float size = together.GetSizeCurve().Evaluate(f);
            EXPECT_TRUE(std::memcmp(&p.width, &size, sizeof size) == 0)
                << what << ": " << p.width << " " << size;
            uint32_t rgb = p.baseColour ? p.baseColour : together.GetColorGradient().Evaluate(f);
            EXPECT_EQ(p.colour & 0xFFFFFF, rgb & 0xFFFFFF) << what;
        }
    }
}

TEST_F(ParticleKindsTest, FlowLooksLeftByThePassReadAsTheEagerPassMadeThem)
{
    // the eight-lane pass may leave the looks of groups where nobody dies to the first reader: whatever
    // comes between the pass and the reading (or is the reading), the slots, the records, the quads and the
    // drawn count must be those of the four-lane pass, which makes every look at once. Groups with and
    // without a death, a short last group and a run; a full system, where an emitter overwrites a live slot
    struct Between
    {
        const char* what;
        bool full;
        void (*act)(cpsFlow&, bool wide);
    };
    const Between cases[] = {
        {"read at once", false, [](cpsFlow&, bool) {}},
        {"curves changed", false,
         [](cpsFlow& s, bool)
         {
             s.GetColorGradient().AddColor(0.5f, 0xFF00FF00u);
             s.GetSizeCurve().AddValue(0.3f, 9.0f);
         }},
        {"fades changed", false, [](cpsFlow& s, bool) { s.SetFade(0.01f, 0.02f); }},
        {"pushed by a field", false,
         [](cpsFlow& s, bool)
         {
             cpeField field;
             field.SetAcceleration(cVector3(0, -9, 1));
             field.SetWind(cVector3(3, 0, 0), 0.5f);
             field.AddSystem(&s);
             field.Apply(0.1f);
         }},
        {"emitted into dead slots", false,
         [](cpsFlow& s, bool)
         {
             cpeSimplePointEmitter emitter;
             emitter.SetVelocity(cVector3(1, 2, 3), 1, cpeSimplePointEmitter::SPREAD_BALL);
             emitter.AddSystem(&s);
             emitter.EmitNow(5);
         }},
        {"emitted into a full system", true,
         [](cpsFlow& s, bool)
         {
             cpeSimplePointEmitter emitter;
             emitter.AddSystem(&s);
             emitter.EmitNow(3);
         }},
        {"built, then emitted into a full system", true,
         [](cpsFlow& s, bool)
         {
             s.Build();
             cpeSimplePointEmitter emitter;
             emitter.AddSystem(&s);
             emitter.EmitNow(3);
         }},
        {"a second pass", false, [](cpsFlow& s, bool wide) { s.AnimateWith(0.05f, wide); }},
        {"partly reset", false, [](cpsFlow& s, bool) { s.ResetParticles(4, 12); }},
    };
    const int n = 45;
    auto setUp = [&](cpsFlow& system, bool full)
    {
        system.SetParticleCount(uint16_t(n));
        system.SetFade(0.3f, 0.8f);
        for (int i = 0; i < n; i++)
        {
            if (!full && i % 9 == 4 && i > 20) continue;
            // slots 20 and 33 die in this pass (unless the system is full), the others live on
            float age = !full && (i == 20 || i == 33) ? 1.98f : 0.04f * float(i);
            cDynamicParticle& m = Moving(system, i, 2.0f, age);
            m.velocity = cVector3(float(i), -1, 0.5f);
            m.spin = i % 3 == 0 ? 0.0f : 1.5f;
            system.GetParticles()[i].position = cVector3(1, float(i), 2);
            system.GetParticles()[i].baseColour = i % 7 == 1 ? 0x8000FF00u : 0;
        }
    };
    for (const Between& c : cases)
    {
        cpsFlow left, eager;
        setUp(left, c.full);
        setUp(eager, c.full);
        left.Animate(0.05f);
        eager.AnimateWith(0.05f, false);
        c.act(left, cParticleSystem::HasWideLanes());
        c.act(eager, false);
        left.Build();
        eager.Build();
        EXPECT_EQ(left.GetDrawnCount(), eager.GetDrawnCount()) << c.what;
        ASSERT_EQ(left.GetVertexCount(), eager.GetVertexCount()) << c.what;
        EXPECT_EQ(std::memcmp(left.GetVertexData(), eager.GetVertexData(),
                              sizeof(Vertex) * size_t(eager.GetVertexCount())),
                  0)
            << c.what;
        for (int i = 0; i < n; i++)
        {
            std::string what = std::string(c.what) + ", slot " + std::to_string(i);
            ExpectSameBits(left.GetParticles()[i], left.GetMotion()[i], eager.GetParticles()[i],
                           eager.GetMotion()[i], what.c_str());
        }
    }
}

TEST_F(ParticleKindsTest, BuildDrawsTheSlotsLiveAfterThePassAndWhatWasWrittenSince)
{
    // the pass keeps its count of the live slots for the next build, which must still see slots emitted,
    // killed through the accessor or reset after the pass or a later pass, and a second build the same count
    struct After
    {
        const char* what;
        void (*act)(cpsFlow&);
    };
    const After cases[] = {
        {"nothing", [](cpsFlow&) {}},
        {"emitted",
         [](cpsFlow& s)
         {
             cpeSimplePointEmitter emitter;
             emitter.AddSystem(&s);
             emitter.EmitNow(4);
         }},
        {"killed", [](cpsFlow& s) { s.GetParticles()[2].alive = false; }},
        {"reset", [](cpsFlow& s) { s.ResetParticles(0, 10); }},
        {"built twice", [](cpsFlow& s) { s.Build(); }},
        // a pass that keeps no count of its own (slot 7 dies in it) leaves none from the pass before
        {"a four-lane pass", [](cpsFlow& s) { s.AnimateWith(0.05f, false); }},
    };
    for (const After& c : cases)
    {
        cpsFlow system;
        system.SetParticleCount(70);
        for (int i = 0; i < 61; i++)
            if (i % 4 != 1) // every tenth dies in the first pass, slot 7 in the second
                Moving(system, i, 1.0f, i % 10 == 0 ? 0.99f : i == 7 ? 0.92f : 0.1f);
        system.Animate(0.05f);
        c.act(system);
        system.Build();
        int live = 0;
        for (int i = 0; i < 70; i++)
            live += system.GetParticles()[i].alive ? 1 : 0;
        EXPECT_EQ(system.GetDrawnCount(), live) << c.what;
    }
}

TEST_F(ParticleKindsTest, FlowPassesFindEveryLiveSlotWhereverItWasMadeLive)
{
    // the eight-lane pass looks for live slots only where the last pass and the emitters since can have
    // left them, as long as nothing else wrote the slots: over frames of emitting around the end of the
    // slots, into a full system, and between them slots made live or dead through the accessors, added,
    // reset and grown, every slot must come out as the four-lane pass over all slots makes it
    struct Event
    {
        int frame;
        void (*act)(cpsFlow&);
    };
    const Event events[] = {
        {7, [](cpsFlow& s) { Moving(s, 13, 1.0f, 0.5f); }},          // a dead slot made live by hand
        {9, [](cpsFlow& s) { s.GetParticles()[20].alive = false; }}, // a live one killed by hand
        {11,
         [](cpsFlow& s) {
             s.AddParticle(s.GetTemplate(), cDynamicParticle{0, cVector3(1, 0, 0), 0, 3});
         }},
        {23, [](cpsFlow& s) { s.ResetParticles(5, 30); }},
        {31, [](cpsFlow& s) { s.SetParticleCount(56); }},
        {47, [](cpsFlow& s) { s.Build(); }}, // a full system overwrites the slot after the cursor
    };
    cpsFlow wide, plain;
    cpeSimplePointEmitter emitters[2]; // the same draws for each
    cpsFlow* systems[2] = {&wide, &plain};
    for (int k = 0; k < 2; k++)
    {
        systems[k]->SetParticleCount(40);
        systems[k]->SetLifetime(1.5f);
        emitters[k].SetVelocity(cVector3(0, 1, 0), 2, cpeSimplePointEmitter::SPREAD_BALL);
        emitters[k].AddSystem(systems[k]);
    }
    for (int frame = 0; frame < 120; frame++)
    {
        // sparse, then so many that the system fills, then sparse again
        for (cpeSimplePointEmitter& emitter : emitters)
            emitter.EmitNow(frame < 40 ? frame % 3 : frame < 60 ? 4 : frame % 2);
        for (const Event& e : events)
            if (e.frame == frame)
            {
                e.act(wide);
                e.act(plain);
            }
        wide.Animate(0.05f);
        plain.AnimateWith(0.05f, false);
        // read as a field reads them, which leaves the pass's knowledge of the slots as it is: the flags
        // and the ages (a slot the pass missed has not aged)
        ASSERT_EQ(wide.GetParticleCount(), plain.GetParticleCount());
        const cParticle* a = wide.GetSlotsToWrite();
        const cParticle* b = plain.GetSlotsToWrite();
        const cDynamicParticle* m = wide.GetMotionToWrite();
        const cDynamicParticle* q = plain.GetMotionToWrite();
        for (int i = 0; i < wide.GetParticleCount(); i++)
        {
            ASSERT_EQ(a[i].alive, b[i].alive) << "frame " << frame << ", slot " << i;
            ASSERT_EQ(std::memcmp(&m[i], &q[i], sizeof m[i]), 0) << "frame " << frame << ", slot " << i;
        }
    }
    for (int i = 0; i < wide.GetParticleCount(); i++)
        ExpectSameBits(wide.GetParticles()[i], wide.GetMotion()[i], plain.GetParticles()[i],
                       plain.GetMotion()[i], ("slot " + std::to_string(i)).c_str());
}

TEST_F(ParticleKindsTest, AFieldsPushOnFlowParticlesIsDoneByTheirPassOrByWhatComesFirst)
{
    // the eight-lane pass takes a field's push as it loads the velocities; whatever reads or writes the
    // particles between the field and the pass finds them pushed, and the pass must come out as the
    // four-lane one, which finds the push done before it
    struct Case
    {
        const char* what;
        float strength;
        void (*between)(cpsFlow&, cpeField& other);
    };
    const Case cases[] = {
        {"nothing", 0.3f, [](cpsFlow&, cpeField&) {}},
        {"no pull", 0, [](cpsFlow&, cpeField&) {}},
        {"the motion read", 0.3f, [](cpsFlow& s, cpeField&) { EXPECT_GT(s.GetMotion().GetCount(), 0); }},
        {"a second field", 0.3f, [](cpsFlow&, cpeField& other) { other.Apply(0.05f); }},
        {"emitted", 0.3f,
         [](cpsFlow& s, cpeField&)
         {
             cpeSimplePointEmitter emitter;
             emitter.AddSystem(&s);
             emitter.EmitNow(3);
         }},
        {"killed", 0.3f, [](cpsFlow& s, cpeField&) { s.GetParticles()[9].alive = false; }},
    };
    for (const Case& c : cases)
    {
        cpsFlow wide, plain;
        cpeField fields[2][2];
        cpsFlow* systems[2] = {&wide, &plain};
        for (int k = 0; k < 2; k++)
        {
            cpsFlow& s = *systems[k];
            s.SetParticleCount(45);
            for (int i = 0; i < 40; i++)
            {
                // rows and scattered slots, one dying in this pass
                if (i % 11 == 5) continue;
                cDynamicParticle& m = Moving(s, i, 2.0f, i == 30 ? 1.98f : 0.03f * float(i));
                m.velocity = cVector3(i % 4 ? float(i) : 0.0f, 0, 0);
                m.spin = i % 3 ? 0.5f : 0.0f;
            }
            fields[k][0].SetAcceleration(cVector3(1, -2, 8));
            fields[k][0].SetWind(cVector3(4, 5, 45), c.strength);
            fields[k][1].SetAcceleration(cVector3(0, 3, -1));
            fields[k][1].SetWind(cVector3(-1, 0, 2), 0.85f);
            for (cpeField& f : fields[k])
                f.AddSystem(&s);
            fields[k][0].Apply(0.05f);
            c.between(s, fields[k][1]);
        }
        wide.Animate(0.05f);
        plain.AnimateWith(0.05f, false);
        for (int i = 0; i < 45; i++)
            ExpectSameBits(wide.GetParticles()[i], wide.GetMotion()[i], plain.GetParticles()[i],
                           plain.GetMotion()[i],
                           (std::string(c.what) + ", slot " + std::to_string(i)).c_str());
    }
}

TEST_F(ParticleKindsTest, GrainsArePlacedWhenTheCountIsSetInAFixedOrderOfDraws)
{
    cpsGrains a, b;
    EXPECT_TRUE(a.IsWorldSpace());
    EXPECT_EQ(a.GetWorldBounds().min.y, -180.0f);
    EXPECT_EQ(a.GetLocalBounds().max.z, 10.0f);
    EXPECT_EQ(a.GetRandom().seed, 0xEA38A250u);
    a.SetParticleCount(40);
    b.SetParticleCount(40);
    for (int i = 0; i < 40; i++)
    {
        const cParticle& p = a.GetParticles()[i];
        const cParticle& q = b.GetParticles()[i];
        ASSERT_TRUE(p.alive == q.alive && p.position.x == q.position.x && p.position.y == q.position.y &&
                    p.position.z == q.position.z && p.colour == q.colour && p.width == q.width &&
                    p.height == q.height && p.frame == q.frame)
            << i;
    }
    ASSERT_EQ(std::memcmp(a.GetMotion().GetData(), b.GetMotion().GetData(), 40 * sizeof(cDynamicParticle)),
              0);

    // the first grain from the seed: z, y, x, size, colour, frame, then velocity y and x
    uint32_t s[9];
    s[0] = Step(0xEA38A250u);
    for (int i = 1; i < 9; i++)
        s[i] = Step(s[i - 1]);
    const cParticle& p = a.GetParticles()[0];
    const cDynamicParticle& m = a.GetMotion()[0];
    EXPECT_NEAR(p.position.z, -60 + Uniform(s[0]) * 70, 1e-4);
    EXPECT_NEAR(p.position.y, -180 + Uniform(s[1]) * 280, 1e-4);
    EXPECT_NEAR(p.position.x, -70 + Uniform(s[2]) * 170, 1e-4);
    EXPECT_NEAR(p.width, 6 + 9 * Uniform(s[3]), 1e-5);
    EXPECT_EQ(p.height, p.width);
    EXPECT_EQ(p.colour, 0xCF788070u + ((s[4] >> 1) & 0x3F));
    EXPECT_EQ(p.frame, (s[5] >> 1) % 100 < 50 ? 2 : 3);
    EXPECT_NEAR(m.velocity.y, 8 * Uniform(s[6]) - 4, 1e-5);
    EXPECT_NEAR(m.velocity.x, 8 * Uniform(s[7]) - 4, 1e-5);
    EXPECT_EQ(m.velocity.z, 4.0f);
    EXPECT_EQ(m.lifetime, 0.0f);

    for (int i = 0; i < 40; i++)
    {
        const cParticle& g = a.GetParticles()[i];
        EXPECT_TRUE(g.alive);
        EXPECT_EQ(g.rotation, 0.0f);
        EXPECT_TRUE(g.frame == 2 || g.frame == 3);
        uint32_t blue = g.colour & 0xFF;
        EXPECT_TRUE(blue >= 0x70 && blue <= 0xAF) << blue;
        EXPECT_GE(g.position.x, -70.0f);
        EXPECT_LT(g.position.x, 100.0f);
    }

    // a reset places the range anew, further along the sequence, and restores the alpha maximum
    a.SetAlphaMaximum(30);
    a.ResetParticles(0, 1);
    EXPECT_EQ(a.GetAlphaMaximum(), 128.0f);
    EXPECT_NE(a.GetParticles()[0].position.z, b.GetParticles()[0].position.z);
    EXPECT_EQ(a.GetParticles()[1].position.z, b.GetParticles()[1].position.z);
}

TEST_F(ParticleKindsTest, GrainCoordinatesWrapByWholeExtents)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value, lo, hi, expected;
    };
    const Case cases[] = {
        {5, -60, 10, 5},      {10, -60, 10, 10}, // on the maximum: not moved
        {-60, -60, 10, -60},  {15, -60, 10, -55},
        {150, -60, 10, 10},   // two whole extents above lands on the top, as stepping would
        {-201, -60, 10, 9},   // below by two extents and 1
        {1e9f, -60, 10, NAN}, // too far to step: only inside
        {inf, -60, 10, 10},   {-inf, -60, 10, -60},
        {50, 0, 0, 0}, // an empty box holds nothing to wrap into
        {-5, 3, 3, 3},
    };
    for (const Case& c : cases)
    {
        float got = cpsGrains::Wrap(c.value, c.lo, c.hi);
        EXPECT_GE(got, c.lo) << c.value;
        EXPECT_LE(got, c.hi) << c.value;
        if (!std::isnan(c.expected))
        {
            EXPECT_FLOAT_EQ(got, c.expected) << c.value;
        }
    }
}

TEST_F(ParticleKindsTest, GrainsPlacedAnewAfterABuildLeaveTheQuadsAsBuilt)
{
    // the quads are written when first read: grains placed anew between a build and that read must not
    // show in them
    cpsGrains eager, later;
    for (cpsGrains* grains : {&eager, &later})
    {
        grains->SetParticleCount(6);
        grains->SetBillboardAxes(cVector3(0.3f, -0.2f, 1), cVector3(0.1f, 1, 0.2f));
        grains->Build();
    }
    const std::string expected = UsedGeometry(eager);
    later.ResetParticles(0, 6);
    EXPECT_EQ(UsedGeometry(later), expected);
    EXPECT_NE(later.GetParticles()[0].position.x, eager.GetParticles()[0].position.x);
}

TEST_F(ParticleKindsTest, GrainsTellTheNextBuildHowManyLive)
{
    // the pass counts the grains that live on, in whole rows and in groups, for the next Build to draw;
    // grains placed anew before that Build are counted again
    cpsGrains grains;
    grains.SetParticleCount(40);
    grains.SetBillboardAxes(cVector3(0.3f, -0.2f, 1), cVector3(0.1f, 1, 0.2f));
    grains.GetParticles()[3].alive = false;
    grains.GetMotion()[12].lifetime = 0.5f; // dies in the pass
    grains.GetMotion()[12].age = 0.49f;
    grains.Animate(0.05f);
    grains.Build();
    EXPECT_EQ(grains.GetDrawnCount(), 38);
    grains.Animate(0.05f);
    grains.ResetParticles(0, 40);
    grains.Build();
    EXPECT_EQ(grains.GetDrawnCount(), 40);
}

TEST_F(ParticleKindsTest, GrainsFadeTowardTheTopAndJitterOncePerFrame)
{
    cpsGrains grains;
    grains.SetParticleCount(2);
    for (int i = 0; i < 2; i++)
        grains.GetMotion()[i].velocity = cVector3(0, 0, 0);
    grains.GetParticles()[0].position = cVector3(0, 0, 15); // above the top by 5
    grains.GetParticles()[1].position = cVector3(0, 0, -60);
    uint32_t seed = grains.GetRandom().seed;
    uint32_t rgb = grains.GetParticles()[1].colour & 0xFFFFFF;
    grains.Animate(0.0f);
    EXPECT_FLOAT_EQ(grains.GetParticles()[0].position.z, -55.0f);
    EXPECT_EQ(grains.GetParticles()[0].colour >> 24, 118u); // (1 - 5 / 70) x 128
    EXPECT_EQ(grains.GetParticles()[1].colour >> 24, 128u);
    EXPECT_EQ(grains.GetParticles()[1].colour & 0xFFFFFF, rgb);
    // three draws per grain, z first, not scaled by the step
    uint32_t z = Step(seed);
    EXPECT_NEAR(grains.GetMotion()[0].velocity.z, 0.8 * Uniform(z) - 0.4, 1e-6);
    EXPECT_EQ(grains.GetRandom().seed, Step(Step(Step(Step(Step(Step(seed)))))));

    grains.SetAlphaMaximum(0);
    grains.Animate(0.0f);
    EXPECT_EQ(grains.GetParticles()[1].colour >> 24, 0u);
}

TEST_F(ParticleKindsTest, AFrameTakesTheLookBeforeTheMoveAndWrapsAfterIt)
{
    // a flow particle looks its age at the start of the frame, then ages and moves; one that passes its
    // lifetime keeps that last look and dies
    cpsFlow flow;
    flow.SetParticleCount(2);
    Moving(flow, 0, 2.0f, 0.25f).velocity = cVector3(2, 0, 0);
    Moving(flow, 1, 2.0f, 1.75f);
    flow.Animate(0.5f);
    const cParticle& young = flow.GetParticles()[0];
    EXPECT_FLOAT_EQ(young.width, 1.25f); // the curve at 0.125, not at 0.375
    EXPECT_EQ(young.colour, 0x3BE7E7E7u);
    EXPECT_FLOAT_EQ(young.position.x, 1.0f);
    EXPECT_FLOAT_EQ(flow.GetMotion()[0].age, 0.75f);
    EXPECT_FALSE(flow.GetParticles()[1].alive);
    EXPECT_FLOAT_EQ(flow.GetParticles()[1].width, 3.5f);

    // a grain moves by the velocity it had, is wrapped in the same frame, then jittered
    cpsGrains grains;
    grains.SetParticleCount(2);
    grains.GetParticles()[0].position = cVector3(0, 0, 5);
    grains.GetMotion()[0].velocity = cVector3(0, 0, 10);
    grains.GetParticles()[1].position = cVector3(0, 0, 0);
    grains.GetMotion()[1].velocity = cVector3(0, 0, 0);
    uint32_t seed = grains.GetRandom().seed;
    grains.Animate(1.0f);
    EXPECT_FLOAT_EQ(grains.GetParticles()[0].position.z, -55.0f); // 15, above the top by 5
    EXPECT_EQ(grains.GetParticles()[0].colour >> 24, 118u);
    EXPECT_NEAR(grains.GetMotion()[0].velocity.z, 10 + 0.8 * Uniform(Step(seed)) - 0.4, 1e-5);
    // the second grain's draws follow the first's three
    uint32_t second = Step(Step(Step(seed)));
    EXPECT_NEAR(grains.GetMotion()[1].velocity.z, 0.8 * Uniform(Step(second)) - 0.4, 1e-6);
    EXPECT_NEAR(grains.GetMotion()[1].velocity.x, 0.8 * Uniform(Step(Step(Step(second)))) - 0.4, 1e-6);
}

TEST_F(ParticleKindsTest, GrainsDrawInSlotOrderAndADyingGrainDrawsNothing)
{
    // the draws of each grain come in slot order: every grain, and the sequence after them, come out as
    // when the grains are worked in systems of their own one after another. Among them a dead slot, one
    // that dies this frame (it takes no draws), grains leaving the box and one far off
    const int n = 11;
    cpsGrains together;
    together.SetParticleCount(n);
    cParticle* p = together.GetParticles().GetData();
    cDynamicParticle* m = together.GetMotion().GetData();
    p[2].alive = false;
    m[5].lifetime = 0.5f;
    m[5].age = 0.49f;
    p[5].position = cVector3(200, 0, 0); // dies outside the box: left where it is
    p[1].position.z = 9.99f;
    m[1].velocity.z = 30;
    p[6].position.x = -69.5f;
    m[6].velocity.x = -30;
    p[9].position.y = 5e6f;
    p[10].rotation = 1;
    m[10].spin = 2;
    together.SetAlphaMaximum(200);
    std::vector<cParticle> before(p, p + n);
    std::vector<cDynamicParticle> motion(m, m + n);
    const uint32_t start = together.GetRandom().seed;
    uint32_t seed = start;
    together.Animate(0.05f);
    for (int i = 0; i < n; i++)
    {
        cpsGrains alone;
        alone.SetParticleCount(1);
        alone.GetParticles()[0] = before[size_t(i)];
        alone.GetMotion()[0] = motion[size_t(i)];
        alone.SetAlphaMaximum(200);
        alone.GetRandom().seed = seed;
        alone.Animate(0.05f);
        seed = alone.GetRandom().seed;
        ExpectSameBits(p[i], m[i], alone.GetParticles()[0], alone.GetMotion()[0],
                       ("slot " + std::to_string(i)).c_str());
    }
    EXPECT_EQ(together.GetRandom().seed, seed);
    // three draws for each of the nine grains that live on
    uint32_t expected = start;
    for (int i = 0; i < 27; i++)
        expected = Step(expected);
    EXPECT_EQ(seed, expected);
    EXPECT_FALSE(p[5].alive);
    EXPECT_EQ(p[5].position.x, 200.0f);
    EXPECT_LT(p[1].position.z, 0.0f); // wrapped to the bottom
    EXPECT_GT(p[6].position.x, 90.0f);
}

// one grain's frame by the rules for a single grain, its draws taken from seed on
void ParticleKindsTest::GrainAlone(cParticle& p, cDynamicParticle& m, float dt, const cBox& box,
                                   float alphaMaximum, uint32_t& seed)
{
    m.age += dt;
    if (!(m.lifetime <= 0 || m.age <= m.lifetime))
    {
        p.alive = false;
        return;
    }
    if (m.spin != 0) p.rotation += m.spin * dt;
    if (m.velocity.x != 0 || m.velocity.y != 0 || m.velocity.z != 0)
    {
        p.position.x += m.velocity.x * dt;
        p.position.y += m.velocity.y * dt;
        p.position.z += m.velocity.z * dt;
    }
    p.position.x = cpsGrains::Wrap(p.position.x, box.min.x, box.max.x);
    p.position.y = cpsGrains::Wrap(p.position.y, box.min.y, box.max.y);
    p.position.z = cpsGrains::Wrap(p.position.z, box.min.z, box.max.z);
    float height = box.max.z - box.min.z;
    float alpha = height > 0 ? (1 - (p.position.z - box.min.z) / height) * alphaMaximum : alphaMaximum;
    uint32_t a = alpha > 0 ? (alpha < 255 ? uint32_t(alpha) : 255u) : 0u;
    p.colour = (a << 24) | (p.colour & 0x00FFFFFFu);
    for (float* v : {&m.velocity.z, &m.velocity.y, &m.velocity.x})
    {
        seed = Step(seed);
        float r = float(Uniform(seed));
        if (r >= 1) r = std::nextafter(1.0f, 0.0f);
        *v += 0.8f * r - 0.4f;
    }
}

TEST_F(ParticleKindsTest, GrainsWorkedTogetherFollowTheRulesForOneGrain)
{
    // grains are worked several at a time: each must come out as the rules for one grain say, its draws
    // taken after those of every grain before it that lives on. Grains die at every place of a group and in
    // the short group at the end, leave the box by part of an extent or by several, lie on its faces or far
    // off; a box flat on an axis clamps instead of wrapping; some starts put a draw on the generator's top
    // states, which round up to 1 and must stay below it
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        cBox box;
        float alphaMaximum;
        int topDraw; // the draw, counted from 1, whose state is the largest; 0 none
        uint32_t top;
        const cBox* places = nullptr; // the box the grains are placed by, when not the system's
    };
    const float inf = std::numeric_limits<float>::infinity();
    const cBox rain(cVector3(-70, -180, -60), cVector3(100, 100, 10));
    const Case cases[] = {
        {"the rain's box", rain, 128, 0, 0},
        {"the first draw on the top", rain, 200, 1, 0xFFFFFFFFu},
        {"a later grain's y on the top", rain, 128, 5, 0xFFFFFF80u},
        {"a later grain's x just below the top", rain, 128, 12, 0xFFFFFF7Fu},
        {"the sixth grain's y on the top", rain, 128, 17, 0xFFFFFFC0u},
        {"more alpha than a byte holds", rain, 400, 0, 0},
        {"flat in x and z", cBox(cVector3(5, -180, -60), cVector3(5, 100, -60)), 90, 0, 0},
        // an endless extent cannot be stepped by: what lies above the top is clamped to it
        {"open below in y", cBox(cVector3(-70, -inf, -60), cVector3(100, 100, 10)), 128, 0, 0, &rain},
    };
    // places as fractions of the box on each axis: inside, on the faces, out by part of an extent or by
    // several, far off and not a number
    const float places[] = {0.5f, 1.0f, 0.0f, 1.3f, -0.4f, 2.5f, -3.2f, 1e6f, 0.999f, nan, 0.25f};
    const int kinds = int(sizeof places / sizeof places[0]);
    const int n = 45;
    const float dt = 0.05f;
    // 69069 is odd, so it has an inverse modulo 2^32
    uint32_t inverse = cRandom::kTimes;
    for (int k = 0; k < 5; k++)
        inverse *= 2u - cRandom::kTimes * inverse;
    // the grains as they nearly always are, alive, moving and not turning, and mixed with the rest
    for (bool mixed : {false, true})
        for (const Case& c : cases)
        {
            const std::string what = std::string(c.what) + (mixed ? ", mixed" : "");
            cpsGrains together;
            together.SetBounds(c.box);
            together.SetParticleCount(n);
            cParticle* p = together.GetParticles().GetData();
            cDynamicParticle* m = together.GetMotion().GetData();
            const cBox& by = c.places ? *c.places : c.box;
            const cVector3& lo = by.min;
            cVector3 extent = by.max - by.min;
            for (int i = 0; i < n; i++)
            {
                p[i].position = cVector3(lo.x + places[i % kinds] * extent.x,
                                         lo.y + places[(2 * i + 1) % kinds] * extent.y,
                                         lo.z + places[(4 * i + 3) % kinds] * extent.z);
                // some standing still, or nearly: their pushes are seen to the last bit
                m[i].velocity = i % 4 != 1
                                    ? cVector3(float(3 * (i % 5) - 6), float(40 - i), float(25 - 2 * i))
                                : mixed ? cVector3(0, 0, 0)
                                        : cVector3(0, 0, 1e-3f);
                m[i].spin = mixed && i % 7 == 2 ? 1.5f : 0.0f;
                p[i].rotation = 0.5f;
            }
            // never alive, and dying this frame at places 0 to 3 of the groups and in the last one; among
            // the rest one of each that cannot be worked as the others: not alive, still (zeros of both
            // signs) on a negative zero, turning, dying
            p[6].alive = !mixed;
            p[21].alive = false;
            m[8].velocity = cVector3(0, -0.0f, 0);
            p[8].position.x = -0.0f;
            m[25].spin = 1.5f;
            for (int i : {3, 8, 9, 14, 19, 30, 36, 40})
            {
                m[i].lifetime = mixed || i == 40 ? 0.5f : 0.0f;
                m[i].age = 0.49f;
            }
            m[11].lifetime = 0.5f; // ageing, not dying
            m[11].age = 0.2f;
            together.SetAlphaMaximum(c.alphaMaximum);
            uint32_t seed = together.GetRandom().seed;
            if (c.topDraw)
            {
                // the start whose state after topDraw steps is top
                uint32_t times = 1, plus = 0, undo = 1;
                for (int k = 0; k < c.topDraw; k++)
                {
                    times *= cRandom::kTimes;
                    plus = plus * cRandom::kTimes + cRandom::kPlus;
                    undo *= inverse;
                }
                seed = (c.top - plus) * undo;
                ASSERT_EQ(times * seed + plus, c.top);
                together.GetRandom().seed = seed;
            }
            std::vector<cParticle> alone(p, p + n);
            std::vector<cDynamicParticle> motion(m, m + n);
            together.Animate(dt);
            for (int i = 0; i < n; i++)
            {
                if (alone[size_t(i)].alive)
                    GrainAlone(alone[size_t(i)], motion[size_t(i)], dt, c.box, c.alphaMaximum, seed);
                ExpectSameBits(p[i], m[i], alone[size_t(i)], motion[size_t(i)],
                               (what + ", slot " + std::to_string(i)).c_str());
            }
            EXPECT_EQ(together.GetRandom().seed, seed) << what;
        }
}

TEST_F(ParticleKindsTest, AFieldsPushOnGrainsWaitsForTheirPassAndIsSeenAsDoneAtOnce)
{
    // a field leaves its push on grains to their own pass. Whatever reads or writes the grains before that
    // pass must find them pushed, a push must not be lost, doubled or reordered, and the pass must come
    // out as the push done at once and then the pass. Each case does something between the field's
    // application and the pass, to grains that are pushed later and to grains pushed at once
    struct World
    {
        cpsGrains grains;
        cpeField rain, other;
        bool eager = false;
        bool rainListed = true;
        std::vector<cDynamicParticle> seen; // what reads between found

        void Apply(cpeField& field, float dt)
        {
            if (&field == &rain && !rainListed) return;
            if (!eager)
                field.Apply(dt);
            else
                cpeField::PushLive(field.GetPush(dt), grains.GetParticles().GetData(),
                                   grains.GetMotion().GetData(), grains.GetMotionCount());
        }
    };
    struct Case
    {
        const char* what;
        float strength; // the rain field's pull
        void (*between)(World&, float dt);
    };
    const Case cases[] = {
        {"nothing", 0.3f, [](World&, float) {}},
        {"no pull", 0, [](World&, float) {}},
        {"the motion read", 0.3f,
         [](World& w, float)
         {
             cArray<cDynamicParticle>& motion = w.grains.GetMotion();
             w.seen.assign(motion.GetData(), motion.GetData() + motion.GetCount());
         }},
        {"a grain killed", 0.3f, [](World& w, float) { w.grains.GetParticles()[17].alive = false; }},
        {"a grain added", 0.3f,
         [](World& w, float) {
             w.grains.AddParticle(w.grains.GetTemplate(), cDynamicParticle{0, cVector3(1, 2, 3), 0, 0});
         }},
        {"grains placed anew", 0.3f, [](World& w, float) { w.grains.ResetParticles(10, 20); }},
        {"more grains", 0.3f, [](World& w, float) { w.grains.SetParticleCount(52); }},
        {"a second field", 0.3f, [](World& w, float dt) { w.Apply(w.other, dt); }},
        {"the field again", 0.3f, [](World& w, float dt) { w.Apply(w.rain, dt); }},
        {"the field taken off", 0.3f,
         [](World& w, float)
         {
             w.rain.RemoveSystem(&w.grains);
             w.rainListed = false;
         }},
        {"the field turned off", 0.3f,
         [](World& w, float)
         {
             w.rain.SetAcceleration(cVector3(0, 0, 0));
             w.rain.SetWind(cVector3(0, 0, 0), 0);
         }},
    };
    const int n = 45;
    const float dt = 0.05f;
    for (const Case& c : cases)
    {
        World later, eager;
        eager.eager = true;
        for (World* w : {&later, &eager})
        {
            w->rain.SetAcceleration(cVector3(1, -2, 8));
            w->rain.SetWind(cVector3(4, 5, 45), c.strength);
            w->other.SetAcceleration(cVector3(0, 3, -1));
            w->other.SetWind(cVector3(-1, 0, 2), 0.85f);
            if (!w->eager)
            {
                w->rain.AddSystem(&w->grains);
                w->other.AddSystem(&w->grains);
            }
            // rows of eight the pass takes whole, and groups it works four at a time: a dead slot, a
            // turning grain, one dying this frame, the short end
            cpsGrains& g = w->grains;
            g.SetParticleCount(n);
            g.GetParticles()[7].alive = false;
            g.GetMotion()[20].spin = 1.5f;
            g.GetMotion()[30].lifetime = 0.5f;
            g.GetMotion()[30].age = 0.49f;
        }
        for (int frame = 0; frame < 2; frame++)
        {
            const std::string what = std::string(c.what) + ", frame " + std::to_string(frame);
            for (World* w : {&later, &eager})
            {
                w->Apply(w->rain, dt);
                if (frame == 0) c.between(*w, dt);
                w->grains.Animate(dt);
            }
            ASSERT_EQ(later.seen.size(), eager.seen.size()) << what;
            for (size_t i = 0; i < later.seen.size(); i++)
                EXPECT_EQ(std::memcmp(&later.seen[i], &eager.seen[i], sizeof later.seen[i]), 0)
                    << what << ", read of slot " << i;
            ASSERT_EQ(later.grains.GetParticleCount(), eager.grains.GetParticleCount()) << what;
            for (int i = 0; i < later.grains.GetParticleCount(); i++)
                ExpectSameBits(later.grains.GetParticles()[i], later.grains.GetMotion()[i],
                               eager.grains.GetParticles()[i], eager.grains.GetMotion()[i],
                               (what + ", slot " + std::to_string(i)).c_str());
            EXPECT_EQ(later.grains.GetRandom().seed, eager.grains.GetRandom().seed) << what;
        }
    }
}

TEST_F(ParticleKindsTest, GizmosTurnByModeAndBuildAtOnce)
{
    cGizmos gizmos;
    gizmos.SetParticleCount(3);
    ASSERT_EQ(gizmos.GetModes().GetCount(), 3);
    for (int i = 0; i < 3; i++)
        Live(gizmos, i, 0, 0, 0).rotation = 1.0f;
    gizmos.GetModes()[1] = 1;
    gizmos.GetModes()[2] = 7;
    gizmos.Animate(0.25f);
    EXPECT_EQ(gizmos.GetParticles()[0].rotation, 0.0f);
    EXPECT_FLOAT_EQ(gizmos.GetParticles()[1].rotation, 1.0f + 3.14159265f / 2);
    EXPECT_EQ(gizmos.GetParticles()[2].rotation, 1.0f);
    EXPECT_EQ(gizmos.GetDrawnCount(), 3);
    EXPECT_FALSE(gizmos.IsDirty());
    gizmos.ResetParticles(0, 3);
    EXPECT_EQ(gizmos.GetModes()[1], 0);
}

} // namespace
