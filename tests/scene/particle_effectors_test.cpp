// The particle effectors: rate emission with fractions carried over, point emission with its spreads,
// lifetimes and atlas cells in a fixed order of draws, and fields pulling velocities toward a wind.
#include "ParticleFixture.h"

#include "scene/cpeEmitter.h"
#include "scene/cpeField.h"
#include "scene/cpeSimplePointEmitter.h"
#include "scene/cpsDynamic.h"
#include "scene/cpsFlow.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace
{

using ParticleEffectorsTest = ParticleTest;

// an emitter that only notes what it is asked to emit
class CountingEmitter : public cpeEmitter
{
public:
    void Emit(cParticleSystem* system, int count) override { calls.push_back({system, count}); }
    struct Call
    {
        cParticleSystem* system;
        int count;
    };
    std::vector<Call> calls;
};

TEST_F(ParticleEffectorsTest, RatesBecomeWholeEmissionsWithFractionsCarriedOver)
{
    struct Case
    {
        float rate;
        std::vector<int> firstCalls; // particles per target in the first eight steps of 0.01 s
        int perSecond;
    };
    const Case cases[] = {
        {25, {0, 0, 0, 1, 0, 0, 0, 1}, 25},
        {250, {2, 3, 2, 3, 2, 3, 2, 3}, 250},
        {-40, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {0, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    cParticleSystem system;
    for (const Case& c : cases)
    {
        CountingEmitter emitter;
        emitter.SetRate(c.rate);
        emitter.AddSystem(&system);
        std::vector<int> counts;
        int total = 0;
        for (int step = 0; step < 100; step++)
        {
            emitter.calls.clear();
            emitter.Apply(0.01f);
            int n = 0;
            for (const auto& call : emitter.calls)
            {
                EXPECT_EQ(call.system, &system);
                n += call.count > 0 ? call.count : 0;
            }
            if (step < 8) counts.push_back(n);
            total += n;
        }
        EXPECT_EQ(counts, c.firstCalls) << c.rate;
        EXPECT_EQ(total, c.perSecond) << c.rate;
    }
}

TEST_F(ParticleEffectorsTest, EmittersReachEveryTargetInOrderAsOftenAsListed)
{
    cParticleSystem a, b;
    CountingEmitter emitter;
    emitter.AddSystem(&a);
    emitter.AddSystem(nullptr);
    emitter.AddSystem(&b);
    emitter.AddSystem(&a);
    ASSERT_EQ(emitter.GetSystems().GetCount(), 3);
    emitter.SetRate(100);
    emitter.Apply(0.01f);
    ASSERT_EQ(emitter.calls.size(), 3u);
    EXPECT_EQ(emitter.calls[0].system, &a);
    EXPECT_EQ(emitter.calls[1].system, &b);
    EXPECT_EQ(emitter.calls[2].system, &a);
    EXPECT_EQ(emitter.calls[2].count, 1);

    // a burst leaves the accumulator alone
    emitter.SetRate(50);
    emitter.Apply(0.01f);
    emitter.calls.clear();
    emitter.EmitNow(7);
    ASSERT_EQ(emitter.calls.size(), 3u);
    EXPECT_EQ(emitter.calls[1].count, 7);
    EXPECT_FLOAT_EQ(emitter.GetAccumulator(), 0.5f);

    emitter.ClearSystems();
    emitter.calls.clear();
    emitter.EmitNow(3);
    EXPECT_TRUE(emitter.calls.empty());

    // the real emitter into the same system twice: two particles per call
    cpsDynamic system;
    system.SetParticleCount(8);
    cpeSimplePointEmitter point;
    point.AddSystem(&system);
    point.AddSystem(&system);
    point.SetRate(100);
    point.Apply(0.01f);
    int live = 0;
    for (int i = 0; i < 8; i++)
        live += system.GetParticles()[i].alive;
    EXPECT_EQ(live, 2);
}

TEST_F(ParticleEffectorsTest, SpreadsAreBallsDiscsAndRingsAroundTheBase)
{
    struct Case
    {
        int mode;
        bool fixedLength; // every offset exactly the radius long
        bool planar;      // in the x-y plane
    };
    const Case cases[] = {
        {cpeSimplePointEmitter::SPREAD_BALL, false, false},
        {cpeSimplePointEmitter::SPREAD_DISC, false, true},
        {cpeSimplePointEmitter::SPREAD_RING, true, true},
    };
    for (const Case& c : cases)
    {
        cpsDynamic system;
        system.SetParticleCount(300);
        system.SetLifetime(2.0f);
        cpeSimplePointEmitter emitter;
        emitter.AddSystem(&system);
        emitter.SetPosition(cVector3(1, 2, 3), 0);
        emitter.SetVelocity(cVector3(0, 0, -10), 5, c.mode);
        emitter.EmitNow(300);
        float shortest = 10, longest = 0, highest = 0;
        for (int i = 0; i < 300; i++)
        {
            const cParticle& p = system.GetParticles()[i];
            const cDynamicParticle& m = system.GetMotion()[i];
            ASSERT_TRUE(p.alive);
            EXPECT_EQ(p.position.x, 1.0f);
            EXPECT_EQ(p.position.z, 3.0f);
            cVector3 offset(m.velocity.x, m.velocity.y, m.velocity.z + 10);
            float length = offset.Length();
            shortest = std::min(shortest, length);
            longest = std::max(longest, length);
            highest = std::max(highest, std::fabs(offset.z));
            if (c.fixedLength)
            {
                EXPECT_NEAR(length, 5.0f, 1e-4f) << i;
            }
            EXPECT_LE(length, 5.0f + 1e-4f);
            EXPECT_GE(m.lifetime, 1.0f);
            EXPECT_LT(m.lifetime, 2.0f);
        }
        if (!c.fixedLength)
        {
            EXPECT_LT(shortest, 1.0f) << c.mode;
            EXPECT_GT(longest, 4.5f) << c.mode;
        }
        if (c.planar)
        {
            EXPECT_EQ(highest, 0.0f) << c.mode;
        }
        else
        {
            EXPECT_GT(highest, 3.0f);
        }
    }
}

TEST_F(ParticleEffectorsTest, DrawsComeInAFixedOrderPerParticle)
{
    cpsDynamic system;
    system.SetParticleCount(4);
    system.SetLifetime(2.0f);
    system.SetSpin(0.5f);
    cpeSimplePointEmitter emitter;
    emitter.AddSystem(&system);
    emitter.SetColor(0xFF00FF00u);
    emitter.SetScale(3);
    emitter.SetPosition(cVector3(0, 0, 0), 2); // ball: magnitude, elevation, azimuth
    emitter.SetVelocity(cVector3(1, 1, 1), 5, cpeSimplePointEmitter::SPREAD_RING); // ring: azimuth only
    emitter.SetFrameRange(1, 3);
    emitter.EmitNow(1);

    uint32_t s[6];
    s[0] = Step(0xEA38A250u);
    for (int i = 1; i < 6; i++)
        s[i] = Step(s[i - 1]);
    const double pi = 3.14159265358979323846;
    double rho = Uniform(s[0]) * 2, e = Uniform(s[1]) * pi - pi / 2, a = Uniform(s[2]) * 2 * pi - pi;
    double ring = Uniform(s[3]) * 2 * pi - pi;
    const cParticle& p = system.GetParticles()[0];
    const cDynamicParticle& m = system.GetMotion()[0];
    EXPECT_NEAR(p.position.x, rho * std::cos(a) * std::cos(e), 1e-4);
    EXPECT_NEAR(p.position.y, rho * std::sin(a), 1e-4);
    EXPECT_NEAR(p.position.z, -rho * std::cos(a) * std::sin(e), 1e-4);
    EXPECT_NEAR(m.velocity.x, 1 + 5 * std::cos(ring), 1e-4);
    EXPECT_NEAR(m.velocity.y, 1 + 5 * std::sin(ring), 1e-4);
    EXPECT_EQ(m.velocity.z, 1.0f);
    EXPECT_NEAR(m.lifetime, 1 + Uniform(s[4]), 1e-5);
    EXPECT_EQ(p.frame, int(1 + (uint64_t(s[5]) * 3 >> 32)));
    EXPECT_EQ(m.spin, 0.5f);
    EXPECT_EQ(p.baseColour, 0xFF00FF00u);
    EXPECT_EQ(p.scale, 3.0f);
    EXPECT_EQ(emitter.GetRandom().seed, s[5]);

    // the same start, the same particles
    cpsDynamic again;
    again.SetParticleCount(4);
    again.SetLifetime(2.0f);
    cpeSimplePointEmitter twin = emitter;
    twin.ClearSystems();
    twin.AddSystem(&again);
    twin.GetRandom().seed = 0xEA38A250u;
    twin.EmitNow(1);
    EXPECT_EQ(again.GetParticles()[0].position.y, p.position.y);
    EXPECT_EQ(again.GetMotion()[0].lifetime, m.lifetime);
}

TEST_F(ParticleEffectorsTest, AtlasCellsFromARangeAndTheRangesWithoutChoice)
{
    struct Case
    {
        int first, last;
        bool spreads; // both spreads balls: eight draws a particle
        std::set<int> frames;
        int drawsPerParticle;
    };
    const Case cases[] = {
        {0, 3, false, {0, 1, 2, 3}, 2}, // the lifetime's and the frame's
        {0, 3, true, {0, 1, 2, 3}, 8},  {0, 1, true, {0, 1}, 8},
        {2, 2, false, {2}, 1},          {-1, 3, false, {-1}, 1}, // the template's frame
        {3, -1, false, {-1}, 1},        {4, 3, false, {-1}, 1},  // ends before it starts: no cell to choose
        {5, 0, false, {-1}, 1},
    };
    for (const Case& c : cases)
    {
        cpsDynamic system;
        system.SetParticleCount(64);
        cpeSimplePointEmitter emitter;
        emitter.AddSystem(&system);
        emitter.SetFrameRange(c.first, c.last);
        if (c.spreads)
        {
            emitter.SetPosition(cVector3(0, 0, 0), 1);
            emitter.SetVelocity(cVector3(0, 0, 0), 1, cpeSimplePointEmitter::SPREAD_BALL);
        }
        emitter.EmitNow(1);
        uint32_t expected = 0xEA38A250u;
        for (int i = 0; i < c.drawsPerParticle; i++)
            expected = Step(expected);
        EXPECT_EQ(emitter.GetRandom().seed, expected) << c.first << " " << c.last;
        emitter.EmitNow(63);
        std::set<int> frames;
        for (int i = 0; i < 64; i++)
            frames.insert(system.GetParticles()[i].frame);
        EXPECT_EQ(frames, c.frames) << c.first << " " << c.last << " " << c.spreads;
    }
}

TEST_F(ParticleEffectorsTest, EmissionNeedsSlotsAndAWholeLifetime)
{
    // no slots: nothing taken, nothing written
    cpsDynamic empty;
    cpeSimplePointEmitter emitter;
    emitter.AddSystem(&empty);
    emitter.EmitNow(5);
    EXPECT_EQ(empty.GetParticleCount(), 0);

    // a template lifetime of 0 gives particles that never die
    cpsDynamic system;
    system.SetParticleCount(2);
    cpeSimplePointEmitter forever;
    forever.AddSystem(&system);
    forever.EmitNow(1);
    EXPECT_EQ(system.GetMotion()[0].lifetime, 0.0f);
    system.Animate(1000.0f);
    EXPECT_TRUE(system.GetParticles()[0].alive);

    // a system without motion records still gets the particles
    cParticleSystem plain;
    plain.SetParticleCount(2);
    cpeSimplePointEmitter into;
    into.AddSystem(&plain);
    into.SetPosition(cVector3(4, 5, 6), 0);
    into.EmitNow(1);
    EXPECT_TRUE(plain.GetParticles()[0].alive);
    EXPECT_EQ(plain.GetParticles()[0].position.z, 6.0f);

    // a full flow system: the emission overwrites in turn, one slot a frame
    cpsFlow flow;
    flow.SetParticleCount(3);
    cpeSimplePointEmitter burst;
    burst.AddSystem(&flow);
    burst.EmitNow(3);
    flow.Build();
    burst.SetPosition(cVector3(9, 0, 0), 0);
    burst.EmitNow(2);
    EXPECT_EQ(flow.GetParticles()[0].position.x, 9.0f); // after the cursor, which the last search left on 2
    EXPECT_EQ(flow.GetParticles()[1].position.x, 9.0f);
    EXPECT_EQ(flow.GetParticles()[2].position.x, 0.0f);
}

TEST_F(ParticleEffectorsTest, OneEmitterTellsEachKindOfTargetApartAndKeepsItsDrawsWhenSlotsRunOut)
{
    // kinds in turn through one emitter: the dynamic ones get motion records, the plain one none
    cParticleSystem plain;
    cpsDynamic dynamic;
    cpsFlow flow;
    plain.SetParticleCount(4);
    dynamic.SetParticleCount(4);
    flow.SetParticleCount(4);
    dynamic.SetLifetime(2.0f);
    flow.SetLifetime(2.0f);
    cpeSimplePointEmitter emitter;
    emitter.SetVelocity(cVector3(1, 2, 3), 0, cpeSimplePointEmitter::SPREAD_BALL);
    for (cParticleSystem* target :
         {&plain, static_cast<cParticleSystem*>(&dynamic), static_cast<cParticleSystem*>(&flow), &plain,
          static_cast<cParticleSystem*>(&dynamic)})
        emitter.AddSystem(target);
    emitter.EmitNow(1);
    for (cParticleSystem* system :
         {&plain, static_cast<cParticleSystem*>(&dynamic), static_cast<cParticleSystem*>(&flow)})
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(system->GetParticles()[i].alive, i < (system == &flow ? 1 : 2)) << i;
    for (cpsDynamic* system : {&dynamic, static_cast<cpsDynamic*>(&flow)})
        for (int i = 0; i < (system == &flow ? 1 : 2); i++)
        {
            const cDynamicParticle& m = system->GetMotion()[i];
            EXPECT_EQ(m.velocity.x, 1.0f);
            EXPECT_EQ(m.velocity.z, 3.0f);
            EXPECT_GE(m.lifetime, 1.0f);
            EXPECT_LT(m.lifetime, 2.0f);
        }

    // into a system without slots the first particle's draws are made before the slot is missed, and the
    // emission stops there: one step of the generator (the lifetime) for a burst of five
    cpsDynamic empty;
    cpeSimplePointEmitter lone;
    lone.AddSystem(&empty);
    uint32_t before = lone.GetRandom().seed;
    lone.EmitNow(5);
    EXPECT_EQ(lone.GetRandom().seed, Step(before));
}

TEST_F(ParticleEffectorsTest, FieldsAccelerateAndPullTowardTheWind)
{
    cpsDynamic system;
    system.SetParticleCount(3);
    for (int i = 0; i < 2; i++)
        Live(system, i, 0, 0, 0);
    system.GetMotion()[0].velocity = cVector3(10, -4, 2);
    system.GetMotion()[2].velocity = cVector3(1, 1, 1); // not alive: untouched
    // the rest of a record is left as it is, down to the sign of a zero
    system.GetMotion()[0].spin = 2;
    system.GetMotion()[0].age = -0.0f;
    system.GetMotion()[0].lifetime = 3;

    cpeField field;
    EXPECT_EQ(field.GetAcceleration().z, 15.0f);
    EXPECT_EQ(field.GetStrength(), 0.5f);
    field.AddSystem(&system);
    field.Apply(0.01f);
    const cVector3& v = system.GetMotion()[0].velocity;
    EXPECT_FLOAT_EQ(v.x, 10 * 0.995f);
    EXPECT_FLOAT_EQ(v.y, -4 * 0.995f);
    EXPECT_FLOAT_EQ(v.z, (2 + 0.15f) * 0.995f);
    EXPECT_FLOAT_EQ(system.GetMotion()[1].velocity.z, 0.15f * 0.995f);
    EXPECT_EQ(system.GetMotion()[2].velocity.z, 1.0f);
    EXPECT_TRUE(std::signbit(system.GetMotion()[0].age));
    EXPECT_EQ(system.GetMotion()[0].spin, 2.0f);
    EXPECT_EQ(system.GetMotion()[0].lifetime, 3.0f);

    // without acceleration: 0.995 per step, toward a wind of 0
    field.SetAcceleration(cVector3(0, 0, 0));
    for (int step = 0; step < 100; step++)
        field.Apply(0.01f);
    EXPECT_NEAR(v.x, 10 * std::pow(0.995, 101), 1e-4);

    // toward a wind, and no pull at strength 0
    field.SetWind(cVector3(4, 5, 45), 0.3f);
    for (int step = 0; step < 5000; step++)
        field.Apply(0.01f);
    EXPECT_NEAR(v.y, 5.0f, 1e-3f);
    EXPECT_NEAR(v.z, 45.0f, 1e-3f);
    field.SetWind(cVector3(0, 0, 0), 0);
    field.SetAcceleration(cVector3(0, 0, 8));
    field.Apply(0.5f);
    EXPECT_NEAR(v.z, 49.0f, 1e-3f);

    // systems without motion records are passed over
    cParticleSystem plain;
    plain.SetParticleCount(1);
    Live(plain, 0, 0, 0, 0);
    cpeField other;
    other.AddSystem(&plain);
    other.Apply(0.01f);
    EXPECT_TRUE(plain.GetParticles()[0].alive);
}

TEST_F(ParticleEffectorsTest, FieldsPushEachLiveSlotAsAloneAndLeaveTheRestOfItsRecord)
{
    // a field looks at the flags of many slots at once and works their records four in a row at a time:
    // each live slot must come out as the rule for one says, the other fields of its record untouched to
    // the bit, and dead slots not at all. The slots hold a stretch of 64 all alive, one of full, gapped and
    // dead rows, eights of a full row and a row with gaps and of a dead row and a full one, a dead eight,
    // then a row of four with gaps and a short tail
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<char> alive(64, 1);
    for (int i = 0; i < 64; i++)
    {
        int row = i / 4 % 3;
        alive.push_back(row == 0 || (row == 1 && i % 3 != 1));
    }
    const char rest[] = {1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1,
                         0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1};
    alive.insert(alive.end(), rest, rest + sizeof rest);
    const int n = int(alive.size());
    struct Case
    {
        const char* what;
        cVector3 acceleration, wind;
        float strength;
        int listings; // times the system is listed
    };
    const Case cases[] = {
        {"the rain's field", cVector3(0, 0, 8), cVector3(4, 5, 45), 0.3f, 1},
        {"no pull, a negative zero kept", cVector3(1, -0.0f, 18), cVector3(4, 5, 45), 0, 1},
        {"listed twice", cVector3(0, 0, 0), cVector3(0, 0, -1), 0.85f, 2},
    };
    const float dt = 0.01f;
    for (const Case& c : cases)
    {
        cpsDynamic system;
        system.SetParticleCount(uint16_t(n));
        cDynamicParticle* m = system.GetMotion().GetData();
        for (int i = 0; i < n; i++)
        {
            Live(system, i, 0, 0, 0).alive = alive[size_t(i)];
            float f = float(i);
            m[i] = cDynamicParticle{i % 3 ? nan : -0.0f, cVector3(f - 7, i % 4 ? -0.0f : 2 * f, 45 - f),
                                    i % 2 ? -0.0f : f / 3, i % 5 ? 2.0f : nan};
        }
        std::vector<cDynamicParticle> expected(m, m + n);
        const cVector3 a = c.acceleration * dt;
        const float pull = c.strength * dt;
        for (int k = 0; k < c.listings; k++)
            for (int i = 0; i < n; i++)
            {
                if (!alive[size_t(i)]) continue;
                cVector3& v = expected[size_t(i)].velocity;
                for (int axis = 0; axis < 3; axis++)
                {
                    float& x = (&v.x)[axis];
                    x += (&a.x)[axis];
                    if (c.strength != 0) x += ((&c.wind.x)[axis] - x) * pull;
                }
            }
        cpeField field;
        field.SetAcceleration(c.acceleration);
        field.SetWind(c.wind, c.strength);
        for (int k = 0; k < c.listings; k++)
            field.AddSystem(&system);
        field.Apply(dt);
        for (int i = 0; i < n; i++)
            EXPECT_EQ(std::memcmp(&m[i], &expected[size_t(i)], sizeof m[i]), 0) << c.what << ", slot " << i;
    }
}

} // namespace
