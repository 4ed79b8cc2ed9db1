// The bug data the bug tests write into their data folder: class scripts for the three bees and a
// caterpillar, a small bug model (a root, a "grab" node and a mesh with a "Wing" slot) with an animation of
// one second, and the carried props (a root, a "water_pos" node and a mesh that takes a colour).
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

inline std::map<std::string, std::string> BugClasses()
{
    const std::string flier =
        "sp \"Mass\" 1\r\nsp \"CanFly\" 1\r\nsp \"Speed\" 40\r\nsp \"Radius\" 2\r\n"
        "sp \"Acceleration\" 300\r\nsp \"DirectionFactor\" 8\r\nsp \"WaveAmplitude\" 2\r\n"
        "sp \"Model\" \"bugs/bee\"\r\nsp \"AnimWalk\" \"bugs/bee_fly\"\r\n"
        "sp \"AnimIdle\" \"bugs/bee_fly\"\r\nsp \"AnimTalk\" \"bugs/bee_fly\"\r\n"
        "sp \"AnimGrab\" \"bugs/bee_fly\"\r\nsp \"AnimGrabHeavy\" \"bugs/bee_fly\"\r\n";
    return {
        {"bee", flier + "sp \"MaxHealth\" 3\r\n"},
        {"bee_strong", flier + "sp \"MaxHealth\" 5\r\n"},
        {"bee_smart", flier + "sp \"MaxHealth\" 4\r\nsp \"NameText\" \"BUG_SMART\"\r\n"},
        {"caterpillar", "sp \"Mass\" 1\r\nsp \"Speed\" 5\r\nsp \"Radius\" 3\r\nsp \"MaxHealth\" 2\r\n"
                        "sp \"Model\" \"bugs/bee\"\r\n"},
    };
}

// into a data folder ("Data" of a scratch folder), the folders made as needed
inline void WriteBugData(const std::filesystem::path& data, const std::map<std::string, std::string>& classes)
{
    std::filesystem::create_directories(data / "Scripts/Bugs");
    std::filesystem::create_directories(data / "Models/bugs");
    std::filesystem::create_directories(data / "Models/Props");
    for (const auto& [name, script] : classes)
        std::ofstream(data / "Scripts/Bugs" / (name + ".vsc"), std::ios::binary) << script;
    std::ofstream(data / "Models/bugs/bee.v3dt", std::ios::binary)
        << "*ROOT Root\r\n*PARENT Scene_Root\r\n*BONE grab\r\n*PARENT Root\r\n*NEUTRALPOS 0 0 2\r\n"
           "*MESH Body\r\n*PARENT Root\r\n*VERTICES 4\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n1 1 0\r\n*NORMALS\r\n"
           "0 0 1\r\n*INDICES 2\r\n0 1 2\r\n2 1 3\r\n*CLUSTER body\r\n0\r\n*CLUSTER Wing\r\n1\r\n";
    std::ofstream(data / "Models/bugs/bee_fly.vant", std::ios::binary)
        << "*ROOT Root\r\n*LOCALPOS 0 0 0 0\r\n*LOCALPOS 15 1 0 0\r\n*BONE grab\r\n*LOCALPOS 0 0 0 2\r\n"
           "*LOCALPOS 15 0 0 2\r\n*MESH Body\r\n*LOCALPOS 0 0 0 0\r\n*LOCALPOS 15 0 0 0\r\n";
    for (const char* prop : {"can_small", "can_big", "compost_bag_carry"})
    {
        std::ofstream(data / "Models/Props" / (std::string(prop) + ".v3dt"), std::ios::binary)
            << "*ROOT Root\r\n*PARENT Scene_Root\r\n*BONE water_pos\r\n*PARENT Root\r\n*NEUTRALPOS 0 0 1\r\n"
               "*MESH Body\r\n*PARENT Root\r\n*VERTICES 3\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n*NORMALS\r\n0 0 1\r\n"
               "*INDICES 1\r\n0 1 2\r\n*CLUSTER body\r\n0\r\n";
        std::ofstream(data / "Models/Props" / (std::string(prop) + ".vant"), std::ios::binary)
            << "*ROOT Root\r\n*LOCALPOS 0 0 0 0\r\n*LOCALPOS 30 0 0 0\r\n*BONE water_pos\r\n"
               "*LOCALPOS 0 0 0 1\r\n*LOCALPOS 30 0 0 1\r\n*MESH Body\r\n*LOCALPOS 0 0 0 0\r\n"
               "*LOCALPOS 30 0 0 0\r\n";
    }
}
