#include "gui/cConsoleView.h"

cConsoleView::cConsoleView() : console(nullptr), rebuild(false), visible(false)
{
    type = "CONSOLEVIEW";
    name = "ConsoleView";
}
