// The game application as the shell sees it: its identity and commands, and the configuration script it
// writes, which the next start or reset reads back.
#include "core/cCommand.h"
#include "core/cConsole.h"
#include "core/cInterpreter.h"
#include "core/entry.h"
#include "game/cGame.h"
#include "platform/sound.h"
#include "platform/win.h"
#include "render/cScreen.h"
#include "tests/support/ConsoleLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Each test starts a whole application, lets it write config.vsc into the user folder named by
// XDG_DATA_HOME and compares the text with the settings the application holds. One sets values
// through console commands, writes them, overwrites them in memory and resets; the other starts
// from a hand-made file with the sound device switched off. They share that one file, so each puts
// it in a known state before Init and removes it after Shutdown.
TEST(Game, CommandsQuitAndTheConfigurationItWritesBack)
{
    // the test program's private user folder
    std::filesystem::path config =
        std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Morvane" / "Quillmoor" / "config.vsc";
    // A file left by an earlier run would be read at start-up; removing one that does not exist is
    // no error.
    std::filesystem::remove(config);
    platform::SetConsoleEchoed(false);
    gWindowProcedure = WindowProc;
    cGame* game = new cGame;
    game->Init();
    ASSERT_TRUE(game->IsInitialized());
    EXPECT_STREQ(game->GetName().CStr(), "Game");
    EXPECT_STREQ(game->GetType().CStr(), "GAME");
    std::vector<std::string> lines = LoggedLines(*game->GetConsole());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Application: Quillmoor"), lines.end());

    cInterpreter* interpreter = cInterpreter::Get();
    for (const char* command :
         {"LoadWorld", "LoadWorldSave", "SaveWorld", "LoadLevel", "LastProfile", "HighScore"})
    {
        // The names are only looked up, not executed, so the test needs no world or level to load.
        cCommand line;
        line.Parse("GAME", 0, command, false);
        EXPECT_NE(interpreter->FindCommand(&line), nullptr) << command;
    }

    interpreter->Execute(game, "screensize 800 600");
    interpreter->Execute(game, "fullscreen 0");
    interpreter->Execute(game, "customcursors 0");
    interpreter->Execute(game, "SFXVolume 0.25");
    // Volumes are written with two decimals, so this 0.5 appears in the file as 0.50.
    interpreter->Execute(game, "MusicVolume 0.5");
    game->WriteConfig();
    // Binary mode hands the \r\n line ends to the comparison untranslated.
    std::ifstream in(config, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    // the player the menus made at start-up is the last profile
    EXPECT_EQ(written.str(), "screensize 800 600\r\nfullscreen 0\r\ncustomcursors 0\r\nSFXVolume 0.25\r\n"
                             "MusicVolume 0.50\r\nLastProfile profile0\r\n");

    // the reset reads the settings back from the file
    interpreter->Execute(game, "screensize 1024 768");
    // Each setting now differs from the file, so one that the reset failed to read back would show
    // below.
    interpreter->Execute(game, "fullscreen 1");
    interpreter->Execute(game, "customcursors 1");
    interpreter->Execute(game, "SFXVolume 1");
    interpreter->Execute(game, "MusicVolume 1");
    interpreter->Execute(game, "reset");
    EXPECT_EQ(game->GetScreenWidth(), 800);
    EXPECT_EQ(game->GetScreenHeight(), 600);
    EXPECT_TRUE(game->IsWindowed());
    EXPECT_FALSE(game->HasCustomCursors());
    EXPECT_FLOAT_EQ(game->GetEffectsVolume(), 0.25f);
    EXPECT_FLOAT_EQ(game->GetMusicVolume(), 0.5f);

    game->Shutdown();
    delete game;
    std::filesystem::remove(config);
}

// The volumes 0.3 and 0.4 go in through the file, and 0.00 comes out for both.
TEST(Game, WithoutASoundDeviceTheConfigurationCarriesSilence)
{
    std::filesystem::path config =
        std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Morvane" / "Quillmoor" / "config.vsc";
    // An ofstream does not create folders, and this test may run first.
    std::filesystem::create_directories(config.parent_path());
    // The temporary stream closes at the end of this statement, so the text is complete before
    // Init reads it.
    std::ofstream(config, std::ios::binary) << "SFXVolume 0.3\r\nMusicVolume 0.4\r\n";
    platform::SetConsoleEchoed(false);
    platform::SetSoundDeviceAvailable(false);
    gWindowProcedure = WindowProc;
    cGame* game = new cGame;
    game->Init();
    ASSERT_TRUE(game->IsInitialized());
    // the application keeps what it was given, but a reset would keep silence, and so does the file
    EXPECT_FLOAT_EQ(game->GetEffectsVolume(), 0.3f);
    game->WriteConfig();
    std::ifstream in(config, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_NE(written.str().find("SFXVolume 0.00\r\nMusicVolume 0.00\r\n"), std::string::npos)
        << written.str();
    game->Shutdown();
    delete game;
    // The switch belongs to the process, not to the game, and would stay off for the tests that
    // follow.
    platform::SetSoundDeviceAvailable(true);
    std::filesystem::remove(config);
}
