// The module "Screen": the program's one main window and its Direct3D 9 device, made through a fixed cascade
// of back-buffer formats, depth formats and vertex processing, or presenting into the outside editor's panel.
// It keeps the present parameters for device resets; it draws nothing and does not own the Direct3D object.
#pragma once

#include "core/cModule.h"
#include "platform/d3d.h"
#include "platform/win.h"

// Process-wide values the screen shares with the window procedure and the renderer.
extern WNDPROC
    gWindowProcedure;       // put into the window class; the program entry sets it before the screen exists
extern bool gMouseTracking; // the window procedure's leave-tracking mark; cleared when the window goes
extern HWND gMainWindow;    // the main window, null when none
extern HINSTANCE gInstance; // the program's instance while the window class is registered
extern HWND gEditorPanel;   // the outside editor's render panel: set when found, never cleared

class cScreen : public cModule
{
public:
    cScreen();
    ~cScreen() override;

    void SetDirect3D(IDirect3D9* object); // only the first object is kept
    // window and device; on success the device is in *out as well. False after a "Fatal Error!" box.
    bool Create(const cString& caption, int width, int height, int bitsPerPixel, bool windowed,
                IDirect3DDevice9** out);
    void Destroy();                           // device, window and class, when created
    void Release();                           // Destroy, then forgets the Direct3D object
    void ResizeWindow(int width, int height); // windowed only
    D3DPRESENT_PARAMETERS GetPresentParameters() const { return presentParameters; }

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetBitsPerPixel() const { return bitsPerPixel; }
    bool IsCreated() const { return created; }
    bool IsWindowed() const { return windowed; }
    IDirect3DDevice9* GetDevice() const { return device; }

private:
    bool CreateMainWindow(DWORD style, int outerWidth, int outerHeight);
    void DropWindowAndClass(); // after a failed attempt, so that the next Create starts clean

    int width;
    int height;
    int bitsPerPixel;
    bool hasDirect3D;
    bool created;
    bool windowed;
    IDirect3D9* direct3D;     // the renderer's; not owned, never released here
    IDirect3DDevice9* device; // released by Destroy
    D3DPRESENT_PARAMETERS presentParameters;
};
