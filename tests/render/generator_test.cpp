// The terrain generator's maps, made by its script commands into textures of the resource manager: the
// fractal height map and its seeds, normalisation, mesh, normal, light, colour and final maps, missing
// maps, and degenerate input that must still give finite maps.
#include "LogCapture.h"

#include "base/cCharacteristic.h"
#include "base/cColorGradient.h"
#include "core/cInterpreter.h"
#include "render/cFractalTerrain.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "render/cTexture.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

class GeneratorTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        platform::D3DAdapterSettings settings;
        settings.maxTextureSize = 512; // keeps the clamped sizes small
        platform::SetD3DAdapterSettings(settings);
        interpreter = std::make_unique<cInterpreter>();
        renderer = std::make_unique<cRenderer>();
        renderer->CreateD3D();
        renderer->InitDevice("Quillmoor", 800, 600, true);
        manager = renderer->GetResourceManager();
        terrain = std::make_unique<cFractalTerrain>();
        Lines();
    }

    void TearDown() override
    {
        terrain.reset();
        renderer.reset();
        interpreter.reset();
        RenderTest::TearDown();
    }

    void Run(const std::string& line) { interpreter->Execute(terrain.get(), line.c_str()); }

    cTexture* Map(const char* name) { return manager->GetTexture(name, false); }

    // one plane of a map, copied
    std::vector<float> Plane(const char* name, int plane)
    {
        cTexture* texture = Map(name);
        if (!texture || !texture->HasChannelData() || !texture->GetChannelData()[plane]) return {};
        const float* data = texture->GetChannelData()[plane];
        return std::vector<float>(data, data + size_t(texture->GetWidth()) * texture->GetHeight());
    }

    // a square map of this format with planes, filled by a function of the texel
    template <typename F> cTexture* MakeMap(const char* name, int size, TextureFormat format, F value)
    {
        cTexture* texture = manager->CreateTexture(name, size, size, format, TEXTUREKIND_TEMPORARY, true);
        float* const* planes = texture->GetChannelData();
        for (int c = 0; c < 4; c++)
            if (planes[c])
                for (int y = 0; y < size; y++)
                    for (int x = 0; x < size; x++)
                        planes[c][y * size + x] = value(c, x, y);
        return texture;
    }

    static bool AllFinite(const std::vector<float>& values)
    {
        for (float v : values)
            if (!std::isfinite(v)) return false;
        return !values.empty();
    }

    std::unique_ptr<cInterpreter> interpreter;
    std::unique_ptr<cRenderer> renderer;
    cResourceManager* manager = nullptr;
    std::unique_ptr<cFractalTerrain> terrain;
};

TEST_F(GeneratorTest, ModuleCurvesAndSpawn)
{
    EXPECT_EQ(terrain->GetName(), cString("FractalTerrain"));
    EXPECT_EQ(terrain->GetType(), cString("FRACTALTERRAIN"));
    EXPECT_EQ(terrain->GetClassName(), cString("FractalTerrain"));
    // the curves are children that scripts address by path
    EXPECT_EQ(terrain->FindChild("Modulation"), terrain->GetModulation());
    EXPECT_EQ(terrain->FindChild("Burn"), terrain->GetBurn());
    EXPECT_EQ(terrain->FindChild("Gradient"), terrain->GetGradient());
    EXPECT_FLOAT_EQ(terrain->GetModulation()->Evaluate(2.5f), 2.5f);
    EXPECT_FLOAT_EQ(terrain->GetModulation()->Evaluate(9.0f), 5.0f);
    EXPECT_FLOAT_EQ(terrain->GetModulation()->Evaluate(-1.0f), 0.0f);
    EXPECT_EQ(terrain->GetBurn()->GetKeyCount(), 0);
    EXPECT_EQ(terrain->GetGradient()->GetKeyCount(), 0);
    Run("Gradient/addcolor 0.5 FF102030");
    EXPECT_EQ(terrain->GetGradient()->Evaluate(0.5f), 0xFF102030u);

    std::unique_ptr<cTextureGenerator> spawned(terrain->Spawn("Hills"));
    ASSERT_NE(dynamic_cast<cFractalTerrain*>(spawned.get()), nullptr);
    EXPECT_EQ(spawned->GetName(), cString("Hills"));
    EXPECT_EQ(spawned->GetClassName(), cString("FractalTerrain"));
    EXPECT_NE(static_cast<cFractalTerrain*>(spawned.get())->GetGradient(), terrain->GetGradient());

    cTextureGenerator base;
    EXPECT_EQ(base.GetName(), cString("TextureGenerator"));
    EXPECT_EQ(base.GetType(), cString("TEXTUREGENERATOR"));
    EXPECT_EQ(base.GetClassName(), cString("TextureGenerator"));
    std::unique_ptr<cTextureGenerator> plain(base.Spawn("Plain"));
    EXPECT_EQ(dynamic_cast<cFractalTerrain*>(plain.get()), nullptr);
    EXPECT_EQ(plain->GetName(), cString("Plain"));
}

TEST_F(GeneratorTest, DefaultHeightMapIsFlat)
{
    // start and end heights are equal by default: no noise, and the normalisation divides by nothing
    Run("GenerateHeightMap");
    cTexture* map = Map("heightmap");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetWidth(), 256);
    EXPECT_EQ(map->GetHeight(), 256);
    EXPECT_EQ(map->GetFormat(), TEXTUREFORMAT_A8);
    EXPECT_EQ(map->GetKind(), TEXTUREKIND_MIPMAPPED);
    EXPECT_TRUE(map->IsModified());
    std::vector<float> h = Plane("heightmap", 0);
    ASSERT_EQ(h.size(), 65536u);
    for (float v : h)
        ASSERT_EQ(v, 0.5f);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(GeneratorTest, SameSeedSameMap)
{
    // 100 is no power of two: texels that no step writes are read too, so the reused map must start over
    for (int size : {64, 100})
    {
        const std::string first = "GenerateHeightMap hm " + std::to_string(size) + " 7 0 1 0.6 1.5";
        Run(first);
        std::vector<float> a = Plane("hm", 0);
        cTexture* texture = Map("hm");
        Run("GenerateHeightMap hm " + std::to_string(size) + " 8 0 1 0.6 1.5");
        std::vector<float> other = Plane("hm", 0);
        Run(first);
        EXPECT_EQ(Map("hm"), texture) << "a fitting map is reused in place";
        EXPECT_EQ(Plane("hm", 0), a) << size;
        EXPECT_NE(other, a) << size;
        EXPECT_TRUE(AllFinite(a));
    }
    // another size replaces the planes but keeps the texture object
    cTexture* texture = Map("hm");
    Run("GenerateHeightMap hm 32 7 0 1 0.6 1.5");
    EXPECT_EQ(Map("hm"), texture);
    EXPECT_EQ(texture->GetWidth(), 32);
}

TEST_F(GeneratorTest, HeightMapSpansTheHeightsAsked)
{
    struct Case
    {
        float start, end, exponent;
    } cases[] = {
        {0.0f, 1.0f, 1.0f},
        {0.2f, 0.8f, 1.0f}, // a low end above 0: the whole span moves up, it does not shrink
        {0.25f, 0.75f, 2.0f},
        {0.9f, 0.1f, 1.0f}, // falling heights: the start is the low end of the span
    };
    for (const Case& c : cases)
    {
        Run("GenerateHeightMap hm 64 3 " + std::to_string(c.start) + " " + std::to_string(c.end) + " 0.5 " +
            std::to_string(c.exponent));
        std::vector<float> h = Plane("hm", 0);
        ASSERT_FALSE(h.empty());
        float lo = h[0], hi = h[0];
        for (float v : h)
        {
            lo = std::fmin(lo, v);
            hi = std::fmax(hi, v);
        }
        float low = c.start, high = c.end;
        EXPECT_NEAR(std::fmin(lo, hi), std::fmin(low, high), 1e-5f) << c.start << " " << c.end;
        EXPECT_NEAR(std::fmax(lo, hi), std::fmax(low, high), 1e-5f) << c.start << " " << c.end;
    }
}

TEST_F(GeneratorTest, NormalizeRescalesBetweenLowAndHigh)
{
    // heights 0, 1, 2, 3 along x
    MakeMap("ramp", 4, TEXTUREFORMAT_A8, [](int, int x, int) { return float(x); });
    Run("NormalizeHeightMap ramp 0 1 1");
    std::vector<float> h = Plane("ramp", 0);
    EXPECT_FLOAT_EQ(h[0], 0.0f);
    EXPECT_FLOAT_EQ(h[1], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(h[3], 1.0f);
    EXPECT_TRUE(Map("ramp")->IsModified());

    Run("NormalizeHeightMap ramp 0.5 1.5 1");
    h = Plane("ramp", 0);
    EXPECT_FLOAT_EQ(h[0], 0.5f);
    EXPECT_FLOAT_EQ(h[1], 0.5f + 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(h[3], 1.5f);

    // the exponent bends the heights above the lowest: 0, 1/3, 2/3, 1 squared
    Run("NormalizeHeightMap ramp 0 9 2");
    h = Plane("ramp", 0);
    EXPECT_FLOAT_EQ(h[0], 0.0f);
    EXPECT_FLOAT_EQ(h[1], 1.0f);
    EXPECT_FLOAT_EQ(h[2], 4.0f);
    EXPECT_FLOAT_EQ(h[3], 9.0f);
}

TEST_F(GeneratorTest, DegenerateHeightsStayFinite)
{
    struct Case
    {
        const char* line;
        float expected; // every texel; NAN: only finite
    } cases[] = {
        {"NormalizeHeightMap flat 0.25 0.75 1", 0.25f}, // flat: no span to divide by, it stays flat at low
        {"NormalizeHeightMap flat 0.25 0.75 3", 0.25f},
        {"NormalizeHeightMap flat 1e39 0.75 1", NAN},  // an infinite low end
        {"NormalizeHeightMap ramp 0 1 -1", NAN},       // 0 to the power -1 at the lowest texel
        {"NormalizeHeightMap ramp 0 1 0", 0.0f},       // everything to the power 0: flat
        {"NormalizeHeightMap ramp -1e38 1e38 1", NAN}, // a span beyond the floats
        {"NormalizeHeightMap wild 0 1 1", NAN},        // infinite heights in the map itself
    };
    for (const Case& c : cases)
    {
        MakeMap("flat", 8, TEXTUREFORMAT_A8, [](int, int, int) { return 0.3f; });
        MakeMap("ramp", 8, TEXTUREFORMAT_A8, [](int, int x, int y) { return float(x + y); });
        MakeMap("wild", 8, TEXTUREFORMAT_A8,
                [](int, int x, int) { return x == 0   ? INFINITY
                                             : x == 1 ? -INFINITY
                                                      : float(x); });
        Run(c.line);
        const char* name = std::string(c.line).find("flat") != std::string::npos   ? "flat"
                           : std::string(c.line).find("wild") != std::string::npos ? "wild"
                                                                                   : "ramp";
        std::vector<float> h = Plane(name, 0);
        EXPECT_TRUE(AllFinite(h)) << c.line;
        if (!std::isnan(c.expected))
        {
            for (float v : h)
                ASSERT_EQ(v, c.expected) << c.line;
        }
    }
    // the infinite heights take the ends of the span
    std::vector<float> wild = Plane("wild", 0);
    EXPECT_FLOAT_EQ(wild[0], 1.0f);
    EXPECT_FLOAT_EQ(wild[1], 0.0f);
    EXPECT_FLOAT_EQ(wild[2], 0.0f);
    EXPECT_FLOAT_EQ(wild[7], 1.0f);
}

TEST_F(GeneratorTest, OutOfRangeNumbersAreClamped)
{
    // sizes and seeds are clamped before they become integers: at least 1, at most the largest texture
    struct Case
    {
        const char* line;
        int size;
    } cases[] = {
        {"GenerateHeightMap hm 0", 1},
        {"GenerateHeightMap hm -5", 1},
        {"GenerateHeightMap hm 1e39 1e39 0 1", 512},
        {"GenerateHeightMap hm 3 -1e39 0 1 1e39 -1e39", 3},
        {"GenerateHeightMap hm 1 0 -1e39 1e39", 1},
    };
    for (const Case& c : cases)
    {
        Run(c.line);
        ASSERT_NE(Map("hm"), nullptr) << c.line;
        EXPECT_EQ(Map("hm")->GetWidth(), c.size) << c.line;
        EXPECT_TRUE(AllFinite(Plane("hm", 0))) << c.line;
    }
    Run("GenerateHeightMap hm 16 5 0 1");
    Run("ComputeMeshHeightMap mesh hm 0");
    EXPECT_EQ(Map("mesh")->GetWidth(), 1);
    Run("ComputeMeshHeightMap mesh hm 1e39");
    EXPECT_EQ(Map("mesh")->GetWidth(), 512);
    EXPECT_TRUE(AllFinite(Plane("mesh", 0)));
}

TEST_F(GeneratorTest, MeshAveragesWindowsAroundEveryFourthTexel)
{
    // one texel of 25 near the corner: the 5 x 5 window centred on (0, 0) reaches it across the edge
    MakeMap("hm", 256, TEXTUREFORMAT_A8, [](int, int x, int y) { return x == 255 && y == 2 ? 25.0f : 0.0f; });
    Run("ComputeMeshHeightMap");
    cTexture* mesh = Map("meshheightmap");
    ASSERT_EQ(mesh, nullptr) << "the default height map name is heightmap";
    EXPECT_EQ(Matching(Lines(), "HeightMap 'heightmap' not found! ").size(), 1u);

    Run("ComputeMeshHeightMap mesh hm 64");
    mesh = Map("mesh");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetWidth(), 64);
    EXPECT_EQ(mesh->GetFormat(), TEXTUREFORMAT_A8R8G8B8);
    EXPECT_EQ(mesh->GetKind(), TEXTUREKIND_MIPMAPPED);
    std::vector<float> m = Plane("mesh", 0);
    EXPECT_FLOAT_EQ(m[0], 1.0f);  // centre (0, 0): x 254 to 2, y -2 to 2
    EXPECT_FLOAT_EQ(m[64], 1.0f); // centre (0, 4): y 2 to 6
    EXPECT_FLOAT_EQ(m[63], 0.0f); // centre (252, 0): x 250 to 254
    EXPECT_FLOAT_EQ(m[1], 0.0f);  // centre (4, 0): x 2 to 6
    float sum = 0.0f;
    for (float v : m)
        sum += v;
    EXPECT_FLOAT_EQ(sum, 2.0f); // the texel lies in the windows of (0, 0) and (0, 4)
    EXPECT_TRUE(Lines().empty());
}

TEST_F(GeneratorTest, NormalsOfFlatAndSlopedGround)
{
    Run("GenerateHeightMap flat 64");
    Run("ComputeMeshHeightMap flatmesh flat 16");
    Run("ComputeNormalMap normals flat flatmesh");
    cTexture* normals = Map("normals");
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->GetWidth(), 64);
    EXPECT_EQ(normals->GetFormat(), TEXTUREFORMAT_A8R8G8B8);
    EXPECT_EQ(normals->GetKind(), TEXTUREKIND_NORMAL);
    for (int c = 0; c < 4; c++)
    {
        std::vector<float> plane = Plane("normals", c);
        for (float v : plane)
            ASSERT_FLOAT_EQ(v, c == 0 || c == 3 ? 1.0f : 0.0f) << c;
    }

    // heights rising along x: the normal leans back against the slope, away from +x
    MakeMap("slope", 64, TEXTUREFORMAT_A8, [](int, int x, int) { return float(x) / 64.0f; });
    Run("ComputeMeshHeightMap slopemesh slope 16");
    Run("ComputeNormalMap normals slope slopemesh");
    std::vector<float> r = Plane("normals", 1), g = Plane("normals", 2), b = Plane("normals", 3);
    const int inside = 20 * 64 + 30; // away from the wrap at the edge
    EXPECT_LT(r[inside], -0.1f);
    EXPECT_NEAR(g[inside], 0.0f, 1e-6f);
    EXPECT_GT(b[inside], 0.1f);
    EXPECT_NEAR(r[inside] * r[inside] + g[inside] * g[inside] + b[inside] * b[inside], 1.0f, 1e-5f);

    // a mesh larger than the map and a mesh of one texel still give unit normals
    for (const char* size : {"128", "1"})
    {
        Run(std::string("ComputeMeshHeightMap mesh slope ") + size);
        Run("ComputeNormalMap normals slope mesh");
        r = Plane("normals", 1), g = Plane("normals", 2), b = Plane("normals", 3);
        ASSERT_TRUE(AllFinite(r) && AllFinite(g) && AllFinite(b)) << size;
        for (size_t i = 0; i < r.size(); i++)
            ASSERT_NEAR(r[i] * r[i] + g[i] * g[i] + b[i] * b[i], 1.0f, 1e-4f) << size << " " << i;
    }
    EXPECT_TRUE(Lines().empty());
}

TEST_F(GeneratorTest, LightReplacesOrAccumulates)
{
    // every normal straight up
    MakeMap("up", 8, TEXTUREFORMAT_A8R8G8B8, [](int c, int, int) { return c == 3 || c == 0 ? 1.0f : 0.0f; });
    Run("ComputeLightMap light up 0 0 2 FF804020 1");
    cTexture* light = Map("light");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetWidth(), 8);
    EXPECT_EQ(light->GetKind(), TEXTUREKIND_MIPMAPPED);
    // the direction is normalised: full light, the colour's bytes / 256
    EXPECT_FLOAT_EQ(Plane("light", 1)[5], 128.0f / 256.0f);
    EXPECT_FLOAT_EQ(Plane("light", 2)[5], 64.0f / 256.0f);
    EXPECT_FLOAT_EQ(Plane("light", 3)[5], 32.0f / 256.0f);
    EXPECT_FLOAT_EQ(Plane("light", 0)[5], 1.0f);

    // a second light added on: half intensity of white from 60 degrees
    Run("ComputeLightMap light up 0 0.8660254 0.5 FFFFFFFF 0.5 1");
    EXPECT_NEAR(Plane("light", 1)[5], 0.5f + 0.25f * 255.0f / 256.0f, 1e-5f);
    EXPECT_NEAR(Plane("light", 3)[5], 0.125f + 0.25f * 255.0f / 256.0f, 1e-5f);

    // from below nothing is added, and replacing gives black
    Run("ComputeLightMap light up 0 0 -1 FFFFFFFF 1 1");
    EXPECT_NEAR(Plane("light", 1)[5], 0.5f + 0.25f * 255.0f / 256.0f, 1e-5f);
    // the zero direction is used as it is and lights nothing
    Run("ComputeLightMap light up 0 0 0 FFFFFFFF 1 0");
    for (int c = 1; c <= 3; c++)
        for (float v : Plane("light", c))
            ASSERT_EQ(v, 0.0f);
    for (float v : Plane("light", 0))
        ASSERT_EQ(v, 1.0f);

    // an infinite intensity still gives a finite map
    Run("ComputeLightMap light up 0 0 1 FFFFFFFF 1e39 0");
    EXPECT_TRUE(AllFinite(Plane("light", 1)));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(GeneratorTest, ColourAndFinalMaps)
{
    terrain->GetGradient()->AddColor(0.0f, 0xFF000000u);
    terrain->GetGradient()->AddColor(1.0f, 0x80FF8000u);
    MakeMap("hm", 4, TEXTUREFORMAT_A8, [](int, int x, int) { return 2.0f + float(x); });
    Run("ComputeHeightColorMap colours hm");
    cTexture* colours = Map("colours");
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->GetWidth(), 4);
    EXPECT_EQ(colours->GetKind(), TEXTUREKIND_MIPMAPPED);
    // lowest height at t 0, highest at t 1
    EXPECT_FLOAT_EQ(Plane("colours", 0)[0], 255.0f / 256.0f);
    EXPECT_FLOAT_EQ(Plane("colours", 1)[0], 0.0f);
    EXPECT_FLOAT_EQ(Plane("colours", 0)[3], 128.0f / 256.0f);
    EXPECT_FLOAT_EQ(Plane("colours", 1)[3], 255.0f / 256.0f);
    EXPECT_FLOAT_EQ(Plane("colours", 2)[3], 128.0f / 256.0f);
    EXPECT_FLOAT_EQ(Plane("colours", 3)[3], 0.0f);

    // a flat map has no span: the gradient's start everywhere
    MakeMap("flat", 4, TEXTUREFORMAT_A8, [](int, int, int) { return 0.7f; });
    Run("ComputeHeightColorMap flatcolours flat");
    for (float v : Plane("flatcolours", 0))
        ASSERT_FLOAT_EQ(v, 255.0f / 256.0f);
    for (float v : Plane("flatcolours", 1))
        ASSERT_EQ(v, 0.0f);

    // final = modulation(light) x colour + burn(brightness), alpha from the colour map
    MakeMap("light", 4, TEXTUREFORMAT_A8R8G8B8,
            [](int c, int, int) { return c == 0 ? 1.0f : 0.5f * float(c); });
    terrain->GetBurn()->AddValue(0.0f, 0.0f);
    terrain->GetBurn()->AddValue(2.0f, 0.2f);
    Run("ComputeFinalMap final colours light");
    cTexture* final = Map("final");
    ASSERT_NE(final, nullptr);
    EXPECT_EQ(final->GetWidth(), 4);
    const float burn = 0.1f; // brightness (0.5 + 1 + 1.5) / 3 = 1
    EXPECT_NEAR(Plane("final", 1)[3], 0.5f * (255.0f / 256.0f) + burn, 1e-6f);
    EXPECT_NEAR(Plane("final", 2)[3], 1.0f * (128.0f / 256.0f) + burn, 1e-6f);
    EXPECT_NEAR(Plane("final", 3)[3], burn, 1e-6f);
    EXPECT_FLOAT_EQ(Plane("final", 0)[3], 128.0f / 256.0f);
    EXPECT_TRUE(Lines().empty());

    // a colour map of another size than the light map is refused
    MakeMap("small", 2, TEXTUREFORMAT_A8R8G8B8, [](int, int, int) { return 0.5f; });
    Run("ComputeFinalMap final2 small light");
    EXPECT_EQ(Map("final2"), nullptr);
    EXPECT_EQ(Matching(Lines(), "ColorMap 'small'").size(), 1u);
}

TEST_F(GeneratorTest, MissingMapsAreReported)
{
    MakeMap("hm", 8, TEXTUREFORMAT_A8, [](int, int x, int) { return float(x); });
    struct Case
    {
        const char* line;
        const char* message;
        const char* notMade;
    } cases[] = {
        {"ComputeMeshHeightMap mesh nothing 4", "HeightMap 'nothing' not found! ", "mesh"},
        {"NormalizeHeightMap nothing", "HeightMap 'nothing' not found! ", nullptr},
        {"ComputeHeightColorMap colours nothing", "HeightMap 'nothing' not found! ", "colours"},
        {"ComputeNormalMap normals nothing hm", "HeightMap 'nothing' not found! ", "normals"},
        {"ComputeNormalMap normals hm nothing", "MeshHeightMap 'nothing' not found! ", "normals"},
        {"ComputeLightMap light nothing", "NormalMap 'nothing' not found! ", "light"},
        {"ComputeFinalMap final nothing nothing2", "ColorMap 'nothing' not found! ", "final"},
        {"ComputeFinalMap final hmcolours nothing", "LightMap 'nothing' not found! ", "final"},
        // a map without the planes a step reads: an A8 map has no normals
        {"ComputeLightMap light hm", "NormalMap 'hm' is not a square map with channel data! ", "light"},
    };
    Run("ComputeHeightColorMap hmcolours hm");
    Lines();
    for (const Case& c : cases)
    {
        Run(c.line);
        std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("FractalTerrain"), std::string::npos) << lines[0];
        if (c.notMade)
        {
            EXPECT_EQ(Map(c.notMade), nullptr) << c.line;
        }
    }
}

TEST_F(GeneratorTest, MapsWithoutPlanesTakeTheirTexels)
{
    // a height map made or loaded without planes: its bytes become the heights (byte / 256)
    cTexture* texels = manager->CreateTexture("bytes", 4, 4, TEXTUREFORMAT_A8, TEXTUREKIND_MIPMAPPED, false);
    TextureSurface surface = texels->Lock(false);
    ASSERT_NE(surface.bits, nullptr);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            surface.bits[y * surface.pitch + x] = uint8_t(x * 64);
    texels->Unlock();
    Run("NormalizeHeightMap bytes 0 3 1");
    ASSERT_TRUE(texels->HasChannelData());
    std::vector<float> h = Plane("bytes", 0);
    EXPECT_FLOAT_EQ(h[0], 0.0f);
    EXPECT_FLOAT_EQ(h[1], 1.0f);
    EXPECT_FLOAT_EQ(h[3], 3.0f);

    // a fitting map without planes is used in place and gets them
    cTexture* empty = manager->CreateTexture("empty", 8, 8, TEXTUREFORMAT_A8, TEXTUREKIND_MIPMAPPED, false);
    Run("GenerateHeightMap empty 8 1 0 1");
    EXPECT_EQ(Map("empty"), empty);
    EXPECT_TRUE(AllFinite(Plane("empty", 0)));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(GeneratorTest, MapsNamedLikeTheirInputs)
{
    // the map a step makes replaces the one it reads: the step must read the new planes, not the freed ones
    for (const char* line : {"ComputeMeshHeightMap hm hm 16", "ComputeHeightColorMap hm hm",
                             "ComputeNormalMap hm hm mesh", "ComputeNormalMap mesh hm mesh",
                             "ComputeLightMap n n", "ComputeFinalMap c c l", "ComputeFinalMap l c l"})
    {
        Run("GenerateHeightMap hm 32 9 0 1");
        Run("ComputeMeshHeightMap mesh hm 8");
        Run("ComputeNormalMap n hm mesh");
        Run("ComputeLightMap l n");
        Run("ComputeHeightColorMap c hm");
        Lines();
        Run(line);
        for (const char* name : {"hm", "mesh", "n", "l", "c"})
            for (int c = 0; c < 4; c++)
                if (Map(name)->GetChannelData()[c])
                {
                    EXPECT_TRUE(AllFinite(Plane(name, c))) << line << ": " << name;
                }
    }
}

TEST_F(GeneratorTest, FullTerrainFromItsScript)
{
    // the steps in their order, on the maps' default names
    terrain->GetGradient()->AddColor(0.0f, 0xFF204010u);
    terrain->GetGradient()->AddColor(1.0f, 0xFFF0F0F0u);
    for (const char* line :
         {"GenerateHeightMap heightmap 128 42 0 1 0.55 1.2", "ComputeMeshHeightMap", "ComputeNormalMap",
          "ComputeLightMap", "ComputeLightMap lightmap normalmap -1 0 0.3 FF402000 0.5 1",
          "ComputeHeightColorMap", "ComputeFinalMap"})
        Run(line);
    EXPECT_TRUE(Lines().empty());
    for (const char* name : {"heightmap", "meshheightmap", "normalmap", "lightmap", "colormap", "finalmap"})
    {
        cTexture* map = Map(name);
        ASSERT_NE(map, nullptr) << name;
        EXPECT_TRUE(map->IsModified()) << name;
        for (int c = 0; c < (map->GetFormat() == TEXTUREFORMAT_A8 ? 1 : 4); c++)
            EXPECT_TRUE(AllFinite(Plane(name, c))) << name << " " << c;
    }
    // the planes reach the texels when uploaded
    cTexture* final = Map("finalmap");
    final->UploadChannels();
    TextureSurface surface = final->Lock(true);
    ASSERT_NE(surface.bits, nullptr);
    EXPECT_EQ(surface.bits[3], 255); // alpha from the colour map's FF
    final->Unlock();
}

} // namespace
