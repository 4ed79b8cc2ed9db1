// What hurts a bug and what its death leaves behind: the puffs of a hit, the kill with its sound, trophy,
// hints and reward, the flash and smoke of the death, the seed it had eaten thrown back to a seed place,
// and the second of dying after which the bug removes itself.
#include "world/ceBug.h"

#include "base/WholeNumber.h"
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cProperty.h"
#include "core/cSoundManager.h"
#include "game/cGame.h"
#include "game/cLevel.h"
#include "game/cProfile.h"
#include "scene/cAnimatedObject.h"
#include "screens/cGameInterface.h"
#include "world/cGameWorld.h"
#include "world/ceCollectible.h"
#include "world/ceLight.h"
#include "world/ceTextHolder.h"

namespace
{
// One row describes one puff. EmitPuffs reads rows 0 to 2, so a table passed to it needs three.
struct cPuff
{
    int count;
    float positionSpread; // -1: the bug's radius
    float velocitySpread;
    int velocityMode;
    uint32_t plantColour;
    uint32_t otherColour;
};

const cPuff kHitPuffs[] = {
    {30, 0.5f, 25, 1, 0x30100C08u, 0x3030C010u},
    {30, 0.5f, 30, 2, 0x20403020u, 0x20508040u},
    {25, -1, 20, 0, 0x20807050u, 0x20A0B000u},
};
const cPuff kDeathPuffs[] = {
    {50, 0.5f, 25, 1, 0x40100C08u, 0x3030C010u}, // 120 particles when a plant did it
    {50, 0.5f, 30, 2, 0x30403020u, 0x20508040u},
    {50, -1, 20, 0, 0x30807040u, 0x20A0B000u},
};
// Die copies this into wait, and StepDying removes the bug once wait has come down to 0.
const float kDyingSeconds = 1.0f;

void AddTo(cModule* module, const char* property, float amount)
{
    module->SetProperty(property, module->GetProperty(property) + amount);
}

void PlayOnce(const char* sound)
{
    if (cSoundManager* sounds = GetSoundManager()) sounds->PlaySound(sound, 1, 0, 1, false);
}
// three puffs of smoke at the bug; firstCount above 0 replaces the first puff's count
void EmitPuffs(ceBug* bug, const cPuff* puffs, bool byPlant, const cVector3& baseVelocity, int firstCount)
{
    // The puffs share the bug's one smoke emitter, so place, velocity and colour have to be set
    // again before each EmitNow.
    cpeSimplePointEmitter& smoke = bug->GetSmokeEmitter();
    for (int i = 0; i < 3; i++)
    {
        const cPuff& puff = puffs[i];
        smoke.SetPosition(bug->GetPosition(),
                          puff.positionSpread < 0 ? bug->GetRadius() : puff.positionSpread);
        smoke.SetVelocity(baseVelocity, puff.velocitySpread, puff.velocityMode);
        smoke.SetColor(byPlant ? puff.plantColour : puff.otherColour);
        // The override touches row 0 alone: a death by plant emits 120 + 50 + 50 = 220 particles,
        // another death 150.
        smoke.EmitNow(i == 0 && firstCount > 0 ? firstCount : puff.count);
    }
}
} // namespace

void ceBug::Hit(float damage, bool byPlant)
{
    // Cleared ahead of the early return, so a shot that lands on a dying bug or on the queen still
    // gives up its mark.
    shotPending = false;
    // The dying test keeps a second hit during the last second from running Die again and paying
    // trophy and reward twice.
    if (IsKilled() || bugState == kDying || GetBugClass() == "bee_queen_actor") return;
    hits++;
    health -= damage;
    PlayOnce(byPlant ? "sfx/item_flower_cactus" : "sfx/bug_pst");
    // Health of exactly 0 is death: 1 health less 1 damage goes on to Die, while 1.5 less 1 leaves
    // 0.5 and shows the hit puffs.
    if (health > 0)
    {
        EmitPuffs(this, kHitPuffs, byPlant, GetVelocity(), 0);
        return;
    }
    Die(byPlant);
}

// Pays out and starts the effects at once but leaves the object in place; StepDying finishes the
// death when the wait is over. It does not test for a bug that is already dying, so the caller
// must, as Hit does.
void ceBug::Die(bool byPlant)
{
    PlayOnce("sfx/bug_kill");
    cProfile* profile = GetCurrentProfile();
    if (profile) AddTo(profile, "TrophyValue6", 1);
    health = 0;

    cLevel* level = GetCurrentLevel();
    cGameWorld* gameWorld = world ? world : GetGameWorld();
    cString className = GetBugClass();
    if (level && !byPlant)
    {
        level->OnTutorialEvent("HINT_ARROW_PEST");
        cGameInterface* hud = gameWorld ? gameWorld->GetHud() : nullptr;
        // A hint needs a free hint box and then a one in four chance, which a TutorialLevel of 2
        // makes certain. Half of these hints praise the shot, the other half depend on the class,
        // and a class not named below gets none.
        if (hud && !hud->IsHintBoxBusy() &&
            (random.Float(100) < 25 || ToWhole(level->GetProperty("TutorialLevel")) == 2))
        {
            if (random.Float(100) < 50)
                hud->RequestHintBox(1, "HINT_BOX_GREATSHOT");
            else if (className == "caterpillar")
                hud->RequestHintBox(6, "HINT_BOX_CATKILL");
            else if (className == "runner")
                hud->RequestHintBox(7, "HINT_BOX_RUNNERKILL");
            else if (className == "bumblebee")
                hud->RequestHintBox(5, "HINT_BOX_BBKILL");
        }
    }
    if (level && gameWorld && level->GetLevelName() == "level_4_09")
    {
        int reward = className == "caterpillar" ? 100 : className == "bumblebee" ? 50 : 25;
        if (level->GetProperty("DayTime") > 0)
        {
            AddTo(level, "LevelMoney", float(reward));
            if (profile) AddTo(profile, "TrophyValue3", float(reward));
        }
        if (ceTextHolder* text = dynamic_cast<ceTextHolder*>(gameWorld->SpawnEntity("Text", "TEXTHOLDER")))
        {
            cVector3 p = GetPosition();
            // Up is -z, so the text starts 6 above the bug and the velocity set below carries it
            // higher.
            text->Show(true, 2, 1.0f, 3.0f, 1.0f, true, cVector3(p.x, p.y, p.z - 6),
                       cString("+$") + cString::FromInt(reward, 1), 2.5f, 0xCFFF6040u, 0xFFFFFF40u);
            text->SetVelocity(cVector3(0, 0, -1));
        }
    }

    wait = kDyingSeconds;
    bugState = kDying;

    // The sparks and smoke of a death drift on at half the bug's speed; the puffs of a mere hit
    // take its full velocity.
    cVector3 baseVelocity = GetVelocity() * 0.5f;
    gravitySparkEmitterA.SetPosition(GetPosition(), GetRadius());
    gravitySparkEmitterA.SetVelocity(baseVelocity, 20, 0);
    gravitySparkEmitterA.EmitNow(200);
    if (ceLight* light =
            gameWorld ? dynamic_cast<ceLight*>(gameWorld->FindEntity("ExplosionLight")) : nullptr)
    {
        light->SetPosition(GetPosition());
        light->Flash(ceLight::kFlashQuick, byPlant ? 0xFFFFFFFFu : 0xFF10FF10u, 6, 15, 1.5f);
    }
    EmitPuffs(this, kDeathPuffs, byPlant, baseVelocity, byPlant ? 120 : 0);

    if (eatenSeedId != -1 && gameWorld) DropEatenSeed(gameWorld);
}

void ceBug::DropEatenSeed(cGameWorld* gameWorld)
{
    ceCollectible* seed = dynamic_cast<ceCollectible*>(gameWorld->SpawnEntity("seed_dropped", "COLLECTIBLE"));
    if (!seed) return;
    // The class goes first because SetSubIndex checks the index and picks the colours by class.
    seed->SetClassID(ceCollectible::kSeed);
    seed->SetSubIndex(eatenSeedId);
    seed->SetPosition(GetPosition());
    cVector3 from = seed->GetPosition();
    // Drawn in separate statements to fix which number goes to x, since C++ leaves the evaluation
    // order of arguments open. The search below measures from this shifted point, so bugs that die
    // on one spot can send their seeds to different places.
    float aimX = random.FloatRange(-10, 10);
    float aimY = random.FloatRange(-10, 10);
    cVector3 aim(from.x + aimX, from.y + aimY, from.z);

    cBody* place = nullptr;
    float best = 0;
    const cNamedList& points = cInterpreter::Get()->GetGroup("WayPoints")->GetMembers();
    for (int i = 0; i < points.GetCount(); i++)
    {
        cBody* point = dynamic_cast<cBody*>(static_cast<cModule*>(points[i]));
        if (!point || !point->HasProperty("IsSeedPlace") || point->GetProperty("IsSeedPlace") == 0) continue;
        float d = point->GetPosition().DistanceSquared(aim);
        // The first seed place is taken without a comparison, as best means nothing until then; at
        // equal distance the earlier one stays.
        if (place && d >= best) continue;
        place = point;
        best = d;
    }
    // Without a seed place there is no launch, and the seed stays resting where the bug died.
    if (place)
    {
        float dy = random.FloatRange(-3, 3);
        float dx = random.FloatRange(-3, 3);
        cVector3 p = place->GetPosition();
        seed->Launch(from, cVector3(p.x + dx, p.y + dy, p.z - 1), nullptr, 1.5f, ceCollectible::kArc);
    }
    seed->SetClickable(true); // caterpillars may eat it again, the player may pick it up
}

// the second between death and removal; the frame counts the wait down
void ceBug::StepDying(float dt, int& next)
{
    (void)dt;
    (void)next;
    targetSpeed = 0;
    activeMode = 0;
    // The node count is the guard against unloading again on later steps; the cleared collectible
    // pointer below serves the same end.
    if (modelHolder && modelHolder->GetNodeCount() > 0) modelHolder->Unload();
    if (collectible)
    {
        collectible->Kill();
        collectible = nullptr;
    }
    // An exact comparison, so the countdown has to stop at 0 and not step past it.
    if (wait == 0) Kill();
}
