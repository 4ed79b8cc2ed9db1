// The console in a running application on the SDL backend: the key left of 1 opens it, a line typed as
// text events and Return runs, and its output is drawn where the console shows its lines.
#include "BackBuffer.h"
#include "core/cConsole.h"
#include "core/cOstra.h"
#include "core/entry.h"
#include "gui/cFader.h"
#include "gui/cInterface.h"
#include "platform/win.h"
#include "render/cRenderer.h"
#include "render/cScreen.h"
#include "tests/platform/real_backend.h"
#include "tests/support/ScratchFolder.h"
#include "tools/common/TextureFile.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// the tests share one display, so other tests' windows take the focus from this one at any time: only the
// window events this test pushes itself (marked in data1) get through
const Sint32 kPushed = 0x5EED;

int OnlyPushedWindowEvents(void*, SDL_Event* event)
{
    return event->type != SDL_WINDOWEVENT || event->window.event == SDL_WINDOWEVENT_SHOWN ||
           event->window.event == SDL_WINDOWEVENT_EXPOSED || event->window.data1 == kPushed;
}

class ConsoleOnSdl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY();
        SDL_SetEventFilter(OnlyPushedWindowEvents, nullptr);
        folder = std::make_unique<ScratchFolder>("console_sdl_", std::initializer_list<const char*>{"Data"});
        // the console's font: every cell opaque white
        tools::Picture font;
        font.width = font.imageWidth = 16;
        font.height = font.imageHeight = 16;
        font.rgba.assign(16 * 16 * 4, 0xFF);
        std::vector<uint8_t> bytes = tools::EncodeVtx(font);
        std::filesystem::create_directories("Data/Textures/fonts");
        std::ofstream("Data/Textures/fonts/system.vtx", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // a small window, as the user's configuration asks for it
        std::filesystem::path user =
            std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Morvane" / "Quillmoor";
        std::filesystem::create_directories(user);
        std::ofstream(user / "config.vsc") << "fullscreen 0\r\nscreensize 640 480\r\n";
        gWindowProcedure = WindowProc;
        app = std::make_unique<cOstra>();
        app->Init();
        ASSERT_TRUE(app->IsInitialized());
    }

    void TearDown() override
    {
        if (app)
        {
            std::memset(HeldKeys(), 0, size_t(keyCount));
            app->Shutdown();
        }
        app.reset();
        folder.reset();
    }

    Uint8* HeldKeys() { return const_cast<Uint8*>(SDL_GetKeyboardState(&keyCount)); }

    // the window's messages, then one frame, a few times. Other test programs open windows on the same
    // display at the same time and may take the real focus, so each frame starts with this window's focus
    // event, as the desktop would send it when the user clicks the window.
    void Frames(int n)
    {
        for (int i = 0; i < n; i++)
        {
            if (windowId != 0)
            {
                SDL_Event focus{};
                focus.type = SDL_WINDOWEVENT;
                focus.window.windowID = windowId;
                focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
                focus.window.data1 = kPushed;
                Push(focus);
            }
            MSG msg{};
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            app->Frame();
        }
    }

    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }

    void Type(const std::string& text)
    {
        for (size_t at = 0; at < text.size(); at += 20)
        {
            SDL_Event event{};
            event.type = SDL_TEXTINPUT;
            event.text.windowID = windowId;
            std::strcpy(event.text.text, text.substr(at, 20).c_str());
            Push(event);
        }
    }

    // the red channel of the back buffer at a point of the GUI space
    int RedAt(float guiX, float guiY)
    {
        BackBuffer back;
        if (!back.Read()) return -1;
        return int(back.At(guiX, guiY, app->GetRenderer()->GetVirtualWidth()) >> 16);
    }

    std::unique_ptr<ScratchFolder> folder;
    std::unique_ptr<cOstra> app;
    int keyCount = 0;
    Uint32 windowId = 0;
};

TEST_F(ConsoleOnSdl, TheConsoleKeyOpensItAndATypedLineShowsItsOutput)
{
    cInterface* gui = app->GetInterface();
    ASSERT_NE(gui, nullptr);
    gui->GetTopFader()->FadeOut(0); // no black start-up cover over the picture
    SDL_Window* window = SDL_GetWindowFromID(1);
    for (Uint32 id = 1; !window && id < 8; id++)
        window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    windowId = SDL_GetWindowID(window);
    Frames(3);
    ASSERT_EQ(GetForegroundWindow(), gMainWindow);

    // SDL keeps the held keys in an array its event pump fills; a test sets it as the pump would
    cConsole* console = app->GetConsole();
    EXPECT_FALSE(console->IsOpen());
    Uint8* held = HeldKeys();
    for (int i = 0; i < 2; i++)
    {
        held[SDL_SCANCODE_GRAVE] = 1; // again before each frame: a focus change elsewhere may clear it
        Frames(1);
    }
    held[SDL_SCANCODE_GRAVE] = 0;
    Frames(1);
    ASSERT_TRUE(console->IsOpen());

    // the newest line of the view (row 15) and the ones above it; column 100 of a line lies at x 1128
    const float column100 = 100 * 16 * 0.7f + 8;
    const float row14 = 14 * 24 + 20;
    const float row20 = 20 * 24 + 20; // below every line of the console
    std::string line = "echo " + std::string(120, 'W');
    Type(line);
    Frames(2);
    EXPECT_EQ(console->GetInputLine(), line.c_str());
    int before = RedAt(column100, row14);
    SDL_Event enter{};
    enter.type = SDL_KEYDOWN;
    enter.key.windowID = windowId;
    enter.key.keysym.sym = SDLK_RETURN;
    Push(enter);
    Frames(2);
    EXPECT_EQ(console->GetInputLine(), "");
    // the echo's output is the second newest line: lit where a long line reaches, nothing below the console
    EXPECT_LT(before, 40);
    EXPECT_GT(RedAt(column100, row14), 100);
    EXPECT_LT(RedAt(column100, row20), 40);
}

} // namespace
