#include "game/cLevel.h"

#include "base/cMemoryPool.h"
#include "core/cProperty.h"
#include "core/cCommand.h"
#include "core/cFS_File.h"
#include "core/cFileSystem.h"
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "game/cGame.h"
#include "game/cProfile.h"
#include "platform/time.h"
#include "world/cGameWorld.h"
#include "world/ceCollectible.h"
#include "world/ceFlower.h"

namespace
{
enum LevelCommand
{
    kStart = 0,
    kMenuMode = 1,
    kWaitForLoad = 2,
    kBonusSpot = 3,
    kUnlockItem = 4,
    kUnlockLevel = 5,
};

const int kFreeSeeds = 3;
const int kSeedKinds = 8;

bool StopsLoading(const cString& line)
{
    cCommand command;
    command.Parse("LEVEL", 0, line, false);
    cString word = command.GetName();
    return word == "waitforload" || (word.GetLength() >= 4 && word.Left(4) == "wait");
}
} // namespace

cLevel::cLevel()
    : freeSeedDrops(0), started(false), menuModeFlag(false), resumed(false), random(GetTickCount())
{
    type = "LEVEL";
    cSearchable::SetName("Level");
    int id = 1;
    RegisterStringProperty("World", id++, "", 0);
    RegisterStringProperty("Type", id++, "", 0);
    RegisterProperty("ShowShopItems", id++, 0.0f, 0);
    RegisterProperty("TutorialLevel", id++, 0.0f, 0);
    RegisterProperty("DayTime", id++, 0.0f, 0);
    RegisterProperty("LevelMoney", id++, 0.0f, 0);
    RegisterProperty("Stat_MixMoney", id++, 0.0f, 0);
    RegisterProperty("Stat_MixMade", id++, 0.0f, 0);
    RegisterProperty("Stat_OrderMoney", id++, 0.0f, 0);
    RegisterProperty("Save_OrderTimeOut", id++, 0.0f, 0);
    RegisterProperty("Save_OrderTimeOutMax", id++, 0.0f, 0);
    cInterpreter* interpreter = cInterpreter::Get();
    if (interpreter && !interpreter->IsTypeRegistered(type)) RegisterCommands();
}

cLevel::~cLevel()
{
    for (int i = 0; i < lines.GetCount(); i++)
        delete lines[i];
    lines.Clear();
    for (int i = 0; i < tutorialEvents.GetCount(); i++)
        delete tutorialEvents[i];
    tutorialEvents.Clear();
    for (int i = 0; i < unlockAfter.GetCount(); i++)
        delete unlockAfter[i];
    unlockAfter.Clear();
}

void cLevel::RegisterCommands()
{
    cInterpreter* interpreter = cInterpreter::Get();
    interpreter->AddCommand(this, kStart, "start");
    interpreter->AddCommand(this, kMenuMode, "menumode");
    interpreter->AddCommand(this, kWaitForLoad, "waitforload");
    interpreter->AddCommand(this, kBonusSpot, "bonusspot 1 0 -1");
    interpreter->AddCommand(this, kUnlockItem, "unlockitem item");
    interpreter->AddCommand(this, kUnlockLevel, "UnlockLevel null");
}

void cLevel::OnCommand(cCommand* command)
{
    switch (command->GetId())
    {
    case kStart:
        started = true;
        break;
    case kMenuMode:
        menuModeFlag = true;
        break;
    case kWaitForLoad:
        break;
    case kBonusSpot:
        BonusSpot(command->GetArgument(0)->GetInt(), command->GetArgument(1)->GetFloat() != 0,
                  int(command->GetArgument(2)->GetFloat()));
        break;
    case kUnlockItem:
        UnlockItem(command->GetArgument(0)->GetText());
        break;
    case kUnlockLevel:
        unlockAfter.Add(NEW cString(command->GetArgument(0)->GetText()));
        break;
    default:
        cModule::OnCommand(command);
        break;
    }
}

bool cLevel::Load(const cString& name)
{
    levelName = name;
    cFileSystem* files = cFileSystem::GetFileSystem();
    if (!files) return false;
    cFS_File* file = files->Open(cString("Scripts/Levels/") + name + ".vsc");
    bool present = file->Exists();
    while (present && !file->IsEOF())
        QueueLine(file->ReadLine());
    files->Close(file);
    if (!present) Log(cString("File 'Scripts/Levels/") + name + ".vsc' not found.", 2);
    return present;
}

void cLevel::QueueLine(const cString& line)
{
    lines.Add(NEW cString(line));
}

void cLevel::RunLoadingScript()
{
    while (lines.GetCount() > 0)
    {
        cString* line = lines[0];
        lines.RemoveAt(0);
        bool stop = StopsLoading(*line);
        Execute(*line);
        delete line;
        if (stop) break;
    }
}

void cLevel::DropFreeSeeds()
{
    cGameWorld* world = GetGameWorld();
    if (!world || !started) return;
    for (int i = 0; i < kFreeSeeds; i++)
    {
        ceCollectible* seed = dynamic_cast<ceCollectible*>(world->SpawnEntity("FreeSeed", "COLLECTIBLE"));
        if (!seed) return;
        seed->SetClassID(0);
        seed->SetSubIndex(random.IntBelow(kSeedKinds));
    }
    freeSeedDrops++;
}

void cLevel::OnTutorialEvent(const cString& textId)
{
    tutorialEvents.Add(NEW cString(textId));
}

void cLevel::BonusSpot(int count, bool announce, int kind)
{
    int tutorial = int(GetProperty("TutorialLevel"));
    if (tutorial == 1 || tutorial == 2) return;
    cInterpreter* interpreter = cInterpreter::Get();
    if (!interpreter) return;
    const cNamedList& members = interpreter->GetGroup("Flowers")->GetMembers();
    cArray<ceFlower*> free;
    for (int i = 0; i < members.GetCount(); i++)
    {
        ceFlower* flower = dynamic_cast<ceFlower*>(static_cast<cModule*>(members[i]));
        if (flower && flower->GetState() == ceFlower::kStateEmpty && flower->bonusSpotKind < 0)
            free.Add(flower);
    }
    for (int n = 0; n < count && free.GetCount() > 0; n++)
    {
        int pick = random.IntBelow(free.GetCount());
        free[pick]->ShowBonusSpot(kind >= 0 ? kind : random.IntBelow(kSeedKinds), announce);
        free.RemoveAt(pick);
    }
    free.Clear();
}

void cLevel::UnlockItem(const cString& itemName)
{
    cGame* game = GetGame();
    cProfile* profile = game ? game->GetProfile() : nullptr;
    if (profile && profile->GetItemState(itemName) < cProfile::kBuyable)
        profile->SetItemState(itemName, cProfile::kBuyable);
}

void cLevel::UpdateProperty(cProperty* property)
{
    if (property->GetId() < 1) cModule::UpdateProperty(property);
}

void cLevel::CommitProperty(cProperty* property)
{
    if (property->GetId() < 1) cModule::CommitProperty(property);
}
