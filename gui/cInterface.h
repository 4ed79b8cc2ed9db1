// The GUI root as the engine shell sees it: the list of root widgets, the screen size, the mouse state and
// the input entry points of the window procedure. This is the shell's minimal root: it hit-tests nothing and
// draws nothing; widgets, events, faders and the keyboard come with the GUI toolkit itself.
#pragma once

#include "base/cArray.h"
#include "core/cModule.h"

class cInterface : public cModule
{
public:
    cInterface();
    ~cInterface() override;

    void Init();
    void Shutdown(); // deletes the root widgets
    void Update(float dt);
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
};
