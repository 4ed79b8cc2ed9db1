// The sample's first mission drawn by the OpenGL backend under a (virtual) display: after a few frames the
// picture is a scene, not the clear colour, and it is kept as a PNG in the tests' output folder.
#include "SampleWorldFixture.h"

#include "core/cGroup.h"
#include "render/cRenderer.h"
#include "tests/platform/real_backend.h"
#include "tests/support/BackBuffer.h"

#include <cstdint>
#include <set>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#pragma GCC diagnostic pop

namespace
{

class SampleWorldOnGL : public SampleWorld
{
protected:
    int ScreenWidth() const override { return 800; }
    int ScreenHeight() const override { return 600; }

    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY(); // before anything picks the headless backend
        SampleWorld::SetUp();
    }

    // the back buffer after a few frames: RGB row by row, top row first; saved as output/<name>.png
    std::vector<uint32_t> Picture(const std::string& name, int frames, UINT& width, UINT& height)
    {
        for (int i = 0; i < frames; i++)
            game->Frame();
        std::vector<D3DCOLOR> texels = ReadBackBuffer(cRenderer::GetDevice(), width, height);
        std::vector<uint8_t> rgb;
        for (D3DCOLOR& texel : texels)
        {
            texel &= 0x00FFFFFF;
            rgb.insert(rgb.end(), {uint8_t(texel >> 16), uint8_t(texel >> 8), uint8_t(texel)});
        }
        std::filesystem::path output = OSTRA_TEST_OUTPUT;
        std::filesystem::create_directories(output);
        if (!texels.empty())
        {
            EXPECT_NE(stbi_write_png((output / (name + ".png")).string().c_str(), int(width), int(height), 3,
                                     rgb.data(), int(width) * 3),
                      0);
        }
        return texels;
    }

    // most of the central half of the picture is not the clear colour, and it shows many colours
    static void ExpectScene(const std::vector<uint32_t>& pixels, UINT width, UINT height)
    {
        ASSERT_EQ(pixels.size(), size_t(width) * height);
        int covered = 0, total = 0;
        std::set<uint32_t> colours;
        for (UINT y = height / 4; y < height * 3 / 4; y++)
            for (UINT x = width / 4; x < width * 3 / 4; x++)
            {
                uint32_t pixel = pixels[size_t(y) * width + x];
                total++;
                covered += pixel != 0x000000;
                colours.insert(pixel);
            }
        EXPECT_GT(covered, total * 3 / 4);
        EXPECT_GE(colours.size(), 64u);
    }
};

// the mission the start script loads, played: the level started, the hive's bees made, a few frames drawn
TEST_F(SampleWorldOnGL, TheFirstMissionIsDrawnAsAScene)
{
    cLevel* level = game->GetLevel();
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(std::string(level->GetLevelName().CStr()), "level_1_01");
    world->SetHudMode(3); // the intro over
    // the hive makes its bees in the first frames; their classes load on the job thread
    for (int i = 0; i < 2; i++)
        game->Frame();
    WaitForLoads();
    ASSERT_TRUE(level->IsStarted());
    ASSERT_GT(cInterpreter::Get()->GetGroup("Bugs")->GetMembers().GetCount(), 0);
    UINT width = 0, height = 0;
    std::vector<uint32_t> pixels = Picture("sample_mission", 10, width, height);
    ExpectScene(pixels, width, height);
    ExpectQuiet();
}

} // namespace
