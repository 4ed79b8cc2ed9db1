#include "gui/cConsoleView.h"

cConsoleView::cConsoleView() : console(nullptr)
{
    type = "CONSOLEVIEW";
    SetName("ConsoleView");
    SetKey(3500);
    SetStyle("ConsoleView");
    SetVisible(false);
}
