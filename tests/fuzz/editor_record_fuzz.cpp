// One record from the outside editor handed to the main window's procedure of a running game, as the link
// delivers it: any bytes, any length.
#include "base/cMemoryPool.h"
#include "core/entry.h"
#include "game/cGame.h"
#include "render/cScreen.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static cGame* game = []
    {
        fuzz::ScratchFolder();
        gWindowProcedure = WindowProc;
        static cGame* made = NEW cGame;
        made->Init();
        // libFuzzer ends the process with exit(): the job thread is stopped and the game released first
        std::atexit(
            []
            {
                made->Shutdown();
                delete made;
            });
        return made;
    }();
    (void)game;
    std::vector<uint8_t> record(data, data + size); // a block of its own, so a read past it is seen
    COPYDATASTRUCT copy = {};
    copy.dwData = 0;
    copy.cbData = DWORD(record.size());
    copy.lpData = record.empty() ? nullptr : record.data();
    WindowProc(gMainWindow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    return 0;
}
