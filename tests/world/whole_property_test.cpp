// Whole-number properties read from world and level files: a value no int holds (NaN, an infinity, a
// number beyond an int's range) is held within an int, and ordinary values still truncate toward zero.
#include "tests/world/WorldFixture.h"

#include "game/cLevel.h"

#include <cmath>
#include <limits>
#include <memory>

class WholePropertyTest : public WorldTest
{
};

TEST_F(WholePropertyTest, ValuesNoIntHoldsAreHeldAtItsLimits)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const struct Case
    {
        float given;
        int whole;
    } cases[] = {
        {std::nanf(""), 0},
        {infinity, 2147483647},
        {-infinity, -2147483647 - 1},
        {1e12f, 2147483647},
        {-1e12f, -2147483647 - 1},
        {2.5f, 2},
        {-2.5f, -2},
        {7.0f, 7},
    };
    Load(); // the body classes the spawns clone
    Logged();
    // a flower's saved nectar count, a start point's side and a level's saved order bonus: each reads its
    // value into an int member and gives that member back
    std::unique_ptr<cLevel> level(new cLevel);
    const struct Reader
    {
        cModule* module;
        const char* property;
    } readers[] = {
        {world->SpawnEntity("Spot", "FLOWER"), "Save_NectarsLeft"},
        {world->SpawnEntity("Start", "START"), "SideID"},
        {level.get(), "Save_OrderBonus"},
    };
    for (const Reader& reader : readers)
    {
        ASSERT_NE(reader.module, nullptr) << reader.property;
        for (const Case& c : cases)
        {
            reader.module->SetProperty(reader.property, c.given);
            EXPECT_EQ(reader.module->GetProperty(reader.property), float(c.whole))
                << reader.property << " given " << c.given;
        }
    }
    EXPECT_EQ(Logged(), std::vector<std::string>{});
}
