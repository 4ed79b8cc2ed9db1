// What the flower tests share: the item tests' data folder and started level, with two flower kinds written
// into it (kind 2 and the weed, the scripts numbered 03 and 09) and a flower spot spawned as the world
// script spawns one.
#pragma once

#include "ItemFixture.h"

#include "world/ceBug.h"
#include "world/ceCollectible.h"
#include "world/ceFlower.h"
#include "world/ceMouseDetectorSphere.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

class FlowerTest : public ItemTest
{
protected:
    std::map<std::string, std::string> Definitions() const override
    {
        std::map<std::string, std::string> definitions = ItemTest::Definitions();
        definitions["compost_bin"] = "sp \"ItemClass\" \"bin\"\r\nsp \"ItemLevel\" 1\r\n" + kBox;
        return definitions;
    }

    void SetUp() override
    {
        ItemTest::SetUp();
        if (HasFailure()) return;
        std::filesystem::create_directories(folder->Path() / "Data/Scripts/Flowers");
        std::filesystem::create_directories(folder->Path() / "Data/Models/flowers");
        // the state models of kind 2: the item tests' box, whose mesh node is "Body"
        for (const char* stage : {"01", "02", "03", "04", "05"})
            std::filesystem::copy_file(folder->Path() / "Data/Models/items/box.v3dt",
                                       folder->Path() / "Data/Models/flowers" /
                                           (std::string("plant_") + stage + ".v3dt"));
        Kind("flower_03",
             "sp \"Color\" \"ff8040\"\r\nsp \"ScaleFactor\" 1.5\r\nsp \"Model\" \"flowers/plant\"\r\n"
             "sp \"CompostNeed\" 1\r\nsp \"WaterNeed\" 2\r\nsp \"RewaterNeed\" 1\r\n"
             "sp \"Nectars\" 1\r\nsp \"NectarMidTime\" 4\r\nsp \"ExtraSeedChance\" 0\r\n"
             "sp \"GrowTime\" 5\r\nsp \"WaterTime\" 20\r\nsp \"WaterMidTime\" 3\r\n"
             "sp \"Bloomings\" 1\r\n");
        Kind("flower_09", "sp \"Model\" \"flowers/none\"\r\nsp \"WaterNeed\" 1\r\nsp \"WaterTime\" 12\r\n"
                          "sp \"WaterMidTime\" 2\r\nsp \"GrowTime\" 7\r\nsp \"NectarMidTime\" 6\r\n"
                          "sp \"Nectars\" 1\r\nsp \"Bloomings\" 1\r\n");
        flower = Spawn<ceFlower>("Spot", "FLOWER");
        ASSERT_NE(flower, nullptr);
        Logged();
    }

    void Kind(const char* name, const std::string& script)
    {
        std::ofstream(folder->Path() / "Data/Scripts/Flowers" / (std::string(name) + ".vsc"),
                      std::ios::binary)
            << script;
    }

    // a bee as the world spawns one, its class loaded at once
    ceBug* Bee(const char* name)
    {
        ceBug* bee = Spawn<ceBug>(name, "BUG");
        if (bee) bee->SetBugClass("bee", false);
        return bee;
    }

    // the kind 2 planted on the spot, as a seed arriving makes it
    void Plant(ceFlower* spot)
    {
        spot->SetFlowerIndex(2, false);
        spot->InstantBloom();
    }

    // frames of the given frame time, each the first step of its frame
    static void Run(ceFlower* spot, float seconds, float dt = 0.125f)
    {
        for (int i = 0, n = int(seconds / dt + 0.5f); i < n; i++)
            spot->Update(0.01f, dt);
    }

    // the world's children of a type word whose names begin with a prefix
    template <class T> std::vector<T*> Children(const char* typeWord, const std::string& prefix = "")
    {
        std::vector<T*> found;
        for (int i = 0; i < world->GetChildCount(); i++)
        {
            cModule* child = world->GetChild(i);
            if (child->GetType() == typeWord && std::string(child->GetName().CStr()).rfind(prefix, 0) == 0)
                if (T* t = dynamic_cast<T*>(child)) found.push_back(t);
        }
        return found;
    }

    ceFlower* flower = nullptr;
};
