// The seam between the window table (win.cpp, input.cpp, d3d_gl.cpp) and the SDL2 window backend: real
// windows behind the top-level windows, the one event pump that turns SDL events into window messages, the
// cursor, message boxes and the keyboard state. Called only while the SDL backend is chosen, on the main
// thread.
#pragma once

#include "platform/win.h"

#include <string>

struct SDL_Window;

namespace platform::detail
{

// the video subsystem and the real desktop's size; false when no display can be opened
bool SdlStart(int& desktopWidth, int& desktopHeight);

// a real window for a top-level window: hidden at first, placed and sized as the window's client area
void SdlCreateWindow(HWND hwnd, const std::string& caption, DWORD style, const RECT& client);
void SdlDestroyWindow(HWND hwnd);
void SdlShowWindow(HWND hwnd, int command); // after the table took the command
void SdlMoveWindow(HWND hwnd, const RECT& client);
void SdlRaiseWindow(HWND hwnd);
SDL_Window* SdlWindowOf(HWND hwnd); // null for windows without a real one (children, other processes)

// turns every waiting SDL event into the messages the window would get, posted into its thread's queue
void SdlPumpEvents();

void SdlShowCursor(bool visible);
int SdlMessageBox(const std::string& caption, const std::string& text, UINT type); // the button chosen

// the real keyboard as 256 DirectInput key bytes (0x80 pressed); the events must have been pumped
void SdlKeyState(BYTE keys[256]);

// text input of the system's single-byte code page: the Windows-1252 code of a character, 0 when it has none
int CodeOfCharacter(uint32_t character);

} // namespace platform::detail
