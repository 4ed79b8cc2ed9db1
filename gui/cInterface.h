// The GUI root as the engine shell sees it: the renderer's top layer (drawn as a widget tree), the list of
// root widgets, the screen size, the mouse state and the input entry points of the window procedure. This is
// the shell's minimal root: it hit-tests nothing; widgets, events, faders and the keyboard come with the GUI.
#pragma once

#include "base/cArray.h"
#include "render/cLayer.h"

class cInterfaceObject;

class cInterface : public cLayer
{
public:
    static cInterface* Get(); // the one GUI root, or null

    cInterface();
    ~cInterface() override;

    void Init();     // the GUI space 1200 units high, and the renderer's layer at priority 5000
    void Shutdown(); // deletes the root widgets
    void Update(float dt) override;
    void RemoveObject(cModule* widget); // from the children and every place in the root list; not deleted
    void OnMouseDown(int button);       // 0 left, 1 middle, 2 right
    void OnMouseUp(int button);
    void OnMouseWheel(int delta);
    void OnChar(int code);
    void AcquireKeyboard();

    cArray<cModule*> rootWidgets; // not owned until Shutdown
    int screenWidth;
    int screenHeight;
    int16_t mouseX; // client pixels
    int16_t mouseY;
    bool mouseMoved;
    int buttons;    // bit per button held
    int wheel;      // summed wheel deltas since the last update

    cInterfaceObject* GetFocusObject() const { return focusObject; }

private:
    friend class cInterfaceObject; // keeps the one focus widget through SetFocus
    cInterfaceObject* focusObject;  // not owned
};
