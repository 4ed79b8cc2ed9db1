// The sample data as the engine reads it: the language texts and character table load without a
// message, and the start scripts run without one, straight from the build's Data/.
#include "core/cTextData.h"
#include "tests/support/InterpreterFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

class SampleEngineTest : public InterpreterFixture
{
protected:
    void SetUp() override
    {
        old = std::filesystem::current_path();
        std::filesystem::current_path(OSTRA_BUILD_DIR); // the folder that holds Data/
        InterpreterFixture::SetUp();
    }
    void TearDown() override
    {
        InterpreterFixture::TearDown();
        std::filesystem::current_path(old);
    }

    std::filesystem::path old;
};

TEST_F(SampleEngineTest, LanguageLoadsSilentlyWithItsCodePage)
{
    interpreter->LoadLanguage();
    EXPECT_TRUE(Logged().empty());
    EXPECT_GT(interpreter->GetTexts().GetCount(), 0);
    EXPECT_NE(std::string(GetText("GUI_EXISTS").CStr()), "");
    EXPECT_EQ(std::string(GetText("GUI_PERJAR").CStr()), "\x80 per jar") << "the euro sign is byte 80";
    EXPECT_EQ(interpreter->GetChar(0x41), 0x41);
    EXPECT_EQ(interpreter->GetChar(0xE9), 0xE9);
    EXPECT_EQ(interpreter->GetChar(0x20AC), 0x80);
    EXPECT_EQ(interpreter->GetChar(0x0081), 0) << "no character, no glyph";
    EXPECT_TRUE(Logged().empty());
}

TEST_F(SampleEngineTest, StartScriptsRunWithoutWarnings)
{
    for (const char* script : {"scripts/init", "scripts/initeditor"})
    {
        interpreter->RunFile(script, nullptr);
        std::vector<std::string> lines = Logged();
        EXPECT_FALSE(lines.empty()) << script;
        for (const std::string& l : lines)
        {
            EXPECT_EQ(l.find("Warning"), std::string::npos) << script << ": " << l;
            EXPECT_EQ(l.find("Error"), std::string::npos) << script << ": " << l;
        }
    }
}

} // namespace
