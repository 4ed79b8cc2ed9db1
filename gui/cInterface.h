// The one GUI root layer "Interface": a render layer of priority 5000 holding the root widgets by priority,
// the three faders, the mouse pointer, the fonts and the system keyboard. It turns window messages, its
// script commands and the polled keyboard into the widgets' input operations, queued presses and releases
// being delivered in its next update before the widgets themselves are updated.
#pragma once

#include "base/cArray.h"
#include "base/cString.h"
#include "base/cVector3.h"
#include "platform/input.h"
#include "render/cLayer.h"

#include <cstdint>

class cFader;
class cFont;
class cInterfaceObject;
class cMousePointer;
class cRenderer;

class cInterface : public cLayer
{
public:
    static constexpr float kDoubleClickTime = 0.5f;
    static constexpr float kDragThresholdSquared = 100.0f; // 10 GUI units
    static constexpr uint8_t kKeyDown = 0x80;
    static constexpr int kConsoleKey = DIK_GRAVE; // the key left of 1 opens the console; no screen uses it

    cInterface();
    ~cInterface() override;
    static cInterface* Get(); // the one GUI root, or null

    void
    OnCommand(cCommand* command) override; // "mousemove", "mousemax", "mousedown", "mouseup", "mousewheel"
    void Update(float dt) override;        // input delivery, then the roots' update and transform
    void RegisterCommands();

    void Init();     // once: projection, layer, faders, pointer, keyboard, fonts
    void Shutdown(); // deletes the roots and the fonts, releases the keyboard
    void AddObject(cInterfaceObject* widget, const cString& widgetName); // a root, appended; not sorted
    void RemoveObject(cInterfaceObject* widget); // not deleted; every reference to it is dropped
    void SortRoots();                            // ascending priority; equal priorities are exchanged

    void LoadFont(const cString& fontName);
    cFont* GetFont(bool load, const cString& fontName); // the first font when none matches and load is off
    int GetFontCount() const { return fonts.GetCount(); }

    // the window's input
    void OnMouseDown(int button);
    void OnMouseUp(int button);
    void OnMouseWheel(int delta); // to the hover widget at once
    void OnChar(int code);        // to the console while it is open, else at once to the widgets
    void AcquireKeyboard();
    void SetMouseMax(int width, int height);
    void SetMousePixel(int pixelX, int pixelY); // also marks the mouse moved

    // dispatch
    cInterfaceObject* HitTest(bool includeDisabled);
    void OnMouseMove(float guiX, float guiY);
    void OnKeyDown(int scanCode);
    void OnKeyUp(int scanCode);

    cVector3 GetMousePosition() const;          // GUI units from the pixel position
    cInterfaceObject* GetPressedObject() const; // only while a button is held
    bool IsMouseHeld() const { return mouseHeld; }
    bool IsMouseMoved() const { return mouseMoved; }
    int GetMousePixelX() const { return mousePixelX; }
    int GetMousePixelY() const { return mousePixelY; }
    int GetMouseMaxX() const { return mouseMaxX; }
    int GetMouseMaxY() const { return mouseMaxY; }
    bool IsKeyDown(int scanCode) const { return scanCode >= 0 && scanCode < 256 && keyState[scanCode]; }
    cInterfaceObject* GetFocusObject() const { return focusObject; }
    void SetFocusObject(cInterfaceObject* widget);
    cInterfaceObject* GetHoverObject() const { return hoverObject; }
    cInterfaceObject* GetReleasedOnObject() const { return releasedOnObject; }
    void ClearMouseObjects();
    cFader* GetTopFader() const { return topFader; }
    cFader* GetMiddleFader() const { return middleFader; }
    cFader* GetBottomFader() const { return bottomFader; }
    cMousePointer* GetMousePointer() const { return pointer; }
    bool IsInitialized() const { return initialised; }
    bool HasKeyboard() const { return keyboard != nullptr; }

private:
    friend class cInterfaceObject; // keeps the one focus widget through SetFocus

    void CreateKeyboard();
    void ReadKeyboard();
    void DeliverMouse();
    cFader* AddFader(const char* faderName, int priority);
    cInterfaceObject* Root(int index) const; // null for a root that is no widget

    IDirectInput8A* directInput;    // owned
    IDirectInputDevice8A* keyboard; // owned
    bool initialised;
    cRenderer* renderer; // not owned
    int16_t mousePixelX, mousePixelY;
    int mouseMaxX, mouseMaxY;
    bool mouseHeld;
    bool mouseMoved;
    bool downPending;
    int downButton;
    bool upPending;
    int upButton;
    bool clickPending;
    int clickButton;
    bool doubleClickPending;
    float timeSincePress;
    float mouseX, mouseY; // GUI units
    bool dragPending;
    bool dropPending;
    float pressX, pressY;
    float lastDragX, lastDragY;
    cMousePointer* pointer; // a root
    cFader* topFader;       // a root
    cFader* middleFader;    // a root
    cFader* bottomFader;    // a root
    bool keyState[256];
    cArray<cFont*> fonts;               // owned; the first one is the fallback
    cInterfaceObject* hoverObject;      // not owned
    cInterfaceObject* pressedObject;    // not owned; kept after the release
    cInterfaceObject* releasedOnObject; // not owned
    cInterfaceObject* focusObject;      // not owned
};
