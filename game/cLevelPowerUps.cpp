// The level's power-ups: offering one with its hidden parts, using one, and the free three-seed drop.
#include "game/cLevel.h"

#include "world/cGameWorld.h"
#include "world/ceCollectible.h"

void cLevel::InitPowerUp(int kind)
{
    (void)kind;
}

void cLevel::UsePowerUp(int slot)
{
    (void)slot;
}

void cLevel::DropFreeSeeds()
{
    cGameWorld* world = GetGameWorld();
    if (!world || !started) return;
    for (int i = 0; i < 3; i++)
    {
        ceCollectible* seed = dynamic_cast<ceCollectible*>(world->SpawnEntity("FreeSeed", "COLLECTIBLE"));
        if (!seed) return;
        seed->SetClassID(0);
        seed->SetSubIndex(DrawSeedKind());
    }
    freeSeedDrops++;
}
