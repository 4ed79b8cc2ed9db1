// The windowing side of the platform contract: message boxes, the backend choice and the console echo.
// Declared with the platform's own names and documented values; the headless backend keeps all state in
// memory and never blocks. Files, threads, clocks, Direct3D and sound have headers of their own.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>

// message box styles and results
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type); // never blocks: answers the default button
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

namespace platform
{

enum class Backend
{
    Headless, // no display: in-memory windows, device and sound
    Sdl,      // real window, input and audio
};

// Chosen once, at the first call: OSTRA_PLATFORM=headless|sdl, else sdl when DISPLAY or WAYLAND_DISPLAY is
// set, else headless. A backend that is not built into this program falls back to headless.
Backend GetBackend();
bool IsHeadless();
const char* GetBackendName(); // "headless" or "sdl", as the choice came out

// In headless mode every console line is also written to standard error, so scripts and tests read what the
// console shows. On by default in headless mode, off otherwise; tests may turn it either way.
bool IsConsoleEchoed();
void SetConsoleEchoed(bool echoed);
void EchoConsoleLine(const char* line); // writes line and a line feed to standard error while echoed

// Test hooks: every message box shown since the last clear, in order.
struct MessageBoxRecord
{
    std::string caption; // UTF-8
    std::string text;    // UTF-8
    UINT type;
};
std::vector<MessageBoxRecord> GetMessageBoxes();
void ClearMessageBoxes();

// UTF-8 <-> wide text as the platform's wide calls carry it (invalid bytes become U+FFFD).
std::wstring WidenUtf8(const char* text);
std::string NarrowToUtf8(const wchar_t* text);

} // namespace platform
