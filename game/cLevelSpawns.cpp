// The level's pests and weeds, and the automatic power-ups, pests and weeds of the update.
#include "game/cLevel.h"

void cLevel::SpawnPest(int kind)
{
    (void)kind;
}

void cLevel::SpawnWeed(int count)
{
    (void)count;
}

void cLevel::UpdateAutoSpawns(float dt)
{
    (void)dt;
}
