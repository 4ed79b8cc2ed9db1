// Black-box runs of the real program in a temporary working folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(Program, StartsAndEndsCleanly)
{
    std::string command = std::string("OSTRA_PLATFORM=headless ") + OSTRA_PROGRAM + " </dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
}
