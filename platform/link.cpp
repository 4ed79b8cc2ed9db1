// Placeholder of the cross-process link: only this process's windows are found.
#include "platform/link.h"
#include "platform/winlink.h"

namespace platform::detail
{
void LinkAnnounce(HWND, const std::string&, const std::string&, HWND) {}
void LinkWithdraw(HWND) {}
bool LinkIsForeign(HWND) { return false; }
bool LinkIsAlive(HWND) { return false; }
LRESULT LinkSendCopyData(HWND, WPARAM, const COPYDATASTRUCT*) { return 0; }
BOOL LinkRequestShow(HWND, int) { return FALSE; }
BOOL LinkRequestForeground(HWND) { return FALSE; }
void LinkServe(int, int) {}
}

HWND FindWindowA(LPCSTR, LPCSTR) { return nullptr; }
HWND FindWindowExA(HWND, HWND, LPCSTR, LPCSTR) { return nullptr; }
