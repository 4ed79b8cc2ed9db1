// The program entry and the main window's procedure (the screen puts it into the window class).
// main() calls WinMain; the instance handle and the command line are not used on this platform.
#pragma once

#include "platform/win.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// until WM_QUIT or a frame that returns true; the exit code is WM_QUIT's wParam, or 0 when a frame ends it
// (editor lines kept back during a send run here, between messages and frames)
void RunMainLoop(int* exitCode);
