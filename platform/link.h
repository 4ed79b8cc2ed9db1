// Windows of other processes: finding them by class and caption, and sending them copied data.
// Every window of this process is announced by a local socket in a folder only the user can open; this
// header does not create windows (win.h does) and carries nothing but WM_COPYDATA and show requests.
#pragma once

#include "platform/win.h"

HWND FindWindowA(LPCSTR className, LPCSTR caption); // a top-level window of this or another process
HWND FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR caption);
