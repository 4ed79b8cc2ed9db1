// The console's widget as the engine shell creates it: bound to the console, hidden and mouse-transparent.
// It shows nothing yet; drawing the log lines and the input line is the GUI toolkit's work.
#pragma once

#include "core/cModule.h"

class cConsole;

class cConsoleView : public cModule
{
public:
    cConsoleView();

    virtual void Build() {}

    cConsole* console; // not owned
    bool rebuild;
    bool visible;
};
