/*
 * Turns script commands into square maps of floats, where a stage finds its input maps by name and
 * writes its result into the planes of a texture. Heights feed the mesh map and the height
 * colours, heights and mesh map together feed the normals, normals feed the light, and colours
 * with light give the final map, so the commands have to run in that order. The stages share only
 * the named textures and the three curves. A stage that reads one map and writes another checks
 * its inputs through RequireMap before providing the output, then looks them up again, because
 * providing a texture can replace an input of the same name. Plane 0 holds height or alpha, planes
 * 1 to 3 hold colour or normal components. Neighbour lookups wrap at the edges, so the maps tile.
 */
#include "render/cFractalTerrain.h"

#include "base/cCharacteristic.h"
#include "base/cColorGradient.h"
#include "base/cMemoryPool.h"
#include "base/cRandom.h"
#include "core/cCommand.h"
#include "core/cInterpreter.h"
#include "render/cRenderer.h"
#include "render/cTexture.h"

#include <climits>
#include <cmath>

namespace
{

// These ids tie a row of s_Commands to its case in OnCommand; a new command needs an entry in all
// three places.
enum
{
    kGenerateHeightMap = 0,
    kComputeMeshHeightMap = 1,
    kNormalizeHeightMap = 2,
    kComputeNormalMap = 3,
    kComputeLightMap = 4,
    kComputeHeightColorMap = 5,
    kComputeFinalMap = 6,
};

// The order of the words after a command's name is the argument order: OnCommand reads the
// arguments by position, so moving a word here means changing the indexes there.
const struct
{
    int id;
    const char* signature;
} s_Commands[] = {
    {kGenerateHeightMap, "GenerateHeightMap heightmap 256 0 0.5 0.5 0.5 2.0"},
    {kComputeMeshHeightMap, "ComputeMeshHeightMap meshheightmap heightmap 64"},
    {kNormalizeHeightMap, "NormalizeHeightMap heightmap 0.5 0.5 1.0"},
    {kComputeNormalMap, "ComputeNormalMap normalmap heightmap meshheightmap"},
    {kComputeLightMap, "ComputeLightMap lightmap normalmap 1.0 1.0 1.0 FFFFFFFF 1.0 0"},
    {kComputeHeightColorMap, "ComputeHeightColorMap colormap heightmap"},
    {kComputeFinalMap, "ComputeFinalMap finalmap colormap lightmap"},
};

// script numbers are floats, and an infinite one (a word like 1e39) has no integer: clamp before truncating
int SizeFrom(float value)
{
    int largest = cFractalTerrain::GetLargestSize();
    // Written as a negated test so that NaN, which fails every comparison, ends up at 1 along with
    // zero and the negatives.
    if (!(value >= 1.0f)) return 1;
    if (value >= float(largest)) return largest;
    return int(value);
}

// Saturates instead of overflowing, since converting an out-of-range float to an integer is
// undefined in C++. The upper bound is 2^31 because that is exact as a float while INT_MAX is not;
// the largest float below it still fits.
int32_t IntegerFrom(float value)
{
    if (std::isnan(value)) return 0;
    if (value <= -2147483648.0f) return INT_MIN;
    if (value >= 2147483648.0f) return INT_MAX;
    return int32_t(value);
}

// Keeps NaN and infinity out of the stored maps, where later stages would spread them to
// neighbouring texels; they become 0.
float Finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// The % operator keeps the sign of its left side, so a negative remainder is lifted by n: Wrap(-1,
// 256) gives 255 and Wrap(256, 256) gives 0. n must be positive.
int Wrap(int i, int n)
{
    i %= n;
    return i < 0 ? i + n : i;
}

// the unit normal of a height field of side n at (x, y), from the central differences with spacing 1/n
void HeightNormal(const float* h, int n, int x, int y, float out[3])
{
    float d = 1.0f / float(n);
    float dx = h[y * n + Wrap(x + 1, n)] - h[y * n + Wrap(x - 1, n)];
    float dy = h[Wrap(y + 1, n) * n + x] - h[Wrap(y - 1, n) * n + x];
    // This is the cross product of the tangents (2d, 0, dx) and (0, 2d, dy), so z is positive for
    // any height field and a flat one gives (0, 0, 1) after normalising.
    out[0] = -2.0f * d * dx;
    out[1] = -2.0f * d * dy;
    out[2] = 4.0f * d * d;
    float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (length > 0.0f)
        for (int c = 0; c < 3; c++)
            out[c] /= length;
}

// min and max over the finite values; false when there are none
bool FiniteRange(const float* values, size_t count, float& low, float& high)
{
    // Without a finite value, low and high are left as the caller set them, which is why callers
    // initialise both to 0.
    bool found = false;
    for (size_t i = 0; i < count; i++)
    {
        float v = values[i];
        if (!std::isfinite(v)) continue;
        if (!found || v < low) low = v;
        if (!found || v > high) high = v;
        found = true;
    }
    return found;
}

} // namespace

cFractalTerrain::cFractalTerrain()
{
    cSearchable::SetName("FractalTerrain");
    type = "FRACTALTERRAIN";
    className = "FractalTerrain";

    // Modulation starts with two points on the diagonal, while burn gets no points here.
    // ComputeFinalMap evaluates both for every texel.
    modulation = NEW cCharacteristic();
    modulation->AttachTo(this, "Modulation");
    modulation->AddValue(0.0f, 0.0f);
    modulation->AddValue(5.0f, 5.0f);
    burn = NEW cCharacteristic();
    burn->AttachTo(this, "Burn");
    gradient = NEW cColorGradient();
    gradient->AttachTo(this, "Gradient");

    // Has to come after type is set, because the registration is looked up by type.
    RegisterCommands();
}

cFractalTerrain::~cFractalTerrain()
{
    // The curves are detached before they are deleted, so this object does not still list a
    // destroyed child.
    RemoveChild(modulation);
    RemoveChild(burn);
    RemoveChild(gradient);
    delete modulation;
    delete burn;
    delete gradient;
}

void cFractalTerrain::RegisterCommands()
{
    cInterpreter* interpreter = cInterpreter::Get();
    // The constructor runs this for every generator, including those made by Spawn, so a type the
    // interpreter already knows is not registered again.
    if (!interpreter || interpreter->IsTypeRegistered(type)) return;
    for (const auto& command : s_Commands)
        interpreter->AddCommand(this, command.id, command.signature);
}

// The new generator gets the constructor's default curves; changes made to this one's modulation,
// burn or gradient are not carried over.
cTextureGenerator* cFractalTerrain::Spawn(const cString& newName)
{
    cFractalTerrain* generator = NEW cFractalTerrain();
    generator->SetName(newName);
    return generator;
}

// A reported size outside 1 to 16384 is replaced by 4096, not clamped: 0 gives 4096 and so does
// 32768. The upper bound also keeps n * n within an int for the generated maps, as 16384 squared
// is 268435456.
int cFractalTerrain::GetLargestSize()
{
    uint32_t largest = cRenderer::GetCaps().maxTextureSize;
    return largest >= 1 && largest <= 16384 ? int(largest) : 4096;
}

void cFractalTerrain::OnCommand(cCommand* command)
{
    auto text = [command](int i) { return command->GetArgument(i)->GetText(); };
    auto number = [command](int i) { return command->GetArgument(i)->GetFloat(); };
    switch (command->GetId())
    {
    case kGenerateHeightMap:
        // The seed passes through a signed integer first, so a negative one is valid and wraps: -1
        // becomes 4294967295.
        GenerateHeightMap(text(0), SizeFrom(number(1)), uint32_t(IntegerFrom(number(2))), number(3),
                          number(4), number(5), number(6));
        break;
    case kComputeMeshHeightMap:
        ComputeMeshHeightMap(text(0), text(1), SizeFrom(number(2)));
        break;
    case kNormalizeHeightMap:
        NormalizeHeightMap(text(0), number(1), number(2), number(3));
        break;
    case kComputeNormalMap:
        ComputeNormalMap(text(0), text(1), text(2));
        break;
    case kComputeLightMap:
        // The colour is read as an integer because a float has only 24 bits of precision and would
        // lose low bits of a value such as FFFFFFFF. Any nonzero last argument turns accumulation
        // on.
        ComputeLightMap(text(0), text(1), number(2), number(3), number(4),
                        uint32_t(command->GetArgument(5)->GetInt()), number(6), number(7) != 0.0f);
        break;
    case kComputeHeightColorMap:
        ComputeHeightColorMap(text(0), text(1));
        break;
    case kComputeFinalMap:
        ComputeFinalMap(text(0), text(1), text(2));
        break;
    default:
        break;
    }
}

cTexture* cFractalTerrain::RequireMap(const cString& what, const cString& mapName, int planes)
{
    cTexture* texture = FindTexture(mapName);
    if (!texture)
    {
        Log(what + " '" + mapName + "' not found! ", 2);
        return nullptr;
    }
    if (!texture->HasChannelData())
    {
        // a map loaded from a file: its texels become its planes
        texture->AllocateChannelData();
        texture->DownloadChannels();
    }
    float* const* data = texture->GetChannelData();
    bool usable =
        texture->HasChannelData() && texture->GetWidth() >= 1 && texture->GetWidth() == texture->GetHeight();
    // The plane pointers are read only while the map is still usable, so a texture without channel
    // data skips the loop and goes straight to the log line.
    for (int c = 0; c < planes && usable; c++)
        usable = data[c] != nullptr;
    if (!usable)
    {
        Log(what + " '" + mapName + "' is not a square map with channel data! ", 2);
        return nullptr;
    }
    return texture;
}

// Fills the map by midpoint displacement on a wrapping grid: each pass sets square centres, then
// edge midpoints, and halves the step. The noise depends only on the seed and on the order of the
// draws, so reordering the loops or the calls to random changes every existing terrain.
void cFractalTerrain::GenerateHeightMap(const cString& mapName, int size, uint32_t seed, float startHeight,
                                        float endHeight, float roughness, float exponent)
{
    // Repeats the limit applied to script arguments because this method is public and can be
    // called directly with any size.
    if (size < 1 || size > GetLargestSize()) size = size < 1 ? 1 : GetLargestSize();
    cTexture* texture = ProvideTexture(mapName, size, TEXTUREFORMAT_A8, TEXTUREKIND_MIPMAPPED);
    if (!texture) return;
    const int n = size;
    float* h = texture->GetChannelData()[0];
    // a reused map starts from zero too, so that texels no step writes (sides that are not powers of
    // two) read the same in every run
    for (int i = 0; i < n * n; i++)
        h[i] = 0.0f;
    cRandom random(seed);
    auto at = [h, n](int x, int y) -> float& { return h[Wrap(y, n) * n + Wrap(x, n)]; };

    // One seed texel is enough: with wrapping, all four corners of the first square are texel (0,
    // 0).
    h[0] = startHeight;
    float range = endHeight - startHeight;
    // A side of 256 takes eight passes, with s going from 256 down to 2. A side of 1 takes none
    // and keeps the start height.
    for (int s = n; s > 1; s /= 2)
    {
        const int half = s / 2;
        // First half of a pass: a square's centre becomes the mean of its corners plus noise of up
        // to half the range either way. For n = 4 and s = 4 that is the single texel (2, 2).
        for (int x = half; x < n; x += s)
            for (int y = half; y < n; y += s)
            {
                float c = (at(x - half, y - half) + at(x - half, y + half) + at(x + half, y - half) +
                           at(x + half, y + half)) /
                              4.0f +
                          random.FloatRange(-range / 2.0f, range / 2.0f);
                at(x, y) = c;
                // Unlike plain midpoint displacement, the corners move too: each goes halfway to
                // the new centre with half as much noise. Neighbouring squares share corners, so a
                // corner is moved repeatedly and later squares read the moved value.
                const int corners[4][2] = {
                    {x - half, y - half}, {x - half, y + half}, {x + half, y - half}, {x + half, y + half}};
                for (const auto& corner : corners)
                {
                    float& v = at(corner[0], corner[1]);
                    v += (c - v) / 2.0f + random.FloatRange(-range / 4.0f, range / 4.0f);
                }
            }
        // Second half: the edge midpoints, staggered by column. With s = 4 and half = 2, column 0
        // starts at y = 2 and column 2 at y = 0, which skips the corners and centres already set.
        for (int x = 0; x < n; x += half)
            for (int y = (x % s == 0) ? half : 0; y < n; y += s)
            {
                float c = (at(x - half, y) + at(x + half, y) + at(x, y - half) + at(x, y + half)) / 4.0f +
                          random.FloatRange(-range / 2.0f, range / 2.0f);
                at(x, y) = c;
                const int neighbours[4][2] = {{x - half, y}, {x + half, y}, {x, y - half}, {x, y + half}};
                for (const auto& neighbour : neighbours)
                {
                    float& v = at(neighbour[0], neighbour[1]);
                    v += (c - v) / 2.0f + random.FloatRange(-range / 4.0f, range / 4.0f);
                }
            }
        // A roughness of 0.5 halves the noise at each finer step; values near 1 keep small details
        // as strong as large ones. Equal start and end heights make the range 0, so no noise is
        // added.
        range *= roughness;
    }
    // The noise can push heights past either limit, so the result is stretched to run from
    // startHeight to endHeight.
    NormalizeHeightMap(mapName, startHeight, endHeight, exponent);
}

void cFractalTerrain::NormalizeHeightMap(const cString& mapName, float low, float high, float exponent)
{
    cTexture* texture = RequireMap("HeightMap", mapName, 1);
    if (!texture) return;
    const size_t count = size_t(texture->GetWidth()) * size_t(texture->GetHeight());
    float* h = texture->GetChannelData()[0];
    texture->SetModified();

    float lowest = 0.0f, highest = 0.0f;
    bool any = FiniteRange(h, count, lowest, highest);
    // Heights are measured from the lowest, so pow never gets a negative base. With exponent 2,
    // heights 0, 1, 2 become 0, 1, 4 and, scaled to the range 0 to 1, end as 0, 0.25, 1: valleys
    // widen and peaks sharpen. The range is taken again because the power changes it and can
    // overflow some values to infinity.
    if (any && exponent != 1.0f)
    {
        for (size_t i = 0; i < count; i++)
            if (std::isfinite(h[i])) h[i] = lowest + std::pow(h[i] - lowest, exponent);
        any = FiniteRange(h, count, lowest, highest);
    }
    // low + (h - min) x (high - low) / (max - min): the values span low to high. A flat map has no span and
    // stays flat at low; values without a finite reading take the nearer end
    const double span = double(highest) - double(lowest);
    // Doubles are used because the difference of two large finite floats can overflow a float. A
    // low above high gives a negative scale and turns the terrain upside down.
    const double scale = any && span > 0.0 ? (double(high) - double(low)) / span : 0.0;
    for (size_t i = 0; i < count; i++)
    {
        double v = h[i];
        if (!any || std::isnan(v))
            v = lowest;
        else if (std::isinf(v))
            v = v > 0 ? highest : lowest;
        h[i] = Finite(float(double(low) + (v - double(lowest)) * scale));
    }
}

void cFractalTerrain::ComputeMeshHeightMap(const cString& meshName, const cString& heightName, int meshSize)
{
    if (!RequireMap("HeightMap", heightName, 1)) return;
    if (meshSize < 1 || meshSize > GetLargestSize()) meshSize = meshSize < 1 ? 1 : GetLargestSize();
    cTexture* mesh = ProvideTexture(meshName, meshSize, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_MIPMAPPED);
    // looked up again: a mesh map of the same name has just replaced the height map
    cTexture* heights = RequireMap("HeightMap", heightName, 1);
    if (!mesh || !heights) return;
    const int n = heights->GetWidth();
    const int m = meshSize;
    const float* h = heights->GetChannelData()[0];
    float* out = mesh->GetChannelData()[0];
    // Half the width of the averaging box. From 256 to 64 the ratio is 4, so k is 2 and each mesh
    // point averages 5 x 5 texels, overlapping its neighbours' boxes. Below a ratio of 2, k is 0
    // and single texels are copied; a mesh larger than the map repeats them.
    const int k = (n / m) / 2;
    const float window = float((2 * k + 1) * (2 * k + 1));
    for (int y = 0; y < m; y++)
        for (int x = 0; x < m; x++)
        {
            const int cx = int(int64_t(x) * n / m);
            const int cy = int(int64_t(y) * n / m);
            float sum = 0.0f;
            for (int j = -k; j <= k; j++)
                for (int i = -k; i <= k; i++)
                    sum += h[Wrap(cy + j, n) * n + Wrap(cx + i, n)];
            out[y * m + x] = sum / window;
        }
}

void cFractalTerrain::ComputeHeightColorMap(const cString& colourName, const cString& heightName)
{
    if (!RequireMap("HeightMap", heightName, 1)) return;
    // The size is read before the colour map is provided, while the height map just checked is
    // certain to be there.
    const int size = FindTexture(heightName)->GetWidth();
    cTexture* colour = ProvideTexture(colourName, size, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_MIPMAPPED);
    cTexture* heights = RequireMap("HeightMap", heightName, 1);
    if (!colour || !heights) return;
    const int n = heights->GetWidth();
    const size_t count = size_t(n) * size_t(n);
    const float* h = heights->GetChannelData()[0];
    float* const* c = colour->GetChannelData();

    float lowest = 0.0f, highest = 0.0f;
    bool any = FiniteRange(h, count, lowest, highest);
    const float span = highest - lowest;
    for (size_t i = 0; i < count; i++)
    {
        // a flat map (no span) takes the gradient's start everywhere, as do heights without a finite value
        float t = 0.0f;
        // Positive infinity fails the finite test but is above 0, so it takes the gradient's end;
        // NaN and negative infinity stay at its start.
        if (any && span > 0.0f && std::isfinite(h[i]))
            t = (h[i] - lowest) / span;
        else if (any && span > 0.0f && h[i] > 0.0f)
            t = 1.0f;
        uint32_t value = gradient->Evaluate(t);
        // Bytes are divided by 256, not 255, so a full channel is stored as 0.99609375. The planes
        // follow the order alpha, red, green, blue.
        c[0][i] = float(value >> 24) / 256.0f;
        c[1][i] = float((value >> 16) & 255) / 256.0f;
        c[2][i] = float((value >> 8) & 255) / 256.0f;
        c[3][i] = float(value & 255) / 256.0f;
    }
}

// Works in three passes: normals of the coarse mesh are placed on a grid, the texels between them
// are interpolated, and the normal of the full height map is then added at each texel. The result
// follows the mesh's broad shape and still carries the fine detail.
void cFractalTerrain::ComputeNormalMap(const cString& normalName, const cString& heightName,
                                       const cString& meshName)
{
    if (!RequireMap("HeightMap", heightName, 1) || !RequireMap("MeshHeightMap", meshName, 1)) return;
    const int size = FindTexture(heightName)->GetWidth();
    cTexture* normals = ProvideTexture(normalName, size, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL);
    cTexture* heights = RequireMap("HeightMap", heightName, 1);
    cTexture* mesh = RequireMap("MeshHeightMap", meshName, 1);
    if (!normals || !heights || !mesh) return;
    const int n = normals->GetWidth();
    const int m = mesh->GetWidth();
    const float* h = heights->GetChannelData()[0];
    const float* coarse = mesh->GetChannelData()[0];
    float* const* out = normals->GetChannelData();
    const size_t count = size_t(n) * size_t(n);
    if (heights->GetWidth() != n) return; // only when the normal map replaced the height map of the same name
    // a mesh larger than the map places its normals one texel apart, wrapping
    const int s = n / m >= 1 ? n / m : 1;

    // texels no pass writes (a side that is no multiple of the mesh's) read the same in every run
    for (int c = 0; c < 4; c++)
        for (size_t i = 0; i < count; i++)
            out[c][i] = 0.0f;

    // For a map of 256 and a mesh of 64, s is 4, so mesh point (3, 2) lands on texel (12, 8).
    // Components x, y and z go to planes 1 to 3.
    for (int y = 0; y < m; y++)
        for (int x = 0; x < m; x++)
        {
            float v[3];
            HeightNormal(coarse, m, x, y, v);
            const size_t i = size_t(Wrap(y * s, n)) * n + Wrap(x * s, n);
            for (int c = 0; c < 3; c++)
                out[1 + c][i] = v[c];
        }

    // The four weights of a texel add up to this area. With s = 4, a texel one step right of a
    // grid point has weights 12, 4, 0 and 0, which sum to 16.
    const float area = float(s) * float(s);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
        {
            const int x0 = (x / s) * s, y0 = (y / s) * s;
            const int x1 = x0 + s, y1 = y0 + s;
            if (x == x0 && y == y0) continue; // the coarse texels keep their value
            // The blend happens in place. When s divides n, the four sources are grid texels,
            // which this pass does not write, so the order of the loops has no effect on the
            // result.
            const size_t i00 = size_t(y0) * n + x0;
            const size_t i10 = size_t(y0) * n + Wrap(x1, n);
            const size_t i01 = size_t(Wrap(y1, n)) * n + x0;
            const size_t i11 = size_t(Wrap(y1, n)) * n + Wrap(x1, n);
            const float w00 = float((x1 - x) * (y1 - y)), w10 = float((x - x0) * (y1 - y));
            const float w01 = float((x1 - x) * (y - y0)), w11 = float((x - x0) * (y - y0));
            for (int c = 1; c <= 3; c++)
                out[c][size_t(y) * n + x] =
                    (out[c][i00] * w00 + out[c][i10] * w10 + out[c][i01] * w01 + out[c][i11] * w11) / area;
        }

    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
        {
            const size_t i = size_t(y) * n + x;
            float v[3];
            HeightNormal(h, n, x, y, v);
            // Both normals have unit length, so mesh shape and detail count equally before the sum
            // is normalised again.
            for (int c = 0; c < 3; c++)
                v[c] += out[1 + c][i];
            float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            for (int c = 0; c < 3; c++)
                out[1 + c][i] = Finite(length > 0.0f ? v[c] / length : v[c]);
            out[0][i] = 1.0f;
        }
}

void cFractalTerrain::ComputeLightMap(const cString& lightName, const cString& normalName, float dx, float dy,
                                      float dz, uint32_t colour, float intensity, bool accumulate)
{
    // The direction points towards the light, since a positive dot product counts as lit. A zero
    // vector is left alone and lights nothing.
    float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (length > 0.0f)
    {
        dx /= length;
        dy /= length;
        dz /= length;
    }
    if (!RequireMap("NormalMap", normalName, 4)) return;
    const int size = FindTexture(normalName)->GetWidth();
    cTexture* light = ProvideTexture(lightName, size, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_MIPMAPPED);
    cTexture* normals = RequireMap("NormalMap", normalName, 4);
    if (!light || !normals || normals->GetWidth() != light->GetWidth()) return;
    const int n = light->GetWidth();
    const size_t count = size_t(n) * size_t(n);
    float* const* nm = normals->GetChannelData();
    float* const* out = light->GetChannelData();
    // The top byte of the colour is ignored. The others stay at 0 to 255 here and are divided by
    // 256 for each texel, so white light of intensity 1 facing the surface gives about 0.996.
    const float rgb[3] = {float((colour >> 16) & 255), float((colour >> 8) & 255), float(colour & 255)};
    for (size_t i = 0; i < count; i++)
    {
        float dot = nm[1][i] * dx + nm[2][i] * dy + nm[3][i] * dz;
        // Texels turned away from the light get 0, and so does a NaN dot product, because it fails
        // the comparison.
        float f = Finite((dot > 0.0f ? dot : 0.0f) * intensity);
        for (int c = 0; c < 3; c++)
        {
            float amount = Finite(f * rgb[c] / 256.0f);
            // Without accumulation each texel is overwritten, unlit ones with 0, so the first
            // light of a set should run this way and later ones add to it. Sums are not capped at
            // 1.
            if (!accumulate)
                out[1 + c][i] = amount;
            else if (f != 0.0f)
                out[1 + c][i] = Finite(out[1 + c][i] + amount);
        }
        out[0][i] = 1.0f;
    }
}

void cFractalTerrain::ComputeFinalMap(const cString& finalName, const cString& colourName,
                                      const cString& lightName)
{
    if (!RequireMap("ColorMap", colourName, 4) || !RequireMap("LightMap", lightName, 4)) return;
    const int size = FindTexture(lightName)->GetWidth();
    // Texels are paired by index, so both maps need the same side; testing this first avoids
    // providing a final map that could not be filled.
    if (FindTexture(colourName)->GetWidth() != size)
    {
        Log(cString("ColorMap '") + colourName + "' does not have the size of LightMap '" + lightName + "'! ",
            2);
        return;
    }
    cTexture* result = ProvideTexture(finalName, size, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_MIPMAPPED);
    cTexture* colours = RequireMap("ColorMap", colourName, 4);
    cTexture* light = RequireMap("LightMap", lightName, 4);
    if (!result || !colours || !light || colours->GetWidth() != size || light->GetWidth() != size) return;
    const size_t count = size_t(size) * size_t(size);
    float* const* c = colours->GetChannelData();
    float* const* l = light->GetChannelData();
    float* const* out = result->GetChannelData();
    for (size_t i = 0; i < count; i++)
    {
        // The mean of the three light channels drives the burn, which is added equally to each
        // colour: light of 0.9, 0.6 and 0.3 evaluates the burn curve at 0.6. It is taken before
        // any plane is written, so an output sharing its texture with an input still reads
        // unchanged values.
        float brightness = (l[1][i] + l[2][i] + l[3][i]) / 3.0f;
        float added = burn->Evaluate(brightness);
        float alpha = c[0][i];
        // Each colour channel is scaled by the modulation of its own light channel, so coloured
        // light tints the map. The sum may exceed 1, as only non-finite results are replaced.
        for (int k = 1; k <= 3; k++)
            out[k][i] = Finite(modulation->Evaluate(l[k][i]) * c[k][i] + added);
        // Alpha comes from the colour map alone; the light map's plane 0 has no influence.
        out[0][i] = alpha;
    }
}
