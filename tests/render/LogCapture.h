// What the render tests share: the console as the log sink, read back as formatted lines, and the headless
// platform put back to its default desktop and adapter before each test.
#pragma once

#include "core/cConsole.h"
#include "platform/d3d.h"
#include "platform/win.h"
#include "render/cScreen.h"
#include "tests/support/ConsoleLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class RenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        console.Init();
        SetLogSink(&console);
        platform::SetDesktopSize(1920, 1080);
        platform::ResetD3DAdapterSettings();
        platform::ClearD3DCreateDeviceCalls();
        platform::ClearMessageBoxes();
        gWindowProcedure = DefWindowProcW;
    }

    void TearDown() override
    {
        SetLogSink(nullptr);
        console.Shutdown();
        platform::ResetD3DAdapterSettings();
        platform::SetDesktopSize(1920, 1080);
    }

    // every line logged since the last call, oldest first, as the console shows them
    std::vector<std::string> Lines() { return TakeLoggedLines(console); }

    static std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& part)
    {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) found.push_back(line);
        return found;
    }

    cConsole console;
};
