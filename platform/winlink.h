// The seam between the headless window table (win.cpp) and the cross-process link (link.cpp).
// Only these two files and the tests' support code use it; the engine calls the platform names in win.h and
// link.h.
#pragma once

#include "platform/win.h"

namespace platform::detail
{

// window table side, called by the link
bool IsLocalWindow(HWND hwnd);
bool IsOwnedByThisThread(HWND hwnd);
LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam); // on this thread, at once
struct LocalWindow
{
    HWND hwnd;
    HWND parent;
    std::string className;
    std::string caption;
};
std::vector<LocalWindow> ListLocalWindows(); // in creation order

// link side, called by the window table on the window's own thread
void LinkAnnounce(HWND hwnd, const std::string& className, const std::string& caption, HWND parent);
void LinkWithdraw(HWND hwnd);
bool LinkIsForeign(HWND hwnd);
bool LinkIsAlive(HWND hwnd);
LRESULT LinkSendCopyData(HWND hwnd, WPARAM from, const COPYDATASTRUCT* data);
BOOL LinkRequestShow(HWND hwnd, int command);
BOOL LinkRequestForeground(HWND hwnd);
// serves what arrived for this thread's windows, waiting up to timeoutMs (0: not at all) for something to
// arrive there or on wakeFd (-1: none); false when the wait ran out with nothing arriving
bool LinkServe(int timeoutMs, int wakeFd);

// for tests: how long a request waits for its answer (30 s), and the socket a found foreign window
// listens on (empty when the handle is no foreign window)
void SetLinkAnswerTimeout(int milliseconds);
std::string LinkSocketPath(HWND hwnd);

} // namespace platform::detail
