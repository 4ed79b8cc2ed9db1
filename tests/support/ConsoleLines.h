// What a test's console holds, read back as the console shows it: one of the newest lines, or every logged
// line with a message, oldest first. It reads a console the test owns; it installs none.
#pragma once

#include "core/cConsole.h"

#include <string>
#include <vector>

// n = 1 is the newest line; "" where the console holds no line n
inline std::string NewestLine(cConsole& console, int n = 1)
{
    cConsole::cEntry entry;
    if (!console.GetEntry(n, entry)) return std::string();
    return cConsole::FormatLine(entry.message, entry.level, entry.name, entry.type).CStr();
}

inline std::vector<std::string> LoggedLines(cConsole& console)
{
    std::vector<std::string> lines;
    for (int n = console.GetSize(); n >= 1; n--)
    {
        cConsole::cEntry entry;
        if (console.GetEntry(n, entry) && entry.message.GetLength() > 0)
            lines.push_back(cConsole::FormatLine(entry.message, entry.level, entry.name, entry.type).CStr());
    }
    return lines;
}

// every line logged since the last call, oldest first
inline std::vector<std::string> TakeLoggedLines(cConsole& console)
{
    std::vector<std::string> lines = LoggedLines(console);
    console.Clear();
    return lines;
}
