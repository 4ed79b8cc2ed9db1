// The receiver of widget events: the world, the HUD, the menus and the editor implement OnEvent. A widget
// holds its handler without owning it; the default handler ignores everything.
#pragma once

class cInterfaceObject;

// event codes handed to cEventHandler::OnEvent, with the arguments each carries in a, b and c
enum GuiEvent
{
    EVENT_MOUSEMOVE = 0, // a = x, b = y, relative to the widget's top-left corner
    EVENT_MOUSEENTER = 1,
    EVENT_MOUSELEAVE = 2,
    EVENT_MOUSEDOWN = 3, // a = button: 0 left, 1 middle, 2 right
    EVENT_MOUSEUP = 4,   // a = button
    EVENT_CLICK = 5,     // a = button
    EVENT_DOUBLECLICK = 6,
    EVENT_DRAG = 7,        // a = dx, b = dy in GUI units since the previous drag step
    EVENT_DROPOVER = 8,    // c = the dragged widget
    EVENT_DROP = 9,        // c = the dragged widget
    EVENT_MOUSEWHEEL = 10, // a = signed 16-bit delta, 120 a notch
    EVENT_KEYDOWN = 11,    // a = DirectInput scan code
    EVENT_KEYUP = 12,      // a = scan code
    EVENT_CHAR = 13,       // a = character code of the window's character message
};

class cEventHandler
{
public:
    virtual ~cEventHandler() {}
    virtual void OnEvent(cInterfaceObject* sender, int code, int widgetId, float a, float b,
                         cInterfaceObject* c)
    {
        (void)sender;
        (void)code;
        (void)widgetId;
        (void)a;
        (void)b;
        (void)c;
    }
};
