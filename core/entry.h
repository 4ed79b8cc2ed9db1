// The program entry and the main window's procedure (the screen puts it into the window class).
// main() calls WinMain; the instance handle and the command line are not used on this platform.
#pragma once

#include "platform/win.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// until WM_QUIT or a frame that returns true; the exit code is the wParam of the last message taken
void RunMainLoop(int* exitCode);
