// Shared by the tests of the real backends: choose the SDL backend for this test program before anything else
// asks, or tell the test to skip when there is no display or the program already runs headless.
#pragma once

#include "platform/win.h"

#include <cstdlib>

namespace test
{

// true when the SDL backend is in use; the test runner starts each test in a process of its own, so the
// choice can still be made here
inline bool ChooseSdlBackend()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    setenv("OSTRA_PLATFORM", "sdl", 1);
    return !platform::IsHeadless();
}

} // namespace test

#define SKIP_WITHOUT_DISPLAY()                                                                               \
    do                                                                                                       \
    {                                                                                                        \
        if (!test::ChooseSdlBackend())                                                                       \
            GTEST_SKIP() << "needs a display and a process of its own (the SDL backend)";                    \
    } while (0)
