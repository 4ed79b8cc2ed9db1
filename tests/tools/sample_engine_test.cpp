// The sample data as the engine reads it: the language texts and character table load without a
// message, and the start scripts run without one, straight from the build's Data/.
#include "base/cMemoryPool.h"
#include "core/cConsole.h"
#include "core/cFileSystem.h"
#include "core/cInterpreter.h"
#include "core/cModule.h"
#include "core/cTextData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

class Root : public cModule
{
public:
    Root()
    {
        type = "GAME";
        SetName("Game");
    }
};

class SampleEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        old = std::filesystem::current_path();
        std::filesystem::current_path(OSTRA_BUILD_DIR); // the folder that holds Data/
        console.Init();
        SetLogSink(&console);
        root = NEW Root();
        fileSystem = NEW cFileSystem();
        fileSystem->Attach(root);
        interpreter = NEW cInterpreter();
        interpreter->Attach(root);
        interpreter->SetCurrentModule(root);
        console.Clear();
    }
    void TearDown() override
    {
        root->RemoveChild(interpreter);
        root->RemoveChild(fileSystem);
        delete interpreter;
        delete fileSystem;
        delete root;
        SetLogSink(nullptr);
        console.Shutdown();
        std::filesystem::current_path(old);
    }
    std::vector<std::string> Logged()
    {
        std::vector<std::string> lines;
        for (int n = console.GetSize(); n >= 1; n--)
        {
            cConsole::cEntry entry;
            if (console.GetEntry(n, entry) && entry.message.GetLength() > 0)
                lines.push_back(
                    cConsole::FormatLine(entry.message, entry.level, entry.name, entry.type).CStr());
        }
        console.Clear();
        return lines;
    }

    std::filesystem::path old;
    cConsole console;
    cModule* root = nullptr;
    cFileSystem* fileSystem = nullptr;
    cInterpreter* interpreter = nullptr;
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
