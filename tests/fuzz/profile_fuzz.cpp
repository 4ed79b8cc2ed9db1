// A player's profile file read back as the game reads it at start-up (run with the profile's commands, the
// default unlocks added), then written and read again: what a profile writes must read back as itself, so
// the second file is the first one byte for byte, whatever the first file held (a typed name included).
#include "game/cProfile.h"
#include "tests/fuzz/ScriptEngine.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
struct Engine : fuzz::ScriptEngine
{
    Engine()
    {
        // the user folder as the platform places it, made as the game's first start makes it
        std::filesystem::path folder =
            std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Morvane" / "Quillmoor";
        std::filesystem::create_directories(folder);
        path = (folder / "profile1.vsc").string();
    }
    std::string path;
};

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Engine engine;
    fuzz::Put(engine.path, data, size);
    std::string first;
    {
        cProfile profile;
        profile.Load("profile1");
        profile.Save(profile.IsMissionInProgress());
        first = Contents(engine.path);
    }
    cProfile again;
    again.Load("profile1");
    again.Save(again.IsMissionInProgress());
    if (Contents(engine.path) != first)
    {
        std::fprintf(stderr,
                     "fuzz: a saved profile reads back as another one\n--- first\n%s\n--- second\n%s\n",
                     first.c_str(), Contents(engine.path).c_str());
        std::abort();
    }
    return 0;
}
