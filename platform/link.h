// Windows of other processes: finding them by class and caption, sending them copied data and asking them
// to show themselves. Every window of this process, top-level or child, is announced by a local socket in a
// folder only the user can open; this header creates no windows (win.h does) and carries nothing else.
#pragma once

#include "platform/win.h"

#include <string>

HWND FindWindowA(LPCSTR className, LPCSTR caption); // a top-level window of this or another process
HWND FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR caption);

namespace platform
{

// One request over a window's socket: the header, then length payload bytes; answered by one reply once the
// receiving window has handled it. Both ends run on the same machine, so fields are in its byte order.
constexpr uint32_t kLinkMagic = 0x4C54534F;      // "OSTL"
constexpr uint32_t kLinkReplyMagic = 0x5254534F; // "OSTR"
constexpr uint32_t kLinkMaxPayload =
    16u << 20; // larger records are refused; a record's memory grows as it arrives
enum LinkKind : uint32_t
{
    kLinkCopyData = 1,   // WM_COPYDATA: wParam 1 for the desktop window, else 0; dwData; the bytes
    kLinkShow = 2,       // ShowWindow with the command in wParam
    kLinkForeground = 3, // SetForegroundWindow
};
struct LinkFrameHeader
{
    uint32_t magic;
    uint32_t kind;
    uint64_t wParam;
    uint64_t dwData;
    uint32_t length;
    uint32_t reserved;
};
static_assert(sizeof(LinkFrameHeader) == 32, "the request header is 32 bytes without padding");
enum LinkStatus : uint32_t
{
    kLinkHandled = 0,
    kLinkRefused = 1,
};
struct LinkReply
{
    uint32_t magic;
    uint32_t status;
    int64_t result;
};
static_assert(sizeof(LinkReply) == 16, "the reply is 16 bytes without padding");

// the folder of the announcements: $XDG_RUNTIME_DIR/ostra-windows, else .ostra-windows in the user's home
// (never the shared temp folder); empty when it cannot be made or is not the user's own, made 0700
std::string GetLinkFolder();

} // namespace platform
