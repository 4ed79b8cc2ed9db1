#include <gtest/gtest.h>

#include "ToolRun.h"

#include <fstream>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace
{

const std::filesystem::path kBuild = OSTRA_BUILD_DIR;

TEST(SampleData, EveryFileTheEngineOpensAtStartExists)
{
    const char* files[] = {
        "Data/Scripts/init.vsc",
        "Data/Scripts/initeditor.vsc",
        "Data/Scripts/lang7.vln",
        "Data/Scripts/lang7_chars.vsc",
        "Data/Textures/glass_reflection_01.vtx",
        "Data/Textures/glass_reflection_02.vtx",
        "Data/Textures/Fonts/system.vtx",
        "Data/Textures/Fonts/menufont_01.vtx",
        "Data/Textures/Fonts/menufont_02.vtx",
        "Data/FontMetrics/system.vfm",
        "Data/FontMetrics/menufont_01.vfm",
        "Data/FontMetrics/menufont_02.vfm",
        "Data/Textures/gui/gizmos/cursor_v1_a.vtx",
        "Data/Textures/gui/gizmos/cursor_v1_b.vtx",
        "Data/Audio/sfx/menu_disabled.ogg",
        "Data/Audio/sfx/menu_mouseover.ogg",
        "Data/Audio/sfx/menu_click.ogg",
        "branding/splash1.jpg",
        "branding/splash2.jpg",
        "branding/splash3.jpg",
    };
    for (const char* f : files)
        EXPECT_TRUE(std::filesystem::is_regular_file(kBuild / f)) << f;
}

TEST(SampleData, MaterialScriptsNameTexturesThatExist)
{
    int count = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(kBuild / "Data" / "Materials"))
    {
        if (e.path().extension() != ".vsc") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string line;
        while (std::getline(in, line))
        {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            size_t at = line.find("LoadTexture ");
            if (at == std::string::npos) continue;
            count++;
            // the texture's name is the first argument, quoted or not
            std::string name = line.substr(at + 12);
            if (!name.empty() && name[0] == '"')
                name = name.substr(1, name.find('"', 1) - 1);
            else
                name = name.substr(0, name.find(' '));
            EXPECT_TRUE(std::filesystem::is_regular_file(kBuild / "Data" / "Textures" / (name + ".vtx")))
                << e.path() << ": " << line;
        }
    }
    EXPECT_GE(count, 1);
}

TEST(SampleData, BrandPicturesDecode)
{
    for (const char* f : {"branding/splash1.jpg", "branding/splash2.jpg", "branding/splash3.jpg"})
    {
        int w = 0, h = 0, n = 0;
        unsigned char* px = stbi_load((kBuild / f).string().c_str(), &w, &h, &n, 4);
        ASSERT_NE(px, nullptr) << f;
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
        stbi_image_free(px);
    }
}

TEST(SampleData, TextureFilesHoldExactlyTheirTexels)
{
    int count = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(kBuild / "Data" / "Textures"))
    {
        if (e.path().extension() != ".vtx") continue;
        count++;
        std::vector<uint8_t> b = toolrun::ReadBytes(e.path());
        ASSERT_GE(b.size(), 16u) << e.path();
        uint32_t w = toolrun::Le32(b, 0), h = toolrun::Le32(b, 4);
        EXPECT_GT(w, 0u) << e.path();
        EXPECT_GT(h, 0u) << e.path();
        EXPECT_LE(toolrun::Le32(b, 8), w) << e.path();
        EXPECT_LE(toolrun::Le32(b, 12), h) << e.path();
        EXPECT_EQ(b.size(), 16 + size_t(w) * h * 4) << e.path();
    }
    EXPECT_GE(count, 5);
}

TEST(SampleData, ScriptsEndTheirLinesInCrLfOnly)
{
    // the engine ends a line only at CR LF: a lone LF would glue two commands together
    int count = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(kBuild / "Data"))
    {
        if (e.path().extension() != ".vsc") continue;
        count++;
        std::vector<uint8_t> b = toolrun::ReadBytes(e.path());
        for (size_t i = 0; i < b.size(); i++)
        {
            if (b[i] == '\n')
            {
                EXPECT_TRUE(i > 0 && b[i - 1] == '\r') << e.path() << " byte " << i;
            }
            if (b[i] == '\r')
            {
                EXPECT_TRUE(i + 1 < b.size() && b[i + 1] == '\n') << e.path() << " byte " << i;
            }
        }
    }
    EXPECT_GE(count, 3);
}

TEST(SampleData, LanguageFileHoldsEvenPairsOfStrings)
{
    std::vector<uint8_t> b = toolrun::ReadBytes(kBuild / "Data/Scripts/lang7.vln");
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.back(), 0);
    std::vector<std::string> strings;
    std::string current;
    for (uint8_t c : b)
    {
        if (c == 0)
        {
            EXPECT_FALSE(current.empty())
                << "no empty string after '" << (strings.empty() ? "" : strings.back()) << "'";
            strings.push_back(current);
            current.clear();
        }
        else
            current += char(c);
    }
    ASSERT_EQ(strings.size() % 2, 0u);
    EXPECT_NE(std::find(strings.begin(), strings.end(), "GUI_EXISTS"), strings.end());
}

// the real program, headless, in a copy of the build's Data/ and branding/ (it may rewrite what is under
// Data/), with a user folder of its own
class SampleGame : public toolrun::Scratch
{
protected:
    std::filesystem::path UserFolder() const { return dir / "user" / "Morvane" / "Quillmoor"; }

    std::string Read(const std::filesystem::path& file) const
    {
        std::vector<uint8_t> bytes = toolrun::ReadBytes(file);
        return std::string(bytes.begin(), bytes.end());
    }

    // the start script loads the first mission behind the loading screen; once it stands, the level's
    // loading run has filled the first seed box, and once the intro is over the level starts and the hive
    // makes its bees: the outside editor's link asks the running game about both. Then a few seconds more
    // of play, and nothing of it all was missing or unreadable
    void PlayTheFirstMissionUntilTheBeesAreOut()
    {
        toolrun::CopyBuiltGame(dir / "work");
        std::filesystem::create_directories(dir / "user");
        std::filesystem::create_directories(dir / "run");
        std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
        std::string log = toolrun::Quote(Path("log.txt")), answers = toolrun::Quote(Path("answers.txt"));
        // the link's lines are dropped while a load keeps the job thread busy: a question is asked again
        // until it is answered; the garden is listed, which names no entity that is not there yet
        const std::string seeds = toolrun::Quote("*/GameWorld/seedbox_0/pp Save_Seeds");
        const std::string garden = toolrun::Quote("*/GameWorld/lm");
        const std::string bees = "grep -q ' bee\\[BUG\\]' " + answers + " 2>/dev/null";
        std::string command =
            "cd " + toolrun::Quote(Path("work")) +
            " && export OSTRA_PLATFORM=headless XDG_DATA_HOME=" + toolrun::Quote(Path("user")) +
            " XDG_RUNTIME_DIR=" + toolrun::Quote(Path("run")) + "; { timeout 120 " +
            toolrun::Quote(OSTRA_PROGRAM) + " </dev/null >/dev/null 2>" + log +
            " & pid=$!; for i in $(seq 1 600); do grep -q 'Application initialized' " + log +
            " && break; sleep 0.05; done; for i in $(seq 1 400); do " + bees +
            " && break; if grep -q Save_Seeds " + answers + " 2>/dev/null; then echo " + garden +
            "; else echo " + seeds + "; fi; sleep 0.25; done | " +
            toolrun::Quote(toolrun::Tool("editor-client")) + " --timeout 110 - >" + answers +
            " 2>/dev/null & client=$!; for i in $(seq 1 1000); do " + bees +
            " && break; sleep 0.1; done; sleep 3; kill $pid; wait $pid; wait $client; }";
        std::system(command.c_str());
        std::string lines = Read(dir / "log.txt");
        std::string answered = Read(dir / "answers.txt");
        ASSERT_NE(lines.find("Ostra: Application initialized."), std::string::npos) << lines;
        EXPECT_NE(answered.find("consoleoutput\tSave_Seeds 6.0000000000"), std::string::npos) << answered;
        EXPECT_NE(answered.find("consoleoutput\t bee[BUG]"), std::string::npos) << answered;
        for (const char* bad : {"not found", "Not found", "Cannot", "cannot", "Warning", "Error"})
            EXPECT_EQ(lines.find(bad), std::string::npos) << bad << " in:\n" << lines;
    }
};

TEST_F(SampleGame, StartsAndPlaysTheFirstMissionWithoutAMissingOrUnreadableFile)
{
    // a returning player: the configuration names the last profile, whose file is there (the shop's items
    // are the player's, so the hive is owned and makes its bees)
    std::filesystem::create_directories(UserFolder());
    toolrun::WriteText(UserFolder() / "config.vsc", "screensize 800 600\r\nLastProfile profile1\r\n");
    toolrun::WriteText(UserFolder() / "profile1.vsc", "");
    PlayTheFirstMissionUntilTheBeesAreOut();
}

// a fresh machine: no configuration, no profile, not even the game's folder; the first mission still has a
// player, whose hive is owned and whom the configuration names for the next start
TEST_F(SampleGame, OnAFreshMachineTheFirstMissionHasANewPlayerWhoseHiveMakesItsBees)
{
    PlayTheFirstMissionUntilTheBeesAreOut();
    std::string profile = Read(UserFolder() / "profile0.vsc");
    EXPECT_NE(profile.find("sp \"PlayerName\" \"Player\"\r\n"), std::string::npos) << profile;
    EXPECT_NE(profile.find("SetItemState \"hive\" 3\r\n"), std::string::npos) << profile;
    std::string config = Read(UserFolder() / "config.vsc");
    EXPECT_NE(config.find("LastProfile profile0\r\n"), std::string::npos) << config;
    // the name is stored as glyph codes: the language's table gives each of its letters its own byte
    std::string table = Read(dir / "work" / "Data" / "Scripts" / "lang7_chars.vsc");
    for (const char* glyph : {"char 0050 80\r\n", "char 006C 108\r\n", "char 0061 97\r\n",
                              "char 0079 121\r\n", "char 0065 101\r\n", "char 0072 114\r\n"})
        EXPECT_NE(table.find(glyph), std::string::npos) << glyph;
}

} // namespace
