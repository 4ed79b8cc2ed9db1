// The sample world as the game loads it from the build's Data/: every entity it names is made and placed,
// its conveyor's way-points carry their numbers, and the load says nothing.
#include "tests/world/WorldFixture.h"

namespace
{

class SampleWorld : public WorldTest
{
protected:
    void SetUp() override
    {
        old = std::filesystem::current_path();
        std::filesystem::current_path(OSTRA_BUILD_DIR); // the folder that holds Data/
        WorldTest::SetUp();
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        std::filesystem::current_path(old);
    }
    std::filesystem::path old;
};

TEST_F(SampleWorld, LoadsWithoutAMessageAndHoldsTheConveyor)
{
    game->BuildWorld("garden");
    for (const std::string& line : Logged())
        for (const char* word : {"not found", "Cannot", "Warning", "Error"})
            EXPECT_EQ(line.find(word), std::string::npos) << line;
    for (int id = 1; id <= 6; id++)
    {
        std::string name = "Way" + std::to_string(id);
        cModule* way = world->FindChild(name.c_str());
        ASSERT_NE(way, nullptr) << name;
        EXPECT_EQ(std::string(way->GetType().CStr()), "WAYPOINT");
        EXPECT_FLOAT_EQ(way->GetProperty("JarWaypointID"), float(id)) << name;
    }
    cModule* ground = world->FindChild("Ground");
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(std::string(ground->GetType().CStr()), "STATIC");
    ASSERT_NE(world->FindChild("Camera"), nullptr);
    EXPECT_EQ(std::string(world->FindChild("Camera")->GetType().CStr()), "CAMERA");
}

} // namespace
