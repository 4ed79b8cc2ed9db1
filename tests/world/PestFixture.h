// What the pest tests share: the bug tests' data with the pests' classes and the queen's beside the bees',
// read when a bug takes its class.
#pragma once

#include "BugFixture.h"

#include <fstream>
#include <map>
#include <string>

class PestFixture : public BugTest
{
protected:
    void SetUp() override
    {
        BugTest::SetUp();
        if (HasFailure()) return;
        const std::string walker =
            "sp \"Mass\" 1\r\nsp \"Speed\" 5\r\nsp \"Radius\" 1\r\nsp \"Model\" \"bugs/bee\"\r\n";
        const std::map<std::string, std::string> classes = {
            {"caterpillar", walker + "sp \"MaxHealth\" 3\r\n"},
            {"runner", walker + "sp \"MaxHealth\" 10\r\n"},
            {"bumblebee", walker + "sp \"MaxHealth\" 1\r\nsp \"CanFly\" 1\r\n"},
            {"bee_queen_actor", walker + "sp \"MaxHealth\" 1\r\n"},
        };
        for (const auto& [name, script] : classes)
            std::ofstream(folder->Path() / "Data/Scripts/Bugs" / (name + ".vsc"), std::ios::binary) << script;
    }
};
