// The game object from start-up to quitting: what the start-up builds from the data and the user folder, the
// top-level states with their fades, the playing frame, the quit requests, and the loading screen.
#include "tests/world/WorldFixture.h"

#include "core/cJobHandler.h"
#include "editor/cEditor.h"
#include "game/cLoadScreen.h"
#include "game/cProfile.h"
#include "gui/cFader.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "scene/cAnimatedObject.h"
#include "screens/cMenuInterface.h"
#include "tests/support/ScratchFolder.h"
#include "world/ceFlower.h"

#include <algorithm>
#include <memory>

namespace
{
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int Count(const std::vector<std::string>& lines, const std::string& text)
{
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

LRESULT CALLBACK EditorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) return 1; // the game's log lines and "start"
    return DefWindowProcA(window, message, wParam, lParam);
}
} // namespace

// a data folder of the test's own: two levels, the two start scripts, and profiles in the user folder
class GameStartTest : public WorldTest
{
protected:
    virtual int ProfileFiles() const { return 0; }
    virtual bool EditorWindow() const { return false; }

    void BeforeStart() override
    {
        folder = std::make_unique<ScratchFolder>(
            "ostra_gamestart_", std::initializer_list<const char*>{"Data/Scripts/Levels", "Data/Worlds"});
        Write("Data/Scripts/init.vsc", "echo \"start script init\"\r\n");
        Write("Data/Scripts/initeditor.vsc", "echo \"start script initeditor\"\r\n");
        Write("Data/Scripts/Levels/level_1_02.vsc", "sp Type mission\r\n");
        Write("Data/Scripts/Levels/level_1_01.vsc", "sp Type menu\r\n");
        for (int i = 0; i < ProfileFiles(); i++)
            std::ofstream(config.parent_path() / ("profile" + std::to_string(i) + ".vsc"), std::ios::binary)
                << "MissionInProgress 0\r\n";
        if (EditorWindow())
        {
            WNDCLASSA wc{};
            wc.lpfnWndProc = EditorProc;
            wc.lpszClassName = "OstraEditor";
            RegisterClassA(&wc);
            editorWindow = CreateWindowExA(0, "OstraEditor", "OstraEditor - Morvane", WS_OVERLAPPEDWINDOW, 0,
                                           0, 100, 100, nullptr, nullptr, nullptr, nullptr);
            ASSERT_NE(editorWindow, nullptr);
        }
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        if (editorWindow) DestroyWindow(editorWindow);
        for (int i = 0; i < ProfileFiles(); i++)
            std::filesystem::remove(config.parent_path() / ("profile" + std::to_string(i) + ".vsc"));
        folder.reset();
    }
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(folder->Path() / name, std::ios::binary) << text;
    }

    std::unique_ptr<ScratchFolder> folder;
    HWND editorWindow = nullptr;
};

TEST_F(GameStartTest, TheStartUpBuildsTheCataloguesTheModulesAndRunsTheStartScript)
{
    EXPECT_TRUE(Has(startLines, "start script init"));
    EXPECT_FALSE(Has(startLines, "start script initeditor"));
    EXPECT_EQ(game->GetState(), cGame::kStateNone);

    // the modules: the world and the editor under the game, the menus a shown root of the GUI
    EXPECT_EQ(game->FindChild("GameWorld"), world);
    cEditor* editor = game->GetEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(game->FindChild("Editor"), editor);
    EXPECT_EQ(editor->GetWorld(), world);
    cMenuInterface* menu = game->GetMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetParent(), cInterface::Get());
    EXPECT_TRUE(menu->IsVisible());
    EXPECT_NE(menu->GetScreen(), cMenuInterface::kPageHidden);

    // levels by name, their mission buttons in the order the search found them
    const cNamedList& levels = game->GetLevelCatalogue();
    ASSERT_EQ(levels.GetCount(), 2);
    EXPECT_STREQ(levels[0]->GetName().CStr(), "level_1_01");
    ASSERT_EQ(menu->missionButtons.GetCount(), 2);
    EXPECT_STREQ(menu->missionButtons[0]->type.CStr(), "menu");
    EXPECT_EQ(menu->missionButtons[0]->level, levels[0]);
    EXPECT_EQ(static_cast<cModule*>(levels[0])->GetParent(), nullptr);

    // flower kind i is element i, named with two digits
    const cNamedList& kinds = game->GetFlowerKinds();
    ASSERT_EQ(kinds.GetCount(), cGame::kFlowerKinds);
    for (int i = 0; i < cGame::kFlowerKinds; i++)
    {
        ceFlower* kind = game->GetFlower(i);
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(static_cast<cSearchable*>(kind), kinds[i]);
        EXPECT_EQ(kind->GetName(), cString("0") + cString::FromInt(i, 1));
        EXPECT_EQ(kind->GetFlowerIndex(), i);
    }
    EXPECT_EQ(game->GetFlower(8), nullptr);
}

class ProfileSlotsTest : public GameStartTest, public ::testing::WithParamInterface<int>
{
protected:
    int ProfileFiles() const override { return GetParam(); }
};

TEST_P(ProfileSlotsTest, EveryProfileFileHasAButtonAndFewerThanEightLeaveTheEmptySlot)
{
    const cNamedList& profiles = game->GetProfileCatalogue();
    ASSERT_EQ(profiles.GetCount(), GetParam());
    const cArray<cProfile*>& buttons = game->GetMenu()->profileButtons;
    int empty = GetParam() < cGame::kMaxProfiles ? 1 : 0;
    ASSERT_EQ(buttons.GetCount(), GetParam() + empty);
    for (int i = 0; i < GetParam(); i++)
        EXPECT_NE(buttons[i], nullptr);
    if (empty)
    {
        EXPECT_EQ(buttons[GetParam()], nullptr);
    }
    // a catalogue entry is no current profile
    EXPECT_NE(game->GetProfile(), nullptr); // the fixture's own choice
    EXPECT_EQ(profiles.Find("profile1") == nullptr, GetParam() < 2);
}

// with no profile file the menus' stand-in makes the first player, whose file then has its button too
INSTANTIATE_TEST_SUITE_P(Counts, ProfileSlotsTest, ::testing::Values(1, 7, 8));

// without a current profile once the configuration has run, the menus give the start script's first mission
// a player: the first of the catalogue when there is one, else a new player of the default name
class StartingPlayerTest : public GameStartTest, public ::testing::WithParamInterface<bool>
{
protected:
    bool Returning() const { return GetParam(); } // a profile1 of "Ann" in the user folder
    std::filesystem::path File(const char* name) const { return config.parent_path() / name; }
    void BeforeStart() override
    {
        GameStartTest::BeforeStart();
        if (Returning())
            std::ofstream(File("profile1.vsc"), std::ios::binary)
                << "MissionInProgress 0\r\nsp \"PlayerName\" \"Ann\"\r\n";
    }
    void TearDown() override
    {
        GameStartTest::TearDown();
        std::filesystem::remove(File("profile0.vsc"));
        std::filesystem::remove(File("profile1.vsc"));
    }
    // the first line holding the text, or the number of lines
    size_t Position(const std::string& text) const
    {
        for (size_t i = 0; i < startLines.size(); i++)
            if (startLines[i].find(text) != std::string::npos) return i;
        return startLines.size();
    }
};

TEST_P(StartingPlayerTest, TheFirstProfileOfTheCatalogueIsChosenOrANewPlayerIsMade)
{
    const char* chosen = Returning() ? "profile1" : "profile0";
    // chosen before the start script runs, and only once
    size_t setting = Position(std::string("Setting profile to '") + chosen + "'.");
    ASSERT_LT(setting, startLines.size()) << ::testing::PrintToString(startLines);
    EXPECT_LT(setting, Position("start script init"));
    EXPECT_EQ(Count(startLines, "Setting profile to"), 1);

    const cNamedList& profiles = game->GetProfileCatalogue();
    ASSERT_EQ(profiles.GetCount(), 1);
    auto* entry = static_cast<cProfile*>(profiles[0]);
    EXPECT_STREQ(entry->GetName().CStr(), chosen);
    EXPECT_STREQ(entry->GetFileName().CStr(), chosen);
    EXPECT_STREQ(entry->GetStringProperty("PlayerName").CStr(),
                 Returning() ? "Ann" : cMenuInterface::kDefaultPlayerName);
    // the profile buttons follow the catalogue: the player's, then the empty slot
    const cArray<cProfile*>& buttons = game->GetMenu()->profileButtons;
    ASSERT_EQ(buttons.GetCount(), 2);
    EXPECT_EQ(buttons[0], entry);
    EXPECT_EQ(buttons[1], nullptr);
    EXPECT_EQ(std::filesystem::exists(File("profile0.vsc")), !Returning()); // none made for a returning one
    if (!Returning())
    {
        // the new player's file: the name, the default unlocks; the configuration names it for next time
        std::ifstream in(File("profile0.vsc"), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("SetLevelState \"level_1_01\" 1\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("sp \"PlayerName\" \"Player\"\r\n"), std::string::npos) << text;
        EXPECT_LT(Position("Profile 'profile0' = 'Player' saved."), setting);
    }
}

INSTANTIATE_TEST_SUITE_P(Players, StartingPlayerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Returning" : "Fresh"; });

class EditorStartTest : public GameStartTest
{
protected:
    bool EditorWindow() const override { return true; }
};

TEST_F(EditorStartTest, WithTheOutsideEditorTheMenusStartHiddenAndTheEditorScriptRuns)
{
    EXPECT_TRUE(Has(startLines, "start script initeditor"));
    EXPECT_FALSE(Has(startLines, "start script init"));
    EXPECT_EQ(game->GetMenu()->GetScreen(), cMenuInterface::kPageHidden);
    EXPECT_FALSE(game->GetMenu()->IsVisible());
    EXPECT_EQ(game->GetProfileCatalogue().GetCount(), 0); // closed menus choose no player
    EXPECT_NE(game->GetEditor(), nullptr);
}

TEST_F(GameStartTest, AResetLeavesNothingOfTheOldStartBehind)
{
    game->LoadLevel("level_1_02");
    ASSERT_NE(game->GetLevel(), nullptr);
    for (int i = 0; i < 500 && (game->GetJobHandler()->GetJobCount() > 0 ||
                                game->GetState() != game->GetRequestedState());
         i++)
    {
        game->Frame();
        Sleep(5);
    }
    ASSERT_EQ(game->GetState(), cGame::kStatePlaying);
    game->Execute("HighScore level_1_02 Ann 83.5");
    ASSERT_EQ(game->GetHighScores().GetCount(), 1);
    for (int round = 0; round < 2; round++)
    {
        game->Execute("reset");
        EXPECT_EQ(game->GetLevel(), nullptr) << round;
        // choosing the fixture's player wrote it into the configuration, which the reset runs again
        ASSERT_NE(game->GetProfile(), nullptr) << round;
        EXPECT_STREQ(game->GetProfile()->GetFileName().CStr(), "profile1") << round;
        EXPECT_EQ(game->GetHighScores().GetCount(), 0) << round;
        EXPECT_EQ(game->GetLevelCatalogue().GetCount(), 2) << round;
        EXPECT_EQ(game->GetFlowerKinds().GetCount(), cGame::kFlowerKinds) << round;
        // one of each, under their own names: none left over from before
        EXPECT_EQ(game->FindChild("GameWorld"), game->GetWorld());
        EXPECT_EQ(game->FindChild("Editor"), game->GetEditor());
        EXPECT_EQ(game->FindChild("GameWorld1"), nullptr);
        EXPECT_EQ(game->FindChild("Editor1"), nullptr);
        EXPECT_FALSE(game->GetWorld()->IsBuilt());
        EXPECT_EQ(cInterface::Get()->FindChild("MenuInterface1"), nullptr);
        EXPECT_EQ(game->GetMenu()->missionButtons.GetCount(), 2);
        // the first start's new player, the fixture's player and the empty slot
        EXPECT_EQ(game->GetMenu()->profileButtons.GetCount(), 3);
        int loadLayers = 0;
        cRenderer* renderer = cRenderer::GetRenderer();
        for (int i = 0; i < renderer->GetLayerCount(); i++)
            if (renderer->GetLayer(i)->key == cLoadScreen::kPriority) loadLayers++;
        EXPECT_EQ(loadLayers, 1) << round;
    }
    // the states are the game's, not the start-up's
    EXPECT_EQ(game->GetRequestedState(), cGame::kStatePlaying);
}

// ---- states ----------------------------------------------------------------------------------------------

class GameStateTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        gui = cInterface::Get();
        middle = gui->GetMiddleFader();
        top = gui->GetTopFader();
        Fade(2.5f); // the black of the start-up clears
    }
    // the GUI's faders move in the frame's drawing, apart from the game's tick
    void Fade(float seconds) { gui->Update(seconds); }
    // from nothing to playing: no fade, two ticks
    void Play()
    {
        Load();
        ASSERT_EQ(game->GetState(), cGame::kStatePlaying);
        Fade(1);
    }
    bool LoadScreenShown() const { return game->GetLoadScreen()->GetLayer()->visible; }

    cInterface* gui = nullptr;
    cFader* middle = nullptr;
    cFader* top = nullptr;
};

TEST_F(GameStateTest, TheFirstRequestShowsItsStateOnTheNextTickWithoutAFade)
{
    game->SetState(cGame::kStateLoading);
    game->Tick(0.02f);
    EXPECT_EQ(game->GetState(), cGame::kStateNone);
    EXPECT_TRUE(game->IsTransitionStarted());
    EXPECT_NE(middle->GetState(), FADER_FADINGIN);
    EXPECT_EQ(middle->GetColor(), 0xFFFFFFFFu);
    game->Tick(0.02f);
    EXPECT_EQ(game->GetState(), cGame::kStateLoading);
    EXPECT_FALSE(game->IsTransitionStarted());
    EXPECT_TRUE(LoadScreenShown());
}

TEST_F(GameStateTest, LoadingAndPlayingChangeBehindAWhiteFadeThatEditModeShortens)
{
    struct Case
    {
        bool editMode;
        float seconds;
    };
    for (Case c : {Case{false, 0.7f}, Case{true, 0.01f}})
    {
        Play();
        world->editMode = c.editMode;
        for (int requested : {cGame::kStateLoading, cGame::kStatePlaying})
        {
            game->SetState(requested);
            game->Tick(0.02f);
            ASSERT_EQ(middle->GetState(), FADER_FADINGIN) << c.editMode;
            Fade(c.seconds * 0.9f);
            game->Tick(0.02f);
            EXPECT_NE(game->GetState(), requested) << "still fading in " << c.editMode;
            Fade(c.seconds * 0.2f);
            EXPECT_EQ(middle->GetState(), FADER_COVERED);
            game->Tick(0.02f);
            EXPECT_EQ(game->GetState(), requested) << c.editMode;
            EXPECT_EQ(LoadScreenShown(), requested == cGame::kStateLoading);
            EXPECT_EQ(middle->GetState(), FADER_FADINGOUT);
            Fade(c.seconds * 1.1f);
            EXPECT_EQ(middle->GetState(), FADER_CLEAR);
        }
        world->editMode = false;
    }
}

TEST_F(GameStateTest, RequestingTheStateItIsInChangesNothing)
{
    Play();
    game->SetState(cGame::kStatePlaying);
    game->Tick(0.02f);
    EXPECT_EQ(game->GetState(), cGame::kStatePlaying);
    EXPECT_FALSE(game->IsTransitionStarted());
    EXPECT_EQ(middle->GetState(), FADER_CLEAR);
}

TEST_F(GameStateTest, OnlyThePlayingStateRunsTheFrameAndAPausedWorldStopsTheLevelAlone)
{
    cLevel* level = StartLevel(true);
    ProbeBody* probe = AttachProbe("Probe");
    game->Tick(0.02f); // state none
    EXPECT_TRUE(probe->steps.empty());
    Play();
    probe = AttachProbe("Probe");
    level->skipTime = 1; // a fast-forward runs: every level update moves its clock
    world->paused = false;
    game->Tick(0.02f);
    EXPECT_FLOAT_EQ(level->skipTime, 1.02f);
    EXPECT_FALSE(probe->steps.empty());

    probe->steps.clear();
    world->paused = true;
    game->GetEditor()->SetEditing(true);
    world->editMode = false;
    game->Tick(0.02f);
    EXPECT_FLOAT_EQ(level->skipTime, 1.02f);
    EXPECT_FALSE(probe->steps.empty()); // paused: one step of no time, still an update
    EXPECT_TRUE(world->editMode);       // the editor ran too
    game->GetEditor()->SetEditing(false);
    world->editMode = false;
    world->paused = false;

    game->SetState(cGame::kStateLoading);
    game->Tick(0.02f);
    Fade(1);
    game->Tick(0.02f);
    ASSERT_EQ(game->GetState(), cGame::kStateLoading);
    probe->steps.clear();
    float skipped = level->skipTime;
    game->Tick(0.02f);
    EXPECT_TRUE(probe->steps.empty());
    EXPECT_FLOAT_EQ(level->skipTime, skipped);
}

TEST_F(GameStateTest, AMenuLevelIsOneOnlyOutsideTheLoadingState)
{
    EXPECT_FALSE(game->IsMenuLevel()); // no level
    cLevel* level = StartLevel(false);
    level->SetStringProperty("Type", "menu");
    Play();
    EXPECT_TRUE(game->IsMenuLevel());
    game->SetState(cGame::kStateLoading);
    game->CompleteStateChange();
    EXPECT_FALSE(game->IsMenuLevel());
    level->SetStringProperty("Type", "mission");
    game->SetState(cGame::kStatePlaying);
    game->CompleteStateChange();
    EXPECT_FALSE(game->IsMenuLevel());
}

TEST_F(GameStateTest, QuitFadesToBlackAndASecondQuitEndsAtOnce)
{
    Play();
    game->Execute("quit");
    EXPECT_EQ(game->GetRequestedState(), cGame::kStateQuitting);
    EXPECT_EQ(game->GetMenu()->GetScreen(), cMenuInterface::kPageHidden);
    EXPECT_FALSE(game->IsQuitRequested());
    game->Tick(0.02f);
    EXPECT_EQ(top->GetState(), FADER_FADINGIN);
    EXPECT_EQ(top->GetColor(), 0xFF000000u);
    game->Execute("quit");
    EXPECT_TRUE(game->IsQuitRequested());
    EXPECT_EQ(game->GetState(), cGame::kStatePlaying); // the fade is not waited for
}

TEST_F(GameStateTest, QuittingFromTheLoadingScreenFadesToBlackOverItAndEnds)
{
    game->SetState(cGame::kStateLoading);
    game->CompleteStateChange();
    game->Execute("quit");
    game->Tick(0.02f);
    Fade(0.9f);
    game->Tick(0.02f);
    EXPECT_FALSE(game->IsQuitRequested()); // one second to black
    Fade(0.2f);
    game->Tick(0.02f);
    EXPECT_EQ(game->GetState(), cGame::kStateQuitting);
    EXPECT_TRUE(game->IsQuitRequested());
    EXPECT_TRUE(LoadScreenShown());
}

TEST_F(GameStateTest, ClosingTheWindowSavesThroughTheMenusEveryTimeAndTheSecondEnds)
{
    const std::string saved = "Profile 'profile1' = '' saved.";
    Play();
    game->RequestQuit();
    EXPECT_EQ(Count(Logged(), saved), 1);
    EXPECT_FALSE(game->IsQuitRequested());
    game->RequestQuit();
    EXPECT_EQ(Count(Logged(), saved), 1);
    EXPECT_TRUE(game->IsQuitRequested());

    // the profile pages keep nothing
    game->SetQuitRequested(false);
    game->GetMenu()->SetScreen(cMenuInterface::kPageProfiles);
    game->RequestQuit();
    EXPECT_EQ(Count(Logged(), saved), 0);
}

// ---- the loading screen ----------------------------------------------------------------------------------

TEST_F(GameStateTest, TheLoadingScreenIsAWhiteFoggedLayerBetweenTheWorldAndTheGui)
{
    cLayer* layer = game->GetLoadScreen()->GetLayer();
    EXPECT_EQ(layer->key, cLoadScreen::kPriority);
    EXPECT_FALSE(layer->visible);
    EXPECT_TRUE(layer->enabled);
    EXPECT_EQ(layer->clearColour, 0xFFFFFFFFu);
    EXPECT_EQ(layer->fogMode, 1);
    EXPECT_FLOAT_EQ(layer->fogStart, 85);
    EXPECT_FLOAT_EQ(layer->fogEnd, 140);
    EXPECT_EQ(layer->fogColour, 0xFFFFFFFFu);
    ASSERT_EQ(layer->GetBodyCount(), 1);
    EXPECT_EQ(layer->GetBody(0), game->GetLoadScreen()->GetBug());
    // drawn after the world's layer and before the GUI
    game->LoadWorld("nothing", false, false); // the world's layer joins with the first load
    cRenderer* renderer = cRenderer::GetRenderer();
    std::vector<cLayer*> order;
    for (int i = 0; i < renderer->GetLayerCount(); i++)
        if (renderer->GetLayer(i) == layer || renderer->GetLayer(i) == world->GetLayer() ||
            renderer->GetLayer(i) == gui)
            order.push_back(renderer->GetLayer(i));
    EXPECT_EQ(order, (std::vector<cLayer*>{world->GetLayer(), layer, gui}));
}

TEST_F(GameStateTest, EveryLoadDrawsAnyOfTheSevenInsectsAtItsHeight)
{
    ScratchFolder folder("ostra_loadscreen_", {"Data/Models"});
    std::filesystem::copy(std::filesystem::path(OSTRA_BUILD_DIR) / "Data/Models/Bugs", "Data/Models/Bugs");
    cLoadScreen* screen = game->GetLoadScreen();
    screen->random.seed = 0; // the first step gives 1: the bee
    screen->PickLoadingBug();
    EXPECT_EQ(screen->GetBugIndex(), 0);
    bool seen[cLoadScreen::kBugCount] = {};
    for (int draw = 0; draw < 200; draw++)
    {
        screen->PickLoadingBug();
        int index = screen->GetBugIndex();
        ASSERT_GE(index, 0);
        ASSERT_LT(index, cLoadScreen::kBugCount);
        seen[index] = true;
        cAnimatedObject* bug = screen->GetBug();
        cVector3 at = bug->GetPosition();
        EXPECT_FLOAT_EQ(at.y, index >= 5 ? -20.0f : -4.0f) << index; // the runner and the caterpillar lower
        EXPECT_FLOAT_EQ(at.z, 100);
        EXPECT_GT(bug->GetNodeCount(), 0) << index;
        EXPECT_FLOAT_EQ(bug->GetModelScale(), 2.5f);
    }
    for (int i = 0; i < cLoadScreen::kBugCount; i++)
        EXPECT_TRUE(seen[i]) << i;
    // turned half a turn about the vertical axis
    const cMatrix4& local = screen->GetBug()->GetLocalMatrix();
    EXPECT_NEAR(local.m[0], -1, 1e-5);
    EXPECT_NEAR(local.m[10], -1, 1e-5);
}

class BlurWidthTest : public WorldTest, public ::testing::WithParamInterface<int>
{
protected:
    int ScreenWidth() const override { return GetParam(); }
    int ScreenHeight() const override { return GetParam() > 0 ? 600 : 1200; }
};

TEST_P(BlurWidthTest, TheBlurAndItsGuiRectangleComeOnlyWithWideOrUnsetScreens)
{
    bool blurred = GetParam() == 0 || GetParam() > 960;
    cResourceManager* resources = cRenderer::GetRenderer()->GetResourceManager();
    cMaterial* blur = resources->GetMaterial("GAME/Blur", false);
    EXPECT_EQ(blur != nullptr, blurred);
    cLayer* layer = game->GetLoadScreen()->GetLayer();
    EXPECT_EQ(layer->HasTarget(), blurred);
    int rectangles = 0;
    cInterface* gui = cInterface::Get();
    for (int i = 0; i < gui->GetBodyCount(); i++)
    {
        cBody* body = gui->GetBody(i);
        if (body->GetModelCount() == 1 && body->GetModel(0)->GetSlotCount() > 0 &&
            body->GetModel(0)->GetSlot(0).material == blur)
            rectangles++;
    }
    EXPECT_EQ(rectangles, blurred ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Widths, BlurWidthTest, ::testing::Values(0, 960, 961, 1920));
