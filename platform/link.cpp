// Cross-process windows over per-user local sockets.
// A window is announced by a listening socket whose file name carries hashes of its class and caption, the
// process id and the window's own number (children also their parent's), so finding a window is reading
// the folder and connecting; a socket that refuses the connection belongs to a dead process and is removed.
// Incoming requests are read without blocking and handed to the window procedure only from the owning
// thread's pump (PeekMessage, GetMessage, or while that thread waits for an answer of its own).
#include "platform/link.h"
#include "platform/winlink.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <pwd.h>
#include <signal.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace
{

constexpr uintptr_t kFirstForeign = 0x40000000;
constexpr uint64_t kFromDesktop = 1;
constexpr size_t kMaxConnectionsPerPeer = 16; // a peer keeps one spare and one busy per window it talks to
constexpr size_t kReadChunk = 64 * 1024; // a record's buffer grows by what arrives, never by what it claims
constexpr size_t kTrimAbove = 1 << 20;   // a buffer this large is handed back to the system when freed

// a peer that neither answers nor hangs up is given up on
std::atomic<int> gAnswerTimeoutMs{30000};

struct Listener
{
    int fd;
    std::string path;
    std::thread::id owner;
};

// one accepted connection and the request it is reading
struct Connection
{
    int fd;
    uintptr_t hwnd;
    std::thread::id owner;
    pid_t peer = 0;
    platform::LinkFrameHeader header;
    size_t headerGot = 0;
    std::vector<uint8_t> body;
    size_t bodyGot = 0;
    bool busy = false; // its request is being handled; nested pumps leave it alone
    bool dead = false; // its window went while the request was handled
};

// a window of another process, known by its socket
struct Foreign
{
    std::string path;
    uint64_t classHash;
    uint64_t captionHash;
    long pid;
    uint64_t serial;
    uint64_t parentSerial; // 0 for a top-level window
    int spare = -1;        // an open connection kept for the next request
    bool hung = false;     // it let a request time out: nothing is sent to it until it is announced anew
    ino_t hungSocket = 0;  // the announcement that timed out
};

struct LinkState
{
    std::mutex lock;
    std::map<uintptr_t, Listener> listeners; // by local window
    std::map<int, Connection> connections;   // by descriptor
    std::map<uintptr_t, Foreign> foreign;
    std::map<std::string, uintptr_t> foreignByPath;
    uintptr_t nextForeign = kFirstForeign;
    std::set<std::string> refusedFolders; // reported once each
    std::set<pid_t> crowdingPeers;        // refused for too many connections, reported once each
};

LinkState& Ls()
{
    static LinkState* state = new LinkState; // outlives static destructors of other files
    return *state;
}

// removes what this process announced when it ends normally
struct Cleanup
{
    ~Cleanup()
    {
        std::lock_guard<std::mutex> hold(Ls().lock);
        for (auto& [id, l] : Ls().listeners)
            unlink(l.path.c_str());
    }
} gCleanup;

uint64_t Hash(const std::string& text)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text)
    {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// class names are matched without case, captions exactly
uint64_t ClassHash(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return Hash(lower);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

bool PeerIsUs(int fd, pid_t* pid = nullptr)
{
    ucred cred{};
    socklen_t size = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
    if (pid) *pid = cred.pid;
    return cred.uid == getuid();
}

// a process that is certainly gone (a live one of another user answers EPERM)
bool ProcessIsGone(long pid)
{
    return pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// hands freed buffers of large records back to the system, which the allocator would otherwise keep
void GiveBack(size_t freed)
{
    if (freed >= kTrimAbove) malloc_trim(0);
}

bool FillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// a socket address for a path; a path longer than an address holds is reached through its folder's
// descriptor, so a deep temporary folder still works
struct SocketAddress
{
    sockaddr_un address;
    int folderFd = -1;
    ~SocketAddress()
    {
        if (folderFd >= 0) close(folderFd);
    }
};

bool MakeAddress(const std::string& path, SocketAddress& out)
{
    if (FillAddress(path, out.address)) return true;
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    out.folderFd = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (out.folderFd < 0) return false;
    return FillAddress("/proc/self/fd/" + std::to_string(out.folderFd) + path.substr(slash), out.address);
}

enum class Reach
{
    Connected,
    Busy,  // alive, but its backlog is full
    Stale, // nobody listens: its process is gone
    Gone,
};

Reach Connect(const std::string& path, int& fd)
{
    fd = -1;
    SocketAddress address;
    if (!MakeAddress(path, address)) return Reach::Gone;
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return Reach::Gone;
    if (connect(s, reinterpret_cast<sockaddr*>(&address.address), sizeof address.address) != 0)
    {
        int error = errno;
        close(s);
        if (error == EAGAIN) return Reach::Busy;
        return error == ECONNREFUSED ? Reach::Stale : Reach::Gone;
    }
    if (!PeerIsUs(s))
    {
        std::fprintf(stderr, "Link: window socket '%s' belongs to another user; ignored\n", path.c_str());
        close(s);
        return Reach::Gone;
    }
    fd = s;
    return Reach::Connected;
}

void CloseConnectionLocked(int fd)
{
    size_t freed = 0;
    auto it = Ls().connections.find(fd);
    if (it != Ls().connections.end())
    {
        freed = it->second.body.capacity();
        Ls().connections.erase(it);
    }
    close(fd);
    GiveBack(freed);
}

// what the poll of one thread looks at
struct Watch
{
    std::vector<pollfd> fds;
    std::vector<int> kinds; // 0 listener, 1 connection, 2 extra
    std::vector<uintptr_t> windows;
};

Watch WatchOfThisThread()
{
    Watch w;
    std::thread::id me = std::this_thread::get_id();
    std::lock_guard<std::mutex> hold(Ls().lock);
    for (auto& [id, l] : Ls().listeners)
        if (l.owner == me)
        {
            w.fds.push_back(pollfd{l.fd, POLLIN, 0});
            w.kinds.push_back(0);
            w.windows.push_back(id);
        }
    for (auto& [fd, c] : Ls().connections)
        if (c.owner == me && !c.busy && !c.dead)
        {
            w.fds.push_back(pollfd{fd, POLLIN, 0});
            w.kinds.push_back(1);
            w.windows.push_back(c.hwnd);
        }
    return w;
}

void SendReply(int fd, uint32_t status, int64_t result)
{
    platform::LinkReply reply{platform::kLinkReplyMagic, status, result};
    ssize_t sent = send(fd, &reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent != ssize_t(sizeof reply))
    {
        // a peer that does not take a 16-byte answer is not read from again
        std::lock_guard<std::mutex> hold(Ls().lock);
        auto it = Ls().connections.find(fd);
        if (it != Ls().connections.end() && !it->second.busy) CloseConnectionLocked(fd);
    }
}

// hands one complete request to the window, then answers it
void Handle(int fd)
{
    platform::LinkFrameHeader header;
    std::vector<uint8_t> body;
    uintptr_t hwnd = 0;
    {
        std::lock_guard<std::mutex> hold(Ls().lock);
        auto it = Ls().connections.find(fd);
        if (it == Ls().connections.end()) return;
        Connection& c = it->second;
        header = c.header;
        body.swap(c.body);
        c.headerGot = 0;
        c.bodyGot = 0;
        c.busy = true;
        hwnd = c.hwnd;
    }
    HWND target = reinterpret_cast<HWND>(hwnd);
    LRESULT result = 0;
    switch (header.kind)
    {
    case platform::kLinkCopyData:
    {
        COPYDATASTRUCT data{ULONG_PTR(header.dwData), DWORD(body.size()),
                            body.empty() ? nullptr : body.data()};
        WPARAM from = header.wParam == kFromDesktop ? WPARAM(GetDesktopWindow()) : 0;
        result = platform::detail::CallWindow(target, WM_COPYDATA, from, LPARAM(&data));
        break;
    }
    case platform::kLinkShow:
        result = ShowWindow(target, int(header.wParam));
        break;
    case platform::kLinkForeground:
        result = SetForegroundWindow(target);
        break;
    default:
        break;
    }
    size_t freed = body.capacity();
    body = std::vector<uint8_t>();
    GiveBack(freed);
    bool dead = false;
    {
        std::lock_guard<std::mutex> hold(Ls().lock);
        auto it = Ls().connections.find(fd);
        if (it == Ls().connections.end()) return;
        it->second.busy = false;
        dead = it->second.dead;
        if (dead) CloseConnectionLocked(fd);
    }
    if (!dead) SendReply(fd, platform::kLinkHandled, result);
}

bool HeaderIsSound(const platform::LinkFrameHeader& h)
{
    if (h.magic != platform::kLinkMagic) return false;
    switch (h.kind)
    {
    case platform::kLinkCopyData:
        return true;
    case platform::kLinkShow:
        return h.length == 0 && h.wParam <= SW_SHOWDEFAULT;
    case platform::kLinkForeground:
        return h.length == 0;
    default:
        return false;
    }
}

// reads what the connection has; handles every request it completes
void ReadConnection(int fd)
{
    for (;;)
    {
        bool complete = false;
        {
            std::lock_guard<std::mutex> hold(Ls().lock);
            auto it = Ls().connections.find(fd);
            if (it == Ls().connections.end() || it->second.busy) return;
            Connection& c = it->second;
            ssize_t got = 0;
            if (c.headerGot < sizeof c.header)
            {
                got = recv(fd, reinterpret_cast<char*>(&c.header) + c.headerGot,
                           sizeof c.header - c.headerGot, MSG_DONTWAIT);
                if (got > 0)
                {
                    c.headerGot += size_t(got);
                    if (c.headerGot == sizeof c.header)
                    {
                        if (c.header.length > platform::kLinkMaxPayload)
                        {
                            std::fprintf(stderr, "Link: refused a record of %u bytes (at most %u)\n",
                                         c.header.length, platform::kLinkMaxPayload);
                            platform::LinkReply reply{platform::kLinkReplyMagic, platform::kLinkRefused, 0};
                            ssize_t sent = send(fd, &reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
                            (void)sent;
                            CloseConnectionLocked(fd);
                            return;
                        }
                        if (!HeaderIsSound(c.header))
                        {
                            std::fprintf(stderr, "Link: dropped a connection sending an unknown request\n");
                            CloseConnectionLocked(fd);
                            return;
                        }
                        c.body.clear();
                        c.bodyGot = 0;
                        complete = c.header.length == 0;
                    }
                }
            }
            else
            {
                size_t want = std::min<size_t>(c.header.length - c.bodyGot, kReadChunk);
                if (c.body.size() < c.bodyGot + want)
                {
                    // doubling, but never past what the header announced
                    size_t room = std::max(c.body.size() * 2, c.bodyGot + want);
                    c.body.resize(std::min<size_t>(room, c.header.length));
                }
                got = recv(fd, c.body.data() + c.bodyGot, want, MSG_DONTWAIT);
                if (got > 0)
                {
                    c.bodyGot += size_t(got);
                    complete = c.bodyGot == c.header.length;
                }
            }
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            {
                if (c.headerGot > 0) std::fprintf(stderr, "Link: dropped a truncated record\n");
                CloseConnectionLocked(fd);
                return;
            }
            if (got < 0) return;
        }
        if (complete) Handle(fd);
    }
}

void AcceptAll(int listenFd, uintptr_t hwnd)
{
    for (;;)
    {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        pid_t peer = 0;
        if (!PeerIsUs(fd, &peer))
        {
            std::fprintf(stderr, "Link: refused a connection from another user\n");
            close(fd);
            continue;
        }
        {
            std::lock_guard<std::mutex> hold(Ls().lock);
            size_t open = 0;
            for (auto& [other, c] : Ls().connections)
                open += c.peer == peer;
            if (open >= kMaxConnectionsPerPeer)
            {
                if (Ls().crowdingPeers.insert(peer).second)
                    std::fprintf(stderr, "Link: refused connections of process %ld beyond %zu at once\n",
                                 long(peer), kMaxConnectionsPerPeer);
                close(fd);
                continue;
            }
            Connection c{};
            c.fd = fd;
            c.hwnd = hwnd;
            c.owner = std::this_thread::get_id();
            c.peer = peer;
            Ls().connections[fd] = c;
        }
        ReadConnection(fd);
    }
}

// one poll over this thread's sockets and an extra descriptor; serves what is ready and gives back the
// extra descriptor's events (0 after a timeout)
short PollAndServe(int extraFd, short extraEvents, int timeoutMs, bool* anything)
{
    Watch w = WatchOfThisThread();
    if (extraFd >= 0)
    {
        w.fds.push_back(pollfd{extraFd, extraEvents, 0});
        w.kinds.push_back(2);
        w.windows.push_back(0);
    }
    if (w.fds.empty()) return 0;
    int ready = poll(w.fds.data(), nfds_t(w.fds.size()), timeoutMs);
    if (anything) *anything = ready > 0;
    if (ready <= 0) return 0;
    short extra = 0;
    for (size_t i = 0; i < w.fds.size(); ++i)
    {
        if (!w.fds[i].revents) continue;
        if (w.kinds[i] == 0)
            AcceptAll(w.fds[i].fd, w.windows[i]);
        else if (w.kinds[i] == 1)
            ReadConnection(w.fds[i].fd);
        else
            extra = w.fds[i].revents;
    }
    return extra;
}

// waits for fd to be ready for events, serving this thread's windows meanwhile; false at the deadline
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;)
    {
        // rounded up: a wait that gives up has always reached its deadline
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        short got = PollAndServe(fd, events, int(std::min<long long>(left.count(), 1000)), nullptr);
        if (got) return true;
    }
}

bool ParseName(const std::string& name, Foreign& f)
{
    unsigned long long classHash = 0, captionHash = 0, serial = 0, parentSerial = 0;
    long pid = 0;
    int used = 0;
    if (name.size() > 2 && name[0] == 't' && name[1] == '-')
    {
        if (std::sscanf(name.c_str(), "t-%16llx-%16llx-%lx-%llx%n", &classHash, &captionHash, &pid, &serial,
                        &used) != 4 ||
            size_t(used) != name.size())
            return false;
    }
    else if (name.size() > 2 && name[0] == 'c' && name[1] == '-')
    {
        if (std::sscanf(name.c_str(), "c-%16llx-%16llx-%lx-%llx-%llx%n", &classHash, &captionHash, &pid,
                        &serial, &parentSerial, &used) != 5 ||
            size_t(used) != name.size() || parentSerial == 0)
            return false;
    }
    else
        return false;
    f.classHash = classHash;
    f.captionHash = captionHash;
    f.pid = pid;
    f.serial = serial;
    f.parentSerial = parentSerial;
    return true;
}

// the handle of a foreign socket, the same for the same socket every time
uintptr_t ForeignHandleLocked(const Foreign& f)
{
    auto it = Ls().foreignByPath.find(f.path);
    if (it != Ls().foreignByPath.end()) return it->second;
    uintptr_t id = Ls().nextForeign;
    Ls().nextForeign += 4;
    Ls().foreign[id] = f;
    Ls().foreignByPath[f.path] = id;
    return id;
}

void KeepSpare(uintptr_t id, int fd)
{
    std::lock_guard<std::mutex> hold(Ls().lock);
    auto it = Ls().foreign.find(id);
    if (it == Ls().foreign.end() || it->second.spare >= 0)
    {
        close(fd);
        return;
    }
    it->second.spare = fd;
}

int TakeSpare(uintptr_t id)
{
    std::lock_guard<std::mutex> hold(Ls().lock);
    auto it = Ls().foreign.find(id);
    if (it == Ls().foreign.end()) return -1;
    int fd = it->second.spare;
    it->second.spare = -1;
    return fd;
}

bool ForeignPath(uintptr_t id, std::string& path)
{
    std::lock_guard<std::mutex> hold(Ls().lock);
    auto it = Ls().foreign.find(id);
    if (it == Ls().foreign.end()) return false;
    path = it->second.path;
    return true;
}

// probes a foreign socket: alive ones keep the connection for the next request, stale ones are removed
bool Probe(uintptr_t id)
{
    std::string path;
    if (!ForeignPath(id, path)) return false;
    // a kept connection that has not been hung up on answers the question without a new one
    int fd = TakeSpare(id);
    if (fd >= 0)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) == 0)
        {
            KeepSpare(id, fd);
            return true;
        }
        close(fd);
    }
    switch (Connect(path, fd))
    {
    case Reach::Connected:
        KeepSpare(id, fd);
        return true;
    case Reach::Busy:
        return true;
    case Reach::Stale:
        unlink(path.c_str());
        return false;
    case Reach::Gone:
        return false;
    }
    return false;
}

bool WriteAll(int fd, const void* bytes, size_t size, std::chrono::steady_clock::time_point deadline,
              bool* wroteAny)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    while (size > 0)
    {
        ssize_t sent = send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
        {
            p += sent;
            size -= size_t(sent);
            if (wroteAny) *wroteAny = true;
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EINTR))
        {
            if (!WaitFor(fd, POLLOUT, deadline)) return false;
            continue;
        }
        return false;
    }
    return true;
}

// reads a reply; false when the connection ends first or the deadline passes
bool ReadReply(int fd, platform::LinkReply& reply, std::chrono::steady_clock::time_point deadline)
{
    size_t got = 0;
    while (got < sizeof reply)
    {
        ssize_t n = recv(fd, reinterpret_cast<char*>(&reply) + got, sizeof reply - got, MSG_DONTWAIT);
        if (n > 0)
        {
            got += size_t(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
        {
            if (!WaitFor(fd, POLLIN, deadline)) return false;
            continue;
        }
        return false;
    }
    return reply.magic == platform::kLinkReplyMagic;
}

// the socket file's identity; 0 when it is gone
ino_t SocketIdentity(const std::string& path)
{
    struct stat st
    {
    };
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// true while the window is marked hung and still has the announcement that timed out
bool StillHung(uintptr_t id, const std::string& path)
{
    ino_t now = SocketIdentity(path);
    std::lock_guard<std::mutex> hold(Ls().lock);
    auto it = Ls().foreign.find(id);
    if (it == Ls().foreign.end() || !it->second.hung) return false;
    if (now != 0 && now == it->second.hungSocket) return true;
    it->second.hung = false; // announced anew
    return false;
}

void MarkHung(uintptr_t id, const std::string& path)
{
    ino_t now = SocketIdentity(path);
    std::lock_guard<std::mutex> hold(Ls().lock);
    auto it = Ls().foreign.find(id);
    if (it == Ls().foreign.end()) return;
    it->second.hung = true;
    it->second.hungSocket = now;
    std::fprintf(stderr, "Link: window '%s' did not answer in time; nothing more is sent to it\n",
                 path.c_str());
}

// one request to a foreign window and its answer
bool Exchange(uintptr_t id, uint32_t kind, uint64_t wParam, uint64_t dwData, const void* data, uint32_t size,
              int64_t& result)
{
    std::string path;
    if (!ForeignPath(id, path)) return false;
    // one timeout is enough: every later request would wait as long again
    if (StillHung(id, path)) return false;
    platform::LinkFrameHeader header{platform::kLinkMagic, kind, wParam, dwData, size, 0};
    // the record is taken whole before anything is written: while the send waits, this thread's windows are
    // served, and what they do (a log line sent to the same editor) may reuse the caller's buffer
    std::vector<uint8_t> record(sizeof header + size);
    std::memcpy(record.data(), &header, sizeof header);
    if (size > 0) std::memcpy(record.data() + sizeof header, data, size);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(gAnswerTimeoutMs.load());
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        int fd = attempt == 0 ? TakeSpare(id) : -1;
        bool spare = fd >= 0;
        if (fd < 0)
        {
            Reach reach = Connect(path, fd);
            if (reach == Reach::Stale) unlink(path.c_str());
            if (reach != Reach::Connected) return false;
        }
        bool wroteAny = false;
        bool written = WriteAll(fd, record.data(), record.size(), deadline, &wroteAny);
        if (!written)
        {
            close(fd);
            if (std::chrono::steady_clock::now() >= deadline)
            {
                MarkHung(id, path);
                return false;
            }
            // a kept connection the peer has since closed is replaced once by a fresh one
            if (spare && !wroteAny) continue;
            return false;
        }
        platform::LinkReply reply{};
        if (!ReadReply(fd, reply, deadline))
        {
            if (std::chrono::steady_clock::now() >= deadline) MarkHung(id, path);
            // the request may have been handled: it is never sent twice
            close(fd);
            return false;
        }
        KeepSpare(id, fd);
        result = reply.result;
        return reply.status == platform::kLinkHandled;
    }
    return false;
}

// the user's home: $HOME when it is an absolute path, else the password database's entry
std::string UserHome()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return std::string();
}

// the process an entry of the folder belongs to: a window's socket or a socket still being bound; 0 for
// others
long AnnouncementOwner(const std::string& name)
{
    Foreign f;
    if (ParseName(name, f)) return f.pid;
    long pid = 0;
    unsigned long long serial = 0;
    int used = 0;
    if (name.compare(0, 3, ".b-") == 0 &&
        std::sscanf(name.c_str(), ".b-%ld-%llu%n", &pid, &serial, &used) == 2 && size_t(used) == name.size())
        return pid;
    return 0;
}

// sockets of processes killed before they could withdraw them, children's included (nothing looks for
// those until their parent is found again); a socket is only removed when nobody listens on it any more
void RemoveDeadAnnouncements(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> dead;
    long me = long(getpid());
    while (dirent* entry = readdir(dir))
    {
        long pid = AnnouncementOwner(entry->d_name);
        if (pid > 0 && pid != me && ProcessIsGone(pid)) dead.push_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string& name : dead)
    {
        std::string path = folder + "/" + name;
        int fd = -1;
        if (name[0] == '.' || Connect(path, fd) == Reach::Stale) unlink(path.c_str());
        if (fd >= 0) close(fd);
    }
}

struct Candidate
{
    std::string name;
    Foreign f;
};

std::vector<Candidate> ForeignCandidates(bool children, long parentPid, uint64_t parentSerial,
                                         LPCSTR className, LPCSTR caption)
{
    std::vector<Candidate> out;
    std::string folder = platform::GetLinkFolder();
    if (folder.empty()) return out;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return out;
    uint64_t classHash = className ? ClassHash(className) : 0;
    uint64_t captionHash = caption ? Hash(caption) : 0;
    long me = long(getpid());
    while (dirent* entry = readdir(dir))
    {
        Candidate c;
        c.name = entry->d_name;
        if (!ParseName(c.name, c.f)) continue;
        if ((c.f.parentSerial != 0) != children) continue;
        if (c.f.pid == me) // this process's windows are found in its own table
            continue;
        if (children && (c.f.pid != parentPid || c.f.parentSerial != parentSerial)) continue;
        if (className && c.f.classHash != classHash) continue;
        if (caption && c.f.captionHash != captionHash) continue;
        c.f.path = folder + "/" + c.name;
        out.push_back(c);
    }
    closedir(dir);
    std::sort(out.begin(), out.end(),
              [](const Candidate& a, const Candidate& b)
              { return a.f.pid != b.f.pid ? a.f.pid < b.f.pid : a.f.serial < b.f.serial; });
    return out;
}

} // namespace

namespace platform
{

std::string GetLinkFolder()
{
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        folder = std::string(runtime) + "/ostra-windows";
    else
    {
        // not the shared temp folder: anyone could make the folder there first and switch the link off
        std::string home = UserHome();
        if (home.empty())
        {
            std::lock_guard<std::mutex> hold(Ls().lock);
            if (Ls().refusedFolders.insert(std::string()).second)
                std::fprintf(
                    stderr,
                    "Link: neither a runtime folder nor a home folder is known; windows are not announced\n");
            return std::string();
        }
        folder = home + "/.ostra-windows";
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    {
        std::lock_guard<std::mutex> hold(Ls().lock);
        if (Ls().refusedFolders.insert(folder).second)
            std::fprintf(stderr, "Link: cannot create folder '%s': %s\n", folder.c_str(),
                         std::strerror(errno));
        return std::string();
    }
    struct stat st
    {
    };
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0)
    {
        std::lock_guard<std::mutex> hold(Ls().lock);
        if (Ls().refusedFolders.insert(folder).second)
            std::fprintf(stderr, "Link: folder '%s' is not the user's own or is open to others; not used\n",
                         folder.c_str());
        return std::string();
    }
    return folder;
}

} // namespace platform

namespace platform::detail
{

void SetLinkAnswerTimeout(int milliseconds)
{
    gAnswerTimeoutMs.store(milliseconds);
}

std::string LinkSocketPath(HWND hwnd)
{
    std::string path;
    ForeignPath(uintptr_t(hwnd), path);
    return path;
}

void LinkAnnounce(HWND hwnd, const std::string& className, const std::string& caption, HWND parent)
{
    std::string folder = platform::GetLinkFolder();
    if (folder.empty()) return;
    char name[128];
    long pid = long(getpid());
    if (parent)
        std::snprintf(name, sizeof name, "c-%016llx-%016llx-%lx-%llx-%llx",
                      (unsigned long long)ClassHash(className), (unsigned long long)Hash(caption), pid,
                      (unsigned long long)uintptr_t(hwnd), (unsigned long long)uintptr_t(parent));
    else
        std::snprintf(name, sizeof name, "t-%016llx-%016llx-%lx-%llx",
                      (unsigned long long)ClassHash(className), (unsigned long long)Hash(caption), pid,
                      (unsigned long long)uintptr_t(hwnd));
    RemoveDeadAnnouncements(folder);
    std::string path = folder + "/" + name;
    std::string temporary = folder + "/.b-" + std::to_string(pid) + "-" + std::to_string(uintptr_t(hwnd));
    SocketAddress address;
    if (!MakeAddress(temporary, address))
    {
        std::fprintf(stderr, "Link: cannot reach folder '%s'; window '%s' not announced\n", folder.c_str(),
                     caption.c_str());
        return;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    // bound and listening under a private name first, so the public name never refuses a connection while
    // its owner lives
    unlink(temporary.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address.address), sizeof address.address) != 0 ||
        chmod(temporary.c_str(), 0600) != 0 || listen(fd, 64) != 0 ||
        rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::fprintf(stderr, "Link: cannot announce window '%s': %s\n", caption.c_str(),
                     std::strerror(errno));
        unlink(temporary.c_str());
        close(fd);
        return;
    }
    std::lock_guard<std::mutex> hold(Ls().lock);
    Ls().listeners[uintptr_t(hwnd)] = Listener{fd, path, std::this_thread::get_id()};
}

void LinkWithdraw(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(Ls().lock);
    auto it = Ls().listeners.find(uintptr_t(hwnd));
    if (it != Ls().listeners.end())
    {
        unlink(it->second.path.c_str());
        close(it->second.fd);
        Ls().listeners.erase(it);
    }
    std::vector<int> closing;
    for (auto& [fd, c] : Ls().connections)
        if (c.hwnd == uintptr_t(hwnd))
        {
            if (c.busy)
                c.dead = true;
            else
                closing.push_back(fd);
        }
    for (int fd : closing)
        CloseConnectionLocked(fd);
}

bool LinkIsForeign(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(Ls().lock);
    return Ls().foreign.count(uintptr_t(hwnd)) != 0;
}

bool LinkIsAlive(HWND hwnd)
{
    return Probe(uintptr_t(hwnd));
}

LRESULT LinkSendCopyData(HWND hwnd, WPARAM from, const COPYDATASTRUCT* data)
{
    if (!data || (data->cbData && !data->lpData)) return 0;
    if (data->cbData > platform::kLinkMaxPayload)
    {
        std::fprintf(stderr, "Link: record of %u bytes not sent (at most %u)\n", unsigned(data->cbData),
                     platform::kLinkMaxPayload);
        return 0;
    }
    int64_t result = 0;
    uint64_t wire = from == WPARAM(GetDesktopWindow()) ? kFromDesktop : 0;
    if (!Exchange(uintptr_t(hwnd), platform::kLinkCopyData, wire, data->dwData, data->lpData, data->cbData,
                  result))
        return 0;
    return LRESULT(result);
}

BOOL LinkRequestShow(HWND hwnd, int command)
{
    if (command < 0 || command > SW_SHOWDEFAULT) return FALSE;
    // the answer is the window's previous visibility, as a local ShowWindow gives it
    int64_t result = 0;
    if (!Exchange(uintptr_t(hwnd), platform::kLinkShow, uint64_t(command), 0, nullptr, 0, result))
        return FALSE;
    return result ? TRUE : FALSE;
}

BOOL LinkRequestForeground(HWND hwnd)
{
    int64_t result = 0;
    return Exchange(uintptr_t(hwnd), platform::kLinkForeground, 0, 0, nullptr, 0, result) && result ? TRUE
                                                                                                    : FALSE;
}

bool LinkServe(int timeoutMs, int wakeFd)
{
    bool anything = false;
    {
        std::thread::id me = std::this_thread::get_id();
        std::lock_guard<std::mutex> hold(Ls().lock);
        bool mine = false;
        for (auto& [id, l] : Ls().listeners)
            mine = mine || l.owner == me;
        for (auto& [fd, c] : Ls().connections)
            mine = mine || c.owner == me;
        if (!mine && wakeFd < 0) return false; // the common case of a frame: nothing to look at
    }
    PollAndServe(wakeFd, POLLIN, timeoutMs, &anything);
    return anything;
}

} // namespace platform::detail

HWND FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR caption)
{
    if (parent == GetDesktopWindow()) parent = nullptr;
    bool passed = after == nullptr;
    uint64_t parentSerial = 0;
    long parentPid = 0;
    bool foreignParent = false;
    if (parent)
    {
        std::lock_guard<std::mutex> hold(Ls().lock);
        auto it = Ls().foreign.find(uintptr_t(parent));
        if (it != Ls().foreign.end())
        {
            foreignParent = true;
            parentSerial = it->second.serial;
            parentPid = it->second.pid;
        }
    }
    if (!foreignParent)
    {
        std::string classKey = className ? Lower(className) : std::string();
        for (const auto& w : platform::detail::ListLocalWindows())
        {
            if (w.parent != parent) continue;
            if (!passed)
            {
                passed = w.hwnd == after;
                continue;
            }
            if (className && Lower(w.className) != classKey) continue;
            if (caption && w.caption != caption) continue;
            return w.hwnd;
        }
        if (parent) return nullptr; // a window of this process has only children of this process
    }
    for (Candidate& c : ForeignCandidates(foreignParent, parentPid, parentSerial, className, caption))
    {
        uintptr_t id = 0;
        {
            std::lock_guard<std::mutex> hold(Ls().lock);
            id = ForeignHandleLocked(c.f);
        }
        if (!passed)
        {
            passed = id == uintptr_t(after);
            continue;
        }
        if (Probe(id)) return reinterpret_cast<HWND>(id);
    }
    return nullptr;
}

HWND FindWindowA(LPCSTR className, LPCSTR caption)
{
    return FindWindowExA(nullptr, nullptr, className, caption);
}
