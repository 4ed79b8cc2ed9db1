/*
 * Sends the caller's bytes unframed to the socket path derived from the window handle, closes the
 * writing half and collects one fixed-size reply. Waits while sending and receiving go through
 * Ready, which gives up on a peer that stays silent. The caller's reply is touched only after a
 * whole record with the expected magic has arrived.
 */
#include "tests/support/RawLink.h"

#include "platform/winlink.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
constexpr int kWaitMs = 10000;

bool Ready(int fd, short events)
{
    pollfd p{fd, events, 0};
    return poll(&p, 1, kWaitMs) == 1;
}
} // namespace

bool SendRawToWindow(HWND hwnd, const void* bytes, size_t size, platform::LinkReply* reply)
{
    std::string path = platform::detail::LinkSocketPath(hwnd);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy below takes the terminating zero too, so a path exactly as long as sun_path is
    // already one byte too long.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        close(fd);
        return false;
    }
    const char* p = static_cast<const char*>(bytes);
    bool ok = true;
    while (ok && size > 0)
    {
        ssize_t sent = send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
        {
            p += sent;
            size -= size_t(sent);
        }
        else
            ok = sent < 0 && (errno == EAGAIN || errno == EINTR) && Ready(fd, POLLOUT);
    }
    // Ends the stream, so a receiver waiting for the rest of half a header sees end of file;
    // reading stays open for the reply.
    shutdown(fd, SHUT_WR);
    platform::LinkReply got{};
    size_t have = 0;
    while (ok && have < sizeof got)
    {
        if (!Ready(fd, POLLIN))
        {
            ok = false;
            break;
        }
        ssize_t n = recv(fd, reinterpret_cast<char*>(&got) + have, sizeof got - have, 0);
        if (n <= 0)
            ok = false;
        else
            have += size_t(n);
    }
    close(fd);
    ok = ok && got.magic == platform::kLinkReplyMagic;
    if (ok && reply) *reply = got;
    return ok;
}
