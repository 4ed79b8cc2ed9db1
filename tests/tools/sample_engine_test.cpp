// The sample data as the engine reads it: the language texts and character table load without a
// message, the start scripts run without one, and the sample materials show their textures, straight from
// the build's Data/.
#include "core/cTextData.h"
#include "platform/win.h"
#include "render/cMaterial.h"
#include "render/cModel.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "render/cScreen.h"
#include "tests/support/InterpreterFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Runs each test with the build folder as the working directory, so relative paths such as
// "Data/Materials" resolve there. The working directory belongs to the whole process, so the
// previous one is kept in old and put back afterwards.
class SampleEngineTest : public InterpreterFixture
{
protected:
    void SetUp() override
    {
        old = std::filesystem::current_path();
        std::filesystem::current_path(OSTRA_BUILD_DIR); // the folder that holds Data/
        // Comes after the folder change, so whatever the base fixture opens by relative path is
        // already looked up in the build folder.
        InterpreterFixture::SetUp();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: the base fixture is torn down while the build folder is
        // still current.
        InterpreterFixture::TearDown();
        std::filesystem::current_path(old);
    }

    std::filesystem::path old;
};

TEST_F(SampleEngineTest, LanguageLoadsSilentlyWithItsCodePage)
{
    interpreter->LoadLanguage();
    // Checked here for the load alone; the same check at the end of the test covers the lookups in
    // between.
    EXPECT_TRUE(Logged().empty());
    EXPECT_GT(interpreter->GetTexts().GetCount(), 0);
    EXPECT_NE(std::string(GetText("GUI_EXISTS").CStr()), "");
    EXPECT_EQ(std::string(GetText("GUI_PERJAR").CStr()), "\x80 per jar") << "the euro sign is byte 80";
    EXPECT_EQ(interpreter->GetChar(0x41), 0x41);
    EXPECT_EQ(interpreter->GetChar(0xE9), 0xE9);
    // GetChar turns a Unicode code point into the byte of its glyph: 0x41 and 0xE9 keep their
    // value, 0x20AC becomes 0x80, and a code point without a glyph gives 0.
    EXPECT_EQ(interpreter->GetChar(0x20AC), 0x80);
    EXPECT_EQ(interpreter->GetChar(0x0081), 0) << "no character, no glyph";
    EXPECT_TRUE(Logged().empty());
}

// the game's own start script loads the sample world: the program test runs it
TEST_F(SampleEngineTest, StartScriptsRunWithoutWarnings)
{
    for (const char* script : {"scripts/initeditor"})
    {
        interpreter->RunFile(script, nullptr);
        std::vector<std::string> lines = Logged();
        // Without any logged line the loop below would pass with nothing checked.
        EXPECT_FALSE(lines.empty()) << script;
        for (const std::string& l : lines)
        {
            EXPECT_EQ(l.find("Warning"), std::string::npos) << script << ": " << l;
            EXPECT_EQ(l.find("Error"), std::string::npos) << script << ": " << l;
        }
    }
}

TEST_F(SampleEngineTest, SampleMaterialsShowTheirTexturesAndKeepThemThroughTheCleanUp)
{
    gWindowProcedure = DefWindowProcW;
    cRenderer renderer;
    renderer.CreateD3D();
    renderer.InitDevice("Quillmoor", 800, 600, true);
    cResourceManager* manager = renderer.GetResourceManager();
    ASSERT_NE(manager, nullptr);
    const std::filesystem::path folder = std::filesystem::path("Data") / "Materials";
    std::vector<std::string> names;
    // A material's name is its path below the folder, with forward slashes and no extension:
    // Data/Materials/a/b.vsc gives "a/b".
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".vsc")
            names.push_back(
                std::filesystem::relative(entry.path(), folder).replace_extension().generic_string());
    ASSERT_FALSE(names.empty());

    cModel model; // holds every sample material, as a world's models would
    for (size_t i = 0; i < names.size(); i++)
        model.SetSlotMaterial(int(i), names[i].c_str());
    // Runs while the model's slots still hold the materials; the loop below checks that each one
    // is still the same object under its name.
    manager->DestroyUnused();
    for (size_t i = 0; i < names.size(); i++)
    {
        cMaterial* material = manager->GetMaterial(names[i].c_str(), false);
        ASSERT_NE(material, nullptr) << names[i];
        EXPECT_EQ(model.GetSlotMaterial(int(i)), material) << names[i];
        cTexture* shown = material->GetStageTexture(0);
        ASSERT_NE(shown, nullptr) << names[i] << " puts no texture on its first stage";
        EXPECT_EQ(manager->GetTexture(shown->GetName(), false), shown) << names[i];
        EXPECT_NE(shown->GetD3DTexture(), nullptr) << names[i];
        EXPECT_GT(shown->GetImageWidth(), 0) << names[i] << " shows no picture";
    }
    for (const std::string& l : Logged())
        EXPECT_EQ(l.find("Warning"), std::string::npos) << l;
    // The model's destructor runs only at the end of the test, after Shutdown, so its geometry is
    // released here while the renderer is still up.
    model.DestroyGeometry();
    renderer.Shutdown();
}

} // namespace
