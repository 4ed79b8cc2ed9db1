// The console's widget as the engine shell creates it: a root widget bound to the console, hidden and
// mouse-transparent. It shows nothing yet; drawing the log lines and the input line comes later.
#pragma once

#include "gui/cInterfaceObject.h"

class cConsole;

class cConsoleView : public cInterfaceObject
{
public:
    cConsoleView();

    void SetConsole(cConsole* newConsole) { console = newConsole; }
    cConsole* GetConsole() const { return console; }

private:
    cConsole* console; // not owned
};
