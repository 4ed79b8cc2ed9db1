// Writes bytes as they are to a window's link socket, for tests of what the link makes of records no
// well-behaved sender writes: half a header, a wrong length, an unknown kind.
#pragma once

#include "platform/link.h"

#include <cstddef>

// writes the bytes to the socket of a window found with FindWindowA, ends the writing side and reads a reply
// if one comes; false when the window is no window of another process or the connection ended without one
bool SendRawToWindow(HWND hwnd, const void* bytes, size_t size, platform::LinkReply* reply);
