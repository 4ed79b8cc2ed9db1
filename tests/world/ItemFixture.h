// What the item tests share: a data folder of their own holding item definitions and a small item model (a
// root, a reference node, two more nodes, a mesh with a shadow slot, and a click animation of one second),
// written before the game starts so that its catalogue reads them; a started level; the world with its
// spark system; and world items spawned and loaded as the world's set-up does.
#pragma once

#include "WorldFixture.h"

#include "game/cProfile.h"
#include "scene/cAnimatedObject.h"
#include "scene/cParticleSystem.h"
#include "tests/support/ScratchFolder.h"
#include "world/ceItem.h"

#include <fstream>
#include <map>
#include <memory>
#include <string>

class ItemTest : public WorldTest
{
protected:
    // definitions by name, each a list of script lines; tests add theirs before the fixture's set-up
    virtual std::map<std::string, std::string> Definitions() const
    {
        return {
            {"faucet_w1", "sp \"ItemClass\" \"faucet\"\r\n" + kBox},
            {"shop_a",
             "sp \"ItemClass\" \"faucet\"\r\nsp \"Price\" 50\r\nsp \"Upgrade\" \"shop_b\"\r\n" + kBox},
            {"shop_b",
             "sp \"ItemClass\" \"faucet\"\r\nsp \"Price\" 30\r\nsp \"Upgrade\" \"shop_c\"\r\n" + kBox},
            {"shop_c", "sp \"ItemClass\" \"faucet\"\r\nsp \"Price\" 20\r\n" + kBox},
            {"free_locked", "sp \"ItemClass\" \"hive\"\r\nsp \"Locked\" 1\r\n" + kBox},
            {"seedbox", "sp \"ItemClass\" \"seed\"\r\nsp \"ItemLevel\" 2\r\n" + kBox},
            {"noanim",
             "sp \"ItemClass\" \"faucet\"\r\nsp \"Model\" \"items/box\"\r\nsp \"ClickAnim\" \"0\"\r\n"},
        };
    }

    void SetUp() override
    {
        folder = std::make_unique<ScratchFolder>(
            "ostra_items_", std::initializer_list<const char*>{"Data/Scripts/Items", "Data/Models/items",
                                                               "Data/Models/props"});
        for (const auto& [name, script] : Definitions())
            std::ofstream(folder->Path() / "Data/Scripts/Items" / (name + ".vsc"), std::ios::binary)
                << script;
        std::ofstream(folder->Path() / "Data/Models/items/box.v3dt", std::ios::binary)
            << "*ROOT Root\r\n*PARENT Scene_Root\r\n*BONE ref_point\r\n*PARENT Root\r\n*NEUTRALPOS 0 0 5\r\n"
               "*BONE spot_b\r\n*PARENT Root\r\n*NEUTRALPOS 10 0 0\r\n*BONE spot_a\r\n*PARENT Root\r\n"
               "*NEUTRALPOS 20 0 0\r\n*MESH Body\r\n*PARENT Root\r\n*VERTICES 4\r\n0 0 0\r\n1 0 0\r\n0 1 "
               "0\r\n"
               "1 1 0\r\n*NORMALS\r\n0 0 1\r\n*INDICES 2\r\n0 1 2\r\n2 1 3\r\n*CLUSTER body\r\n0\r\n"
               "*CLUSTER shadow\r\n1\r\n";
        std::ofstream(folder->Path() / "Data/Models/items/box_click.vant", std::ios::binary)
            << "*ROOT Root\r\n*LOCALPOS 0 0 0 0\r\n*LOCALPOS 15 1 0 0\r\n*BONE ref_point\r\n*LOCALPOS 0 0 0 "
               "5\r\n"
               "*LOCALPOS 15 0 0 5\r\n*BONE spot_b\r\n*LOCALPOS 0 10 0 0\r\n*LOCALPOS 15 10 0 0\r\n"
               "*BONE spot_a\r\n*LOCALPOS 0 20 0 0\r\n*LOCALPOS 15 20 0 0\r\n*MESH Body\r\n*LOCALPOS 0 0 0 "
               "0\r\n"
               "*LOCALPOS 15 0 0 0\r\n"; // every node keyed: a track without keys would never end
        WorldTest::SetUp();
        if (HasFailure()) return;
        // the level before its world, the world's shared effects before its items
        level = StartLevel(true);
        level->SetStringProperty("World",
                                 "item_tests"); // no definition belongs to it: the tests spawn theirs
        Load();
        world->DespawnEntity("ps_spark"); // in place of the world's sparks, the tests' own
        sparks = new cParticleSystem();
        sparks->SetParticleCount(100);
        world->SpawnParticleHolder("ps_spark", sparks);
        profile = game->GetProfile();
        Logged();
    }

    void TearDown() override
    {
        WorldTest::TearDown();
        folder.reset();
    }

    // as the world's set-up spawns a catalogue item
    ceItem* Item(const char* name)
    {
        ceItem* item = Spawn<ceItem>(name, "ITEM");
        if (item) item->Load(name);
        return item;
    }

    static void Frames(ceItem* item, int n, float dt = 0.01f)
    {
        for (int i = 0; i < n; i++)
            item->Update(dt, dt);
    }

    static cModel* Mesh(cAnimatedObject* part)
    {
        cBone* node = part ? part->FindNode("Body") : nullptr;
        return node && node->GetModelCount() > 0 ? node->GetModel(0) : nullptr;
    }

    void Shop(bool on) { world->GetHud()->SetMode(on ? 7 : 3); }

    static inline const std::string kBox =
        "sp \"Model\" \"items/box\"\r\nsp \"ClickAnim\" \"items/box_click\"\r\nsp \"RefSize\" 6\r\n";

    std::unique_ptr<ScratchFolder> folder;
    cLevel* level = nullptr;
    cParticleSystem* sparks = nullptr;
    cProfile* profile = nullptr;
};
