// A level script as a mission reads it: the game started headless as the program starts it, the script
// loaded into a new current level, an empty world loaded in the loader's order (whose end runs the level's
// loading lines), then the level played for three seconds of 0.01 s frames with the HUD in its playing mode.
#include "game/cLevel.h"
#include "screens/cGameInterface.h"
#include "tests/fuzz/GameEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::GameEngine& engine = fuzz::GameEngine::Instance();
    fuzz::Put("Data/Scripts/Levels/fuzz.vsc", data, size);
    fuzz::Put("Data/Worlds/empty.vsc", "");
    cLevel* level = new cLevel;
    engine.game->SetLevel(level); // the previous one goes
    level->Load("fuzz");
    engine.Load("empty");
    if (cGameInterface* hud = engine.world->GetHud()) hud->SetMode(3);
    for (int frame = 0; frame < 300; frame++)
    {
        level->Update(0.01f);
        engine.world->Update(0.01f, 0.01f);
    }
    return 0;
}
