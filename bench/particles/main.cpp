// The particle presets of a garden: five flow systems and the rain's grains (4,250 slots), filled by point
// emitters, then for 1,000 frames of 0.01 s pushed by their six force fields, animated by their kinds and
// rebuilt into vertices, as the world's update and transform pass do. Against it, a plain loop of this file
// that does the same arithmetic, fused into one pass per particle, on copies of the same arrays taken after
// the fill: the floor of the work, close to what memory allows. Both end states are compared, so that both
// columns are seen to do the same work. Prints the times of three rounds, their ratios, and min, median, max.
#include "base/cRandom.h"
#include "scene/cpeField.h"
#include "scene/cpeSimplePointEmitter.h"
#include "scene/cpsFlow.h"
#include "scene/cpsGrains.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Advances one particle state in two ways and times both. Fill builds an Engine from the Presets
// table, Copy snapshots it into Plain records, RunEngine and RunPlain then advance their own side
// by kFrames steps, and Compare sets the end states against each other. Copy has to come after
// Fill and before RunEngine, because the plain side starts from the engine's particles, random
// seeds and view vectors. Index s means the same system in Presets, in Engine::systems and in the
// Plain vector. Since the comparison is bit for bit, the order of the float operations in RunPlain
// is part of the result.
const int kFrames = 1000;
const float kStep = 0.01f;
// 10 s in all. Fill stretches the flows' lifetimes with it: smoke gets 2 * (2.5 + 10) = 25 s, and
// even half of that outlasts the run.
const float kRun = kFrames * kStep;
const float kPi = 3.14159265358979323846f;

// Compare reads the engine's vertex bytes through this type, so the order and the size of the
// fields (24 bytes, no padding) must stay those of the engine's vertices.
struct Vertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// t is the fraction of the lifetime that has passed, from 0 to 1. Keys must be listed in rising t,
// because Segment stops at the first one that is not below the wanted time.
struct SizeKey
{
    float t, value;
};
struct ColourKey
{
    float t;
    uint32_t colour;
};
// The acceleration is added to the velocity as it is; the wind is a velocity that particles are
// drawn towards, faster with a greater strength.
struct FieldSetting
{
    cVector3 acceleration, wind;
    float strength;
};

// The table below fills this by position, so a field moved or inserted here shifts the values of
// every row.
struct Preset
{
    const char* name;
    int count;
    std::vector<SizeKey> sizes;     // empty: the kind's default
    std::vector<ColourKey> colours; // empty: the kind's default
    float lifetime;
    float fadeIn, fadeOut;
    float spin;
    // Cells along one side of the texture grid: 2 stands for four frames, 1 for a single one.
    int atlas;
    FieldSetting field;
    bool grains;
};

// The table is built on the first call and shared after that; main makes that call while counting
// slots, well before a clock runs.
const std::vector<Preset>& Presets()
{
    static const std::vector<Preset> presets = {
        // clang-format off
        {"ps_smoke", 1000, {{0, 5}, {0.2f, 12}, {1, 15}}, {}, 2.5f, 0.1f, 1.0f, kPi / 2, 2,
         {{0, 0, 0}, {0, 0, 0}, 0.85f}, false},
        {"ps_gravityspark", 1000, {{0, 0.5f}, {0.7f, 5}, {1, 3}},
         {{0, 0x4FFF0000u}, {0.18f, 0x6FFF0000u}, {0.2f, 0x8FFFFFFFu}, {0.25f, 0x40FF8000u}, {0.48f, 0x20FFCF80u},
          {0.5f, 0x8FFFFFFFu}, {0.55f, 0x40FFFFFFu}, {0.78f, 0x20FFFFFFu}, {0.8f, 0x8FFFFFFFu}, {1, 0x00FFFFFFu}},
         1.8f, 0.5f, 1.0f, kPi / 2, 2, {{0, 0, 8}, {0, 0, 0}, 0.4f}, false},
        {"ps_projectilesmoke", 100, {{0, 0.5f}, {0.2f, 2}, {1, 3}}, {}, 1.0f, 0.1f, 0.9f, 0, 2,
         {{0, 0, 0}, {0, 0, -1}, 0.5f}, false},
        {"ps_spark", 500, {{0, 0.8f}, {0.5f, 2}, {1, 5}}, {{0, 0x2F304050u}, {0.7f, 0x1F80C0FFu}, {1, 0x0FFFFFFFu}},
         1.2f, 0.5f, 1.0f, 0, 1, {{0, 0, 18}, {0, 0, 0}, 0.25f}, false},
        {"ps_compost", 150, {{0, 2}, {0.5f, 3}, {1, 3}}, {{0, 0xFF404040u}, {0.7f, 0xFF808080u}, {1, 0x0F404040u}},
         1.5f, 0.5f, 1.0f, kPi / 4, 2, {{0, 0, 18}, {0, 0, 0}, 0.25f}, false},
        // clang-format on
        {"ps_rainobject0", 1500, {}, {}, 0, 0, 0, 0, 2, {{0, 0, 8}, {4, 5, 45}, 0.3f}, true},
    };
    return presets;
}

// the engine's side: the systems, one field each, as the world holds them (fields applied in this order)
struct Engine
{
    // Held by pointer so that a system keeps its address when the vector grows; Fill hands that
    // address to the field and the emitter.
    std::vector<std::unique_ptr<cpsDynamic>> systems;
    std::vector<cpeField> fields;
};

void Fill(Engine& engine)
{
    for (const Preset& preset : Presets())
    {
        cpsDynamic* system;
        if (preset.grains)
        {
            auto grains = std::make_unique<cpsGrains>();
            // The raw pointer is taken before the move, which leaves the unique_ptr empty.
            system = grains.get();
            engine.systems.push_back(std::move(grains));
        }
        else
        {
            auto flow = std::make_unique<cpsFlow>();
            if (!preset.sizes.empty())
            {
                // Drops the keys the curve already has, so that the preset's keys replace them
                // instead of mixing with them.
                flow->GetSizeCurve().Clear();
                for (const SizeKey& key : preset.sizes)
                    flow->GetSizeCurve().AddValue(key.t, key.value);
            }
            if (!preset.colours.empty())
            {
                flow->GetColorGradient().Clear();
                for (const ColourKey& key : preset.colours)
                    flow->GetColorGradient().AddColor(key.t, key.colour);
            }
            // lifetimes stretched past the length of the run (an emitter gives between half and all of the
            // template's), so that every slot stays live for all its frames
            flow->SetLifetime(2 * (preset.lifetime + kRun));
            flow->SetFade(preset.fadeIn, preset.fadeOut);
            flow->SetSpin(preset.spin);
            system = flow.get();
            engine.systems.push_back(std::move(flow));
        }
        system->SetAtlasGrid(preset.atlas);
        system->SetParticleCount(uint16_t(preset.count)); // grains are placed here
        cMatrix4 view;
        cMatrix4::RotateX(view, 0.9f);
        system->SetViewMatrix(view);
        cpeField field;
        field.SetAcceleration(preset.field.acceleration);
        field.SetWind(preset.field.wind, preset.field.strength);
        // The system joins the field before the field is copied into the vector, as RunEngine
        // applies the copy held there.
        field.AddSystem(system);
        engine.fields.push_back(field);
        if (!preset.grains)
        {
            // Needed for this one burst only: EmitNow asks for as many particles as the system has
            // slots, and the emitter is gone before the run.
            cpeSimplePointEmitter emitter;
            emitter.AddSystem(system);
            emitter.SetPosition(cVector3(10, -20, -5), 3);
            emitter.SetVelocity(cVector3(0, 0, -6), 5, cpeSimplePointEmitter::SPREAD_BALL);
            // The last frame is included: a grid of 2 gives 0 to 3.
            if (preset.atlas > 1) emitter.SetFrameRange(0, preset.atlas * preset.atlas - 1);
            emitter.EmitNow(preset.count);
        }
    }
}

// All fields act before the first system is animated. As each field holds just one system,
// RunPlain can do field, ageing and quad particle by particle and still keep the order of steps
// for each of them.
void RunEngine(Engine& engine)
{
    cMatrix4 identity;
    for (int frame = 0; frame < kFrames; frame++)
    {
        for (cpeField& field : engine.fields)
            field.Apply(kStep);
        for (auto& system : engine.systems)
        {
            system->Animate(kStep);
            system->UpdateTransform(identity, true);
            system->WritePendingGeometry(); // the quads, as a draw of the frame reads them
        }
    }
}

// the plain side: the same records in plain vectors, the curves as plain key arrays
struct Plain
{
    // These three are the plain side's own memory, filled or sized by Copy; the run changes them
    // without touching the engine's arrays.
    std::vector<cParticle> particles;
    std::vector<cDynamicParticle> motion;
    std::vector<Vertex> vertices;
    std::vector<SizeKey> sizes;
    std::vector<ColourKey> colours;
    FieldSetting field;
    float fadeIn = 0, fadeOut = 0;
    bool grains = false;
    cBox box;
    float alphaMaximum = 0;
    // Continues from the engine's seed, so that Draw yields the same sequence for the grains'
    // jitter.
    uint32_t seed = 0;
    // A frame of -1 means that the system has none set; RunPlain then starts from the whole
    // texture.
    int frame = 0, grid = 1;
    cVector3 right, up;
    int drawn = 0;
};

std::vector<Plain> Copy(Engine& engine)
{
    std::vector<Plain> plain;
    for (size_t s = 0; s < engine.systems.size(); s++)
    {
        cpsDynamic& system = *engine.systems[s];
        const Preset& preset = Presets()[s];
        Plain p;
        int n = system.GetParticleCount();
        p.particles.assign(system.GetParticles().GetData(), system.GetParticles().GetData() + n);
        p.motion.assign(system.GetMotion().GetData(), system.GetMotion().GetData() + n);
        // Room for four corners per slot, even if all are live, so that no allocation falls into
        // the timed loop.
        p.vertices.resize(size_t(4 * n));
        p.field = preset.field;
        p.grains = preset.grains;
        // The grains get no keys here. That is allowed because RunPlain evaluates the curves for
        // flows alone.
        if (cpsFlow* flow = dynamic_cast<cpsFlow*>(&system))
        {
            for (int i = 0; i < flow->GetSizeCurve().GetKeyCount(); i++)
                p.sizes.push_back({flow->GetSizeCurve().GetKey(i).t, flow->GetSizeCurve().GetKey(i).value});
            for (int i = 0; i < flow->GetColorGradient().GetKeyCount(); i++)
                p.colours.push_back(
                    {flow->GetColorGradient().GetKey(i).t, flow->GetColorGradient().GetKey(i).colour});
            p.fadeIn = flow->GetFadeIn();
            p.fadeOut = flow->GetFadeOut();
        }
        if (cpsGrains* grains = dynamic_cast<cpsGrains*>(&system)) p.alphaMaximum = grains->GetAlphaMaximum();
        // Read once, before the run; the plain side wraps its grains in this same box for all
        // frames.
        p.box = system.GetWorldBounds();
        p.seed = system.GetRandom().seed;
        p.frame = system.GetFrame();
        p.grid = system.GetAtlasGrid();
        p.right = system.GetRight();
        p.up = system.GetUp();
        plain.push_back(std::move(p));
    }
    return plain;
}

// the key at or after t, as the curves find it; f the fraction from the key before (i is 0 or the key count
// outside the keys)
template <typename Key> size_t Segment(const std::vector<Key>& keys, float t, float& f)
{
    size_t i = 0;
    while (i < keys.size() && keys[i].t < t)
        i++;
    // Here keys[i - 1].t < t <= keys[i].t holds, so the divisor is above 0. Outside the keys f is
    // left as the caller set it. With smoke's sizes and t = 0.1, i is 1 and f is 0.1 / 0.2 = 0.5.
    if (i > 0 && i < keys.size()) f = (t - keys[i - 1].t) / (keys[i].t - keys[i - 1].t);
    return i;
}

// Interpolates between the two keys around t and holds the end values outside them: smoke at t =
// 0.1 gives 5 * 0.5 + 12 * 0.5 = 8.5. The list must hold at least one key, as both end cases read
// one.
float Size(const std::vector<SizeKey>& keys, float t)
{
    float f = 0;
    size_t i = Segment(keys, t, f);
    if (i == keys.size()) return keys.back().value;
    if (i == 0) return keys[0].value;
    return keys[i - 1].value * (1 - f) + keys[i].value * f;
}

// Blends the four bytes separately, so that no channel carries into its neighbour. Like Size it
// needs at least one key.
uint32_t Colour(const std::vector<ColourKey>& keys, float t)
{
    float f = 0;
    size_t i = Segment(keys, t, f);
    if (i == keys.size()) return keys.back().colour;
    if (i == 0) return keys[0].colour;
    uint32_t a = keys[i - 1].colour, b = keys[i].colour, result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        float v = float((a >> shift) & 0xff) * (1 - f) + float((b >> shift) & 0xff) * f;
        // The cast cuts off the fraction: halfway between 0x50 (80) and 0xFF (255) lies 167.5,
        // which becomes 167. Rounding instead would change the colours that Compare checks.
        int channel = int(v);
        channel = channel < 0 ? 0 : channel > 255 ? 255 : channel;
        result |= uint32_t(channel) << shift;
    }
    return result;
}

// Steps the seed, with unsigned overflow serving as the modulo 2^32, and maps it to the range from
// 0 up to but not including 1.
float Draw(uint32_t& seed)
{
    seed = seed * 69069u + 1u;
    float r = float(seed / 4294967296.0);
    // The topmost 128 seeds round up to 1.0 when narrowed to float; they are brought back to the
    // largest float below 1.
    return r >= 1 ? std::nextafter(1.0f, 0.0f) : r;
}

// Moves the value by whole spans until it lies inside, with both edges counted as inside: in a box
// from 0 to 10, 23 becomes 13 and then 3. hi must lie above lo, since a span of 0 would never
// bring an outside value in.
float Wrap(float value, float lo, float hi)
{
    while (value > hi)
        value -= hi - lo;
    while (value < lo)
        value += hi - lo;
    return value;
}

// Does all the work on one particle before turning to the next, so its records are fetched once
// per frame. The order inside the loop is fixed: field, look, ageing and motion, wrap, quad.
void RunPlain(std::vector<Plain>& systems)
{
    for (int frame = 0; frame < kFrames; frame++)
        for (Plain& s : systems)
        {
            cVector3 a = s.field.acceleration * kStep;
            float pull = s.field.strength * kStep;
            float k = 1, systemU = 0, systemV = 0;
            if (s.frame != -1)
            {
                // A frame number counts along the rows: in a grid of 2, frame 3 is column 1, row
                // 1, so u and v both start at 0.5 and the cell is 0.5 wide.
                k = 1.0f / float(s.grid);
                systemU = float(s.frame % s.grid) * k;
                systemV = float(s.frame / s.grid) * k;
            }
            const cVector3& lo = s.box.min;
            const cVector3& hi = s.box.max;
            float height = hi.z - lo.z;
            Vertex* out = s.vertices.data();
            int drawn = 0;
            int n = int(s.particles.size());
            for (int i = 0; i < n; i++)
            {
                cParticle& p = s.particles[i];
                // A dead slot stays in place but adds no quad, which is why drawn can fall behind
                // i.
                if (!p.alive) continue;
                cDynamicParticle& m = s.motion[i];
                // the field
                m.velocity.x += a.x;
                m.velocity.y += a.y;
                m.velocity.z += a.z;
                // Closes a part of the gap to the wind, measured after the acceleration was added.
                // For rain at rest, z first becomes 0.08, then gains (45 - 0.08) * 0.003 and ends
                // near 0.215.
                m.velocity.x += (s.field.wind.x - m.velocity.x) * pull;
                m.velocity.y += (s.field.wind.y - m.velocity.y) * pull;
                m.velocity.z += (s.field.wind.z - m.velocity.z) * pull;
                // the flow's look, before ageing
                if (!s.grains)
                {
                    // Uses the age from before this step; moving the ageing up would shift size,
                    // colour and fade by a frame. The lifetime must be above 0 here, which Fill
                    // ensures for flows.
                    float f = m.age / m.lifetime;
                    // A base colour of 0 means none is set, and the gradient decides.
                    uint32_t c = p.baseColour ? p.baseColour : Colour(s.colours, f);
                    p.width = p.height = Size(s.sizes, f);
                    // With smoke's fade-in of 0.1 s, an age of 0.05 s gives half strength. A
                    // fade-in of 0 does not reach the division, as no age is below 0.
                    float in = m.age < s.fadeIn ? m.age / s.fadeIn : 1.0f;
                    // Falls from 1 to 0 over the last fadeOut seconds: with 1 s, a lifetime of
                    // 12.5 and an age of 12 give 0.5. Where both fades overlap, the smaller
                    // counts.
                    float outFade = m.lifetime - s.fadeOut < m.age ? (m.lifetime - m.age) / s.fadeOut : 1.0f;
                    float fade = in < outFade ? in : outFade;
                    float alpha = float(c >> 24) * fade;
                    // Limited before the cast, because converting a float outside the integer's
                    // range is undefined.
                    uint32_t byte = alpha > 0 ? (alpha < 255 ? uint32_t(alpha) : 255u) : 0u;
                    p.colour = (byte << 24) | (c & 0x00FFFFFFu);
                }
                // ageing and motion
                m.age += kStep;
                // A lifetime of 0 or less means the particle does not age out; otherwise it still
                // lives in the step in which its age equals the lifetime.
                if (m.lifetime <= 0 || m.age <= m.lifetime)
                {
                    if (m.spin != 0) p.rotation += m.spin * kStep;
                    if (!m.velocity.IsZero())
                    {
                        p.position.x += m.velocity.x * kStep;
                        p.position.y += m.velocity.y * kStep;
                        p.position.z += m.velocity.z * kStep;
                    }
                }
                else
                {
                    // Leaves before the quad is written, so the particle is already missing from
                    // the frame in which it dies.
                    p.alive = false;
                    continue;
                }
                // the grains' wrap, height fade and jitter
                if (s.grains)
                {
                    // Wrapping comes before the fade below, which relies on z lying between lo.z
                    // and hi.z.
                    p.position.x = Wrap(p.position.x, lo.x, hi.x);
                    p.position.y = Wrap(p.position.y, lo.y, hi.y);
                    p.position.z = Wrap(p.position.z, lo.z, hi.z);
                    // Strongest at lo.z and 0 at hi.z: a quarter of the way from lo.z, the alpha
                    // is 0.75 of the maximum.
                    float alpha = (1 - (p.position.z - lo.z) / height) * s.alphaMaximum;
                    uint32_t byte = alpha > 0 ? (alpha < 255 ? uint32_t(alpha) : 255u) : 0u;
                    p.colour = (byte << 24) | (p.colour & 0x00FFFFFFu);
                    // Each draw gives a change from -0.4 up to just under 0.4. The draws go z, y,
                    // x, and another order would hand the same random numbers to other axes. The
                    // position has already moved, so the change shows from the next frame on.
                    m.velocity.z += 0.8f * Draw(s.seed) - 0.4f;
                    m.velocity.y += 0.8f * Draw(s.seed) - 0.4f;
                    m.velocity.x += 0.8f * Draw(s.seed) - 0.4f;
                }
                // the quad
                float u = systemU, v = systemV;
                // A particle's own frame takes precedence over the system's cell.
                if (p.frame != -1)
                {
                    u = float(p.frame % s.grid) * k;
                    v = float(p.frame / s.grid) * k;
                }
                float hx = -p.width * 0.5f * p.scale;
                float hy = p.height * 0.5f * p.scale;
                float c0x = hx, c0y = hy;
                // Skips the sine and cosine for unturned particles, whose corner would come out
                // the same.
                if (p.rotation != 0)
                {
                    float c = std::cos(p.rotation), sn = std::sin(p.rotation);
                    c0x = hx * c - hy * sn;
                    c0y = hx * sn + hy * c;
                }
                // The other three corners are quarter turns of the first: (-1, 1) leads to (1, 1),
                // (1, -1) and (-1, -1). One rotation thus serves all four, which holds for
                // squares, where width equals height.
                float cx[4] = {c0x, c0y, -c0x, -c0y}, cy[4] = {c0y, -c0x, -c0y, c0x};
                // The corners above run around the quad, while the vertices are stored row by row,
                // so the last two change places.
                const int place[4] = {0, 1, 3, 2};
                const float us[4] = {u, u + k, u + k, u}, vs[4] = {v, v, v + k, v + k};
                // Placed by drawn and not by i, so that the quads of live particles lie without
                // gaps at the start of the array, where Compare expects them.
                Vertex* q = out + 4 * drawn;
                for (int c = 0; c < 4; c++)
                    q[place[c]] = {p.position.x + cx[c] * s.right.x + cy[c] * s.up.x,
                                   p.position.y + cx[c] * s.right.y + cy[c] * s.up.y,
                                   p.position.z + cx[c] * s.right.z + cy[c] * s.up.z,
                                   p.colour,
                                   us[c],
                                   vs[c]};
                drawn++;
            }
            s.drawn = drawn;
        }
}

// how far the two end states lie apart: vertices and particles (slot and motion record) that differ bit
// for bit, and quads drawn
struct Comparison
{
    int quads = 0, plainQuads = 0, differing = 0, particles = 0;
    uint64_t digest = 0xcbf29ce484222325ull; // of the engine's used vertices and indices, system by system
};

// FNV-1a: the byte is mixed in before the multiplication, so the order of the bytes matters. The
// running value is passed in and out, which lets Compare chain all systems into one number.
void Digest(uint64_t& digest, const uint8_t* bytes, int count)
{
    for (int i = 0; i < count; i++)
        digest = (digest ^ bytes[i]) * 0x100000001b3ull;
}

// Compares floats by their bits, so 0 and -0 count as different and equal NaN patterns as the
// same. The motion record is compared as one block of memory.
bool SameParticle(const cParticle& p, const cDynamicParticle& m, const cParticle& q,
                  const cDynamicParticle& n)
{
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    return p.alive == q.alive && same(p.position, q.position) && p.baseColour == q.baseColour &&
           p.colour == q.colour && same(p.width, q.width) && same(p.height, q.height) &&
           same(p.scale, q.scale) && same(p.rotation, q.rotation) && p.frame == q.frame && same(m, n);
}

Comparison Compare(Engine& engine, std::vector<Plain>& plain)
{
    Comparison result;
    for (size_t s = 0; s < plain.size(); s++)
    {
        cpsDynamic& system = *engine.systems[s];
        result.quads += system.GetDrawnCount();
        result.plainQuads += plain[s].drawn;
        Digest(result.digest, system.GetVertexData(), system.GetVertexCount() * int(sizeof(Vertex)));
        // Indices are 16 bits wide, hence two bytes for each.
        Digest(result.digest, system.GetIndexData(0), system.GetIndexCount(0) * 2);
        // Only the quads that both sides drew are compared, which keeps the loop within the used
        // part of both arrays; a difference in number shows in the two quad counts.
        int n = std::min(system.GetDrawnCount(), plain[s].drawn) * 4;
        const Vertex* ours = reinterpret_cast<const Vertex*>(system.GetVertexData());
        for (int i = 0; i < n; i++)
            result.differing += std::memcmp(&ours[i], &plain[s].vertices[size_t(i)], sizeof(Vertex)) != 0;
        // Goes over all slots, dead ones included, so a particle that died on one side only is
        // counted here.
        for (int i = 0; i < system.GetParticleCount(); i++)
            result.particles += !SameParticle(system.GetParticles()[i], system.GetMotion()[i],
                                              plain[s].particles[size_t(i)], plain[s].motion[size_t(i)]);
    }
    return result;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main()
{
    int slots = 0;
    for (const Preset& preset : Presets())
        slots += preset.count;
    std::printf("particles: %d slots in %zu systems, %d frames of %.2f s\n", slots, Presets().size(), kFrames,
                kStep);
    std::printf("engine: cpeField::Apply, then Animate, UpdateTransform (Build) and the quads' writing of "
                "cpsFlow and cpsGrains\n");
    std::printf("plain:  one fused loop per particle in this program over copies of the same arrays\n\n");
    std::vector<double> engineTimes, plainTimes, ratios;
    for (int round = 0; round < 3; round++)
    {
        // Each round fills a new engine and copies it anew, so none starts from the end state of
        // the round before. Filling, copying and comparing stay outside the clock readings.
        Engine engine;
        Fill(engine);
        std::vector<Plain> plain = Copy(engine);
        auto t0 = std::chrono::steady_clock::now();
        RunEngine(engine);
        auto t1 = std::chrono::steady_clock::now();
        RunPlain(plain);
        auto t2 = std::chrono::steady_clock::now();
        Comparison same = Compare(engine, plain);
        double e = Seconds(t1 - t0), p = Seconds(t2 - t1);
        engineTimes.push_back(e);
        plainTimes.push_back(p);
        // Above 1 the engine took longer than the plain loop.
        ratios.push_back(e / p);
        std::printf("round %d: engine %.1f ms, plain %.1f ms, ratio %.2f; quads %d and %d, %d vertices and "
                    "%d particles "
                    "differ; quads digest %016llx\n",
                    round + 1, e * 1000, p * 1000, e / p, same.quads, same.plainQuads, same.differing,
                    same.particles, static_cast<unsigned long long>(same.digest));
    }
    // Sorts its own copy and reads the indices 0, 1 and 2, so it depends on the three rounds
    // above. The ratio's median is taken over the rounds' ratios and need not equal the quotient
    // of the two median times.
    auto report = [](const char* what, std::vector<double> values, double scale, const char* unit)
    {
        std::sort(values.begin(), values.end());
        std::printf("%-7s min %.2f%s, median %.2f%s, max %.2f%s\n", what, values[0] * scale, unit,
                    values[1] * scale, unit, values[2] * scale, unit);
    };
    std::printf("\n");
    report("engine", engineTimes, 1000, " ms");
    report("plain", plainTimes, 1000, " ms");
    report("ratio", ratios, 1, "");
    return 0;
}
