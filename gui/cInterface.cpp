/*
 * Collects input between updates and hands it to the widgets in Update. Mouse moves and buttons,
 * from the window or from script commands, are stored as a position and pending flags. Update then
 * reads the keyboard, turns the position into a hover widget, delivers the pending presses,
 * clicks, drags and drops, and updates the layer last. Unowned hover, pressed, released-on and
 * focus pointers link these steps; a handler may clear them during a call, so they are tested
 * again afterwards. Init creates the faders, pointer, keyboard and fonts, and Shutdown releases
 * them together with the other roots.
 */
#include "gui/cInterface.h"

#include "base/cMemoryPool.h"
#include "core/cCommand.h"
#include "core/cConsole.h"
#include "core/cInterpreter.h"
#include "core/cOstra.h"
#include "core/cSoundManager.h"
#include "gui/cFader.h"
#include "gui/cInterfaceObject.h"
#include "gui/cMousePointer.h"
#include "platform/win.h"
#include "render/cFont.h"
#include "render/cRenderer.h"
#include "render/cScreen.h"

#include <cmath>
#include <cstring>

namespace
{

cInterface* theInterface = nullptr;

enum InterfaceCommand
{
    kMouseMove = 0,
    kMouseMax = 1,
    kMouseDown = 2,
    kMouseUp = 3,
    kMouseWheel = 4,
};

const char* const kPressedCursor = "gui/gizmos/cursor_v1_b";
const char* const kReleasedCursor = "gui/gizmos/cursor_v1_a";

// a script argument truncated toward zero into [low, high]; not a number counts as 0
long long Truncated(cCommand* command, int i, long long low, long long high)
{
    double value = i < command->GetArgumentCount() ? double(command->GetArgument(i)->GetFloat()) : 0.0;
    if (std::isnan(value)) return 0;
    // The limits are tested before the cast because converting a double that is out of range is
    // undefined. INT64_MAX rounds up to 2^63 as a double, so the upper test must include equality.
    // Inside the limits -2.7 becomes -2.
    if (value <= double(low)) return low;
    if (value >= double(high)) return high;
    return (long long)value;
}

cConsole* OpenConsole()
{
    cConsole* console = GetConsole();
    return console && console->IsOpen() ? console : nullptr;
}

} // namespace

cInterface* cInterface::Get()
{
    return theInterface;
}

cInterface::cInterface()
    : directInput(nullptr), keyboard(nullptr), initialised(false), renderer(nullptr), mousePixelX(512),
      mousePixelY(384), mouseMaxX(1024), mouseMaxY(768), mouseHeld(false), mouseMoved(false),
      downPending(false), downButton(0), upPending(false), upButton(0), clickPending(false), clickButton(0),
      doubleClickPending(false), timeSincePress(0), mouseX(0), mouseY(0), dragPending(false),
      dropPending(false), pressX(0), pressY(0), lastDragX(0), lastDragY(0), pointer(nullptr),
      topFader(nullptr), middleFader(nullptr), bottomFader(nullptr), keyState{}, hoverObject(nullptr),
      pressedObject(nullptr), releasedOnObject(nullptr), focusObject(nullptr)
{
    type = "INTERFACE";
    SetName("Interface");
    SetKey(5000);
    gui = true;
    Enable();
    theInterface = this;
    // The type must be set by now: RegisterCommands looks it up and registers the commands just
    // once per type.
    RegisterCommands();
}

cInterface::~cInterface()
{
    Shutdown();
    fonts.Clear();
    // Cleared after Shutdown, so Get still returns this object while the widgets are deleted, and
    // left alone if another instance has taken its place.
    if (theInterface == this) theInterface = nullptr;
}

void cInterface::RegisterCommands()
{
    cInterpreter* interpreter = cInterpreter::Get();
    if (!interpreter || interpreter->IsTypeRegistered(type)) return;
    interpreter->AddCommand(this, kMouseMove, "mousemove 0 0");
    interpreter->AddCommand(this, kMouseMax, "mousemax 1280 1024");
    interpreter->AddCommand(this, kMouseDown, "mousedown 1");
    interpreter->AddCommand(this, kMouseUp, "mouseup 1");
    interpreter->AddCommand(this, kMouseWheel, "mousewheel 120");
}

void cInterface::OnCommand(cCommand* command)
{
    switch (command->GetId())
    {
    case kMouseMove:
        // the position is kept in 16 bits, as the window hands it in
        SetMousePixel(int(Truncated(command, 0, -32768, 32767)), int(Truncated(command, 1, -32768, 32767)));
        break;
    case kMouseMax:
        SetMouseMax(int(Truncated(command, 0, INT32_MIN, INT32_MAX)),
                    int(Truncated(command, 1, INT32_MIN, INT32_MAX)));
        break;
    case kMouseDown:
        OnMouseDown(int(Truncated(command, 0, INT32_MIN, INT32_MAX)));
        break;
    case kMouseUp:
        OnMouseUp(int(Truncated(command, 0, INT32_MIN, INT32_MAX)));
        break;
    case kMouseWheel:
        // The low 16 bits are read as a signed number, so 65416 and -120 both give -120.
        OnMouseWheel(int16_t(uint16_t(Truncated(command, 0, INT64_MIN, INT64_MAX) & 0xFFFF)));
        break;
    default:
        break;
    }
}

cFader* cInterface::AddFader(const char* faderName, int priority)
{
    cFader* fader = NEW cFader;
    fader->Build();
    // AddObject appends without sorting; the key takes effect when SortRoots runs.
    fader->SetKey(priority);
    AddObject(fader, faderName);
    return fader;
}

void cInterface::Init()
{
    if (initialised) return;
    SetOrthographic(cInterfaceObject::GetVirtualWidth(), 1200.0f, 0.0f, 0.0f);
    renderer = cRenderer::GetRenderer();
    if (renderer) renderer->AddLayer(this);

    topFader = AddFader("TopFader", 6000);
    // Cover puts the level at 1, so the fade out runs from 1 to 0 at 0.5 per second. From level 0
    // the first update would end it.
    topFader->Cover();
    topFader->FadeOut(2.0f);
    middleFader = AddFader("MiddleFader", 3000);
    bottomFader = AddFader("BottomFader", 0);

    pointer = NEW cMousePointer;
    pointer->Build();
    AddObject(pointer, pointer->GetName());
    pointer->SetTexture(kReleasedCursor);

    CreateKeyboard();

    LoadFont("system");
    LoadFont("menufont_01");

    // Hit tests and key loops go from the last root to the first, so ascending order asks the
    // highest priority first.
    SortRoots();
    initialised = true;
}

void cInterface::CreateKeyboard()
{
    // without a keyboard the GUI goes on; only key events are missing
    if (DirectInput8Create(gInstance, DIRECTINPUT_VERSION, IID_IDirectInput8A, (LPVOID*)&directInput,
                           nullptr) != DI_OK ||
        !directInput)
    {
        directInput = nullptr;
        Log("Cannot create DirectInput. The keyboard is not read.", 3);
        return;
    }
    if (directInput->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr) != DI_OK || !keyboard)
    {
        keyboard = nullptr;
        Log("Cannot create the keyboard device. The keyboard is not read.", 3);
        return;
    }
    // DirectInput accepts the data format, cooperative level and buffer size only while the device
    // is not acquired, so Acquire comes last.
    keyboard->SetDataFormat(&c_dfDIKeyboard);
    // A foreground device is lost when another window comes to the front and must be acquired
    // again, which AcquireKeyboard does.
    keyboard->SetCooperativeLevel(gMainWindow, DISCL_FOREGROUND | DISCL_NONEXCLUSIVE);
    DIPROPDWORD buffer = {};
    buffer.diph.dwSize = sizeof(DIPROPDWORD);
    buffer.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    buffer.diph.dwObj = 0;
    buffer.diph.dwHow = DIPH_DEVICE;
    buffer.dwData = 16;
    keyboard->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph);
    keyboard->Acquire();
}

void cInterface::Shutdown()
{
    if (!initialised) return;
    for (int i = 0; i < rootBodies.GetCount(); i++)
    {
        // The array keeps its size during the loop and is emptied afterwards, so no index shifts.
        // Each root is detached first, so the layer's child list holds no deleted widget.
        cBody* root = rootBodies[i];
        RemoveChild(root);
        root->SetParent(nullptr);
        delete root;
    }
    rootBodies.SetCount(0);
    pointer = nullptr;
    topFader = middleFader = bottomFader = nullptr;
    for (int i = 0; i < fonts.GetCount(); i++)
        delete fonts[i];
    fonts.SetCount(0);
    if (keyboard)
    {
        keyboard->Unacquire();
        keyboard->Release();
        keyboard = nullptr;
    }
    if (directInput)
    {
        directInput->Release();
        directInput = nullptr;
    }
    initialised = false;
    hoverObject = pressedObject = releasedOnObject = focusObject = nullptr;
}

void cInterface::AddObject(cInterfaceObject* widget, const cString& widgetName)
{
    if (!widget) return;
    widget->AttachTo(this, widgetName);
    rootBodies.Add(widget);
}

void cInterface::RemoveObject(cInterfaceObject* widget)
{
    if (!widget) return;
    RemoveChild(widget);
    rootBodies.RemoveValue(widget);
    // The caller may delete the widget next, so input state must not go on pointing to it.
    if (hoverObject == widget) hoverObject = nullptr;
    if (pressedObject == widget) pressedObject = nullptr;
    if (releasedOnObject == widget) releasedOnObject = nullptr;
    if (focusObject == widget) focusObject = nullptr;
}

void cInterface::SortRoots()
{
    rootBodies.SortAscending();
}

void cInterface::LoadFont(const cString& fontName)
{
    cFont* font = NEW cFont;
    if (font->Load(fontName))
        fonts.Add(font);
    else
        delete font;
}

cFont* cInterface::GetFont(bool load, const cString& fontName)
{
    for (int i = 0; i < fonts.GetCount(); i++)
        if (fonts[i]->GetName() == fontName) return fonts[i];
    if (load)
    {
        // The second search has load off, so the recursion is one level deep. If loading failed,
        // it ends at the first font, or at null when there are no fonts.
        LoadFont(fontName);
        return GetFont(false, fontName);
    }
    return fonts.GetCount() > 0 ? fonts[0] : nullptr;
}

cInterfaceObject* cInterface::Root(int index) const
{
    if (index < 0 || index >= rootBodies.GetCount()) return nullptr;
    return dynamic_cast<cInterfaceObject*>(rootBodies[index]);
}

// input from the window

void cInterface::SetMouseMax(int width, int height)
{
    mouseMaxX = width;
    mouseMaxY = height;
}

void cInterface::SetMousePixel(int pixelX, int pixelY)
{
    mousePixelX = int16_t(pixelX);
    mousePixelY = int16_t(pixelY);
    // Update does the rest, so several moves between two updates become one OnMouseMove at the
    // last position.
    mouseMoved = true;
}

cVector3 cInterface::GetMousePosition() const
{
    // a range of nothing (no screen yet) would divide by zero
    float rangeX = float(mouseMaxX > 0 ? mouseMaxX : 1);
    float rangeY = float(mouseMaxY > 0 ? mouseMaxY : 1);
    float virtualWidth = cInterfaceObject::GetVirtualWidth();
    // Pixel row 384 of 768 gives y = 384 * 1200 / 768 = 600.
    return cVector3(float(mousePixelX) * virtualWidth / rangeX, float(mousePixelY) * 1200.0f / rangeY, 0.0f);
}

cInterfaceObject* cInterface::GetPressedObject() const
{
    return mouseHeld ? pressedObject : nullptr;
}

void cInterface::SetFocusObject(cInterfaceObject* widget)
{
    if (focusObject && focusObject != widget && focusObject->IsFocused()) focusObject->SetFocus(false);
    // Set before SetFocus(true), which then finds this widget already registered and returns
    // early.
    focusObject = widget;
    if (widget && !widget->IsFocused()) widget->SetFocus(true);
}

void cInterface::ClearMouseObjects()
{
    hoverObject = pressedObject = releasedOnObject = nullptr;
}

void cInterface::AcquireKeyboard()
{
    if (keyboard) keyboard->Acquire();
}

cInterfaceObject* cInterface::HitTest(bool includeDisabled)
{
    // While another window is in front, the mouse hits nothing.
    if (GetForegroundWindow() != gMainWindow) return nullptr;
    cInterfaceObject* hit = nullptr;
    // The focus widget is asked before the roots, whatever their priority.
    if (focusObject) hit = focusObject->HitTest(mouseX, mouseY);
    for (int i = rootBodies.GetCount() - 1; i >= 0 && !hit; i--)
        if (cInterfaceObject* root = Root(i)) hit = root->HitTest(mouseX, mouseY);
    // A disabled widget still covers what lies beneath it: the result is null, not the next widget
    // down.
    if (!includeDisabled && hit && !hit->IsEnabled()) return nullptr;
    return hit;
}

void cInterface::OnMouseDown(int button)
{
    // Disabled widgets count here, so that a press on one can play its sound; it does not become
    // the pressed widget.
    cInterfaceObject* hit = HitTest(true);
    // the previous press's queued events go to its own widget first
    if (dropPending) Update(0);
    downPending = true;
    downButton = button;
    // The position is the one from the last OnMouseMove. Drag distances are measured from it.
    pressX = lastDragX = mouseX;
    pressY = lastDragY = mouseY;
    // The time advances in Update. With presses on one widget at 0, 0.2 and 0.4 seconds, the
    // second is a double click; the third finds 0.5 + 0.2 = 0.7, is single and starts a new pair.
    if (hit && hit == pressedObject && timeSincePress < kDoubleClickTime)
    {
        doubleClickPending = true;
        timeSincePress = kDoubleClickTime; // a third quick press is no double click
    }
    else
        timeSincePress = 0;
    if (hit && hit->IsEnabled())
        pressedObject = hit;
    else
    {
        pressedObject = nullptr;
        if (hit)
            if (cSoundManager* sound = GetSoundManager())
                sound->PlaySound("sfx/menu_disabled", 0.6f, 0.0f, 1.0f, false);
    }
    mouseHeld = true;
    if (pointer) pointer->SetTexture(kPressedCursor);
}

void cInterface::OnMouseUp(int button)
{
    cInterfaceObject* hit = HitTest(false);
    upPending = true;
    upButton = button;
    clickButton = button;
    // Both are null after a press and release on empty space; DeliverMouse then discards the
    // click.
    if (hit == pressedObject) clickPending = true;
    releasedOnObject = hit;
    if (hit && pressedObject && hit != pressedObject) dropPending = true;
    mouseHeld = false;
    if (pointer) pointer->SetTexture(kReleasedCursor);
}

void cInterface::OnMouseWheel(int delta)
{
    if (hoverObject) hoverObject->OnMouseWheel(delta);
}

void cInterface::OnChar(int code)
{
    if (cConsole* console = OpenConsole())
    {
        console->OnChar(code & 0xFF);
        return;
    }
    if (focusObject)
    {
        focusObject->OnChar(code);
        return;
    }
    // Without a focus widget each root gets the character. Root returns null for an index past the
    // end, so a handler may shorten the list during the loop.
    for (int i = rootBodies.GetCount() - 1; i >= 0; i--)
        if (cInterfaceObject* root = Root(i)) root->OnChar(code);
}

void cInterface::OnMouseMove(float guiX, float guiY)
{
    mouseX = guiX;
    mouseY = guiY;
    if (pointer) pointer->SetRect(guiX, guiY, 0, 0);
    cInterfaceObject* hit = HitTest(false);
    if (hit != hoverObject)
    {
        cInterfaceObject* old = hoverObject;
        // Stored before the leave handler runs, so that handler sees the new hover widget. It may
        // also clear it, hence the second test before OnMouseEnter.
        hoverObject = hit;
        if (old) old->OnMouseLeave();
        if (hit && hoverObject == hit) hit->OnMouseEnter();
    }
    if (cInterfaceObject* hover = hoverObject)
    {
        float localX = guiX, localY = guiY;
        // Positions are relative to the parent, so each level up to this layer is subtracted. For
        // a widget at (20, 10) in a window at (100, 50), the point (130, 70) becomes (10, 10).
        for (cModule* at = hover; at && at != this; at = at->GetParent())
        {
            cInterfaceObject* widget = dynamic_cast<cInterfaceObject*>(at);
            if (!widget) break;
            localX -= widget->GetX();
            localY -= widget->GetY();
        }
        hover->OnMouseMove(localX, localY);
    }
    if (pressedObject && mouseHeld)
    {
        float dx = guiX - pressX, dy = guiY - pressY;
        // Offsets of 6 and 8 give exactly 100 and start no drag; 6 and 9 give 117 and do.
        if (dx * dx + dy * dy > kDragThresholdSquared) dragPending = true;
    }
}

void cInterface::OnKeyDown(int scanCode)
{
    if (cConsole* console = OpenConsole())
    {
        // An open console swallows every key; Escape alone has an effect here.
        if (scanCode == DIK_ESCAPE) console->Close();
        return;
    }
    // If there is no console, this key goes on to the widgets like the others.
    if (scanCode == kConsoleKey)
        if (cConsole* console = GetConsole())
        {
            console->SetOpen(true);
            return;
        }
    if (focusObject)
    {
        focusObject->OnKeyDown(scanCode);
        return;
    }
    for (int i = rootBodies.GetCount() - 1; i >= 0; i--)
        if (cInterfaceObject* root = Root(i)) root->OnKeyDown(scanCode);
}

void cInterface::OnKeyUp(int scanCode)
{
    if (OpenConsole()) return;
    if (focusObject)
    {
        focusObject->OnKeyUp(scanCode);
        return;
    }
    for (int i = rootBodies.GetCount() - 1; i >= 0; i--)
        if (cInterfaceObject* root = Root(i)) root->OnKeyUp(scanCode);
}

void cInterface::ReadKeyboard()
{
    if (!keyboard) return;
    uint8_t bytes[256];
    // a lost or unacquired device gives no state: the keys stay as they were and no edge arises
    if (keyboard->GetDeviceState(sizeof bytes, bytes) != DI_OK) return;
    for (int code = 0; code < 256; code++)
    {
        if (keyState[code] && bytes[code] != kKeyDown)
        {
            // The state changes before the handler is called, so IsKeyDown agrees with the event.
            // Only changes are reported; a held key does not repeat.
            keyState[code] = false;
            OnKeyUp(code);
        }
        else if (!keyState[code] && bytes[code] == kKeyDown)
        {
            keyState[code] = true;
            OnKeyDown(code);
        }
    }
}

void cInterface::DeliverMouse()
{
    // a handler may remove the pressed widget from the GUI; every step looks at it again
    if (!pressedObject)
    {
        // Events queued without a pressed widget are dropped, or they would reach the next widget
        // pressed.
        clickPending = doubleClickPending = downPending = upPending = dragPending = dropPending = false;
        return;
    }
    if (downPending)
    {
        downPending = false;
        pressedObject->OnMouseDown(downButton);
    }
    if (upPending && pressedObject)
    {
        upPending = false;
        // The release goes to the widget that was pressed, even if the mouse has left it.
        pressedObject->OnMouseUp(upButton);
    }
    if (doubleClickPending && pressedObject)
    {
        // A double click replaces a click, drag or drop that is pending with it, and skips the
        // focus change below.
        doubleClickPending = clickPending = dragPending = dropPending = false;
        pressedObject->OnDoubleClick();
        return;
    }
    if (clickPending && pressedObject)
    {
        clickPending = false;
        cInterfaceObject* clicked = pressedObject;
        clicked->OnClick(clickButton);
        // A click takes the focus from another widget even when the clicked one cannot be focused.
        if (focusObject && focusObject != clicked)
        {
            focusObject->SetFocus(false);
            focusObject = nullptr;
        }
        // The click handler may have removed the widget; it gets the focus only if it is still the
        // pressed one.
        if (pressedObject == clicked && clicked->IsFocusable()) clicked->SetFocus(true);
    }
    if (dragPending && pressedObject)
    {
        dragPending = false;
        // The movement is counted from the last drag, and at first from the press point. After a
        // press at x = 100, moves to 112 and then 115 give 12 and 3.
        pressedObject->OnDrag(mouseX - lastDragX, mouseY - lastDragY);
        lastDragX = mouseX;
        lastDragY = mouseY;
    }
    // The hover widget hears of the drop before the widget under the release receives it.
    if (dropPending && pressedObject && hoverObject) hoverObject->OnDropOver(pressedObject);
    if (dropPending && pressedObject && releasedOnObject)
    {
        dropPending = false;
        releasedOnObject->OnDrop(pressedObject);
    }
    if (!pressedObject)
        clickPending = doubleClickPending = downPending = upPending = dragPending = dropPending = false;
}

void cInterface::Update(float dt)
{
    cOstra* application = GetApplication();
    if (pointer) pointer->SetVisible(application ? application->HasCustomCursors() : true);
    ReadKeyboard();
    timeSincePress += dt;
    if (mouseMoved)
    {
        // Cleared before the handlers run, so a move they cause is kept for the next update.
        mouseMoved = false;
        cVector3 at = GetMousePosition();
        OnMouseMove(at.x, at.y);
    }
    // Comes after the mouse move, so drags use the current position, and before the layer's
    // update, so widgets react in the same frame.
    DeliverMouse();
    cLayer::Update(dt);
}
