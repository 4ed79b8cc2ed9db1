// Way-points and start points: flags kept as plain stored properties and read by name, the start point's
// two numbers, the groups, and the link commands of both types.
#include "WorldFixture.h"

#include "core/cGroup.h"
#include "world/ceStart.h"
#include "world/ceWayPoint.h"

TEST_F(WorldTest, WayPointFlagsAreStoredAsWrittenAndReadAfterTruncation)
{
    Load();
    struct Case
    {
        const char* type;
        const char* flag;
        float value;
        int read; // truncated, as the readers compare it
    };
    const Case cases[] = {
        {"WAYPOINT", "IsBugStart", 1.7f, 1},  {"WAYPOINT", "IsBugStart", 2.2f, 2},
        {"WAYPOINT", "IsSeedPlace", 0.5f, 0}, {"START", "IsHidden", 2.9f, 2},
        {"START", "JarWaypointID", 3, 3},
    };
    for (const Case& c : cases)
    {
        cBody* point = world->SpawnEntity("Point", c.type);
        ASSERT_NE(point, nullptr);
        point->SetProperty(c.flag, c.value);
        EXPECT_FLOAT_EQ(point->GetProperty(c.flag), c.value) << c.type << " " << c.flag;
        EXPECT_EQ(int(point->GetProperty(c.flag)), c.read) << c.type << " " << c.flag;
        EXPECT_TRUE(point->IsInGroup("WayPoints") && point->IsInGroup("Nulls")) << c.type;
        world->DespawnBody(point);
    }
    // a seed place is any non-zero value
    cBody* place = world->SpawnEntity("Place", "WAYPOINT");
    place->SetProperty("IsSeedPlace", 0.5f);
    EXPECT_NE(place->GetProperty("IsSeedPlace"), 0);
    EXPECT_FALSE(place->IsInGroup("Starts"));
}

TEST_F(WorldTest, AStartPointKeepsItsSideAndIndexAsWholeNumbers)
{
    Load();
    ceStart* start = Spawn<ceStart>("Start", "START");
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->IsInGroup("Starts"));
    start->SetProperty("Index", 3.9f);
    start->SetProperty("SideID", -1.5f);
    EXPECT_EQ(start->index, 3);
    EXPECT_EQ(start->sideId, -1);
    EXPECT_EQ(start->GetProperty("Index"), 3);
    EXPECT_EQ(start->GetProperty("SideID"), -1);
    std::string saved = start->SaveScript("", false).CStr();
    EXPECT_NE(saved.find("sp \"Index\" 3.0000000000"), std::string::npos) << saved;

    // both types take the link commands of world scripts
    cBody* gate = world->SpawnEntity("Gate", "WAYPOINT");
    start->Execute("ConnectTo Gate");
    gate->Execute("ConnectTo Start");
    ASSERT_EQ(start->GetLinkCount(), 1);
    EXPECT_EQ(start->GetLink(0), gate);
    ASSERT_EQ(gate->GetLinkCount(), 1);
    EXPECT_EQ(gate->GetLink(0), start);
}
