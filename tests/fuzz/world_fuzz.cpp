// A world file as the game reads it: the game started headless as the program starts it, then the file run
// as the world script between the load's first and last steps, a second of the garden's frames, the world
// written back as a world file and that file loaded in turn, as the next start of a saved mission does.
#include "tests/fuzz/GameEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::GameEngine& engine = fuzz::GameEngine::Instance();
    fuzz::Put("Data/Worlds/fuzz.vsc", data, size);
    engine.Load("fuzz");
    for (int frame = 0; frame < 100; frame++)
        engine.world->Update(0.01f, 0.01f);
    if (engine.game->SaveWorld("fuzzsaved")) engine.Load("fuzzsaved");
    return 0;
}
