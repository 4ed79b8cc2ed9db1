// Headless bookkeeping of the windowing contract: the window table, the per-thread message queues, the
// cursor and the metrics of a desktop of known size, message boxes, backend choice and console echo.
// Windows of other processes are the link's business (link.cpp); this file hands them over.
#include "platform/win.h"
#include "platform/winlink.h"
#include "platform/sdl/sdl_window.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

// The code keeps a whole window system in memory, with SDL and the inter-process link called at
// its edges. Input and posted messages go into the queue of the thread that owns the window;
// PeekMessageW takes them out there, and DispatchMessageW calls the window procedure. A message
// sent across threads is queued as well, but its sender blocks until the owner pumps. One mutex in
// State guards windows, classes, queues and input state. It is not recursive, so it is released
// before a window procedure is called and before any helper that takes it again.
std::mutex gBoxLock;
std::vector<platform::MessageBoxRecord> gBoxes;

// The backend is fixed at first use, while echo can be switched at run time from any thread and is
// therefore atomic.
struct BackendChoice
{
    platform::Backend backend;
    std::atomic<bool> echo;
};

BackendChoice& Choice()
{
    // Runs once, on the first question about the backend, so later changes to the environment have
    // no effect. Nothing called in here may ask for the backend again, since that would re-enter
    // the initialisation of this static; hence the direct prints to stderr.
    static const platform::Backend backend = []
    {
        platform::Backend wanted = platform::Backend::Headless;
        const char* asked = std::getenv("OSTRA_PLATFORM");
        if (asked && std::strcmp(asked, "headless") == 0)
            wanted = platform::Backend::Headless;
        else if (asked && std::strcmp(asked, "sdl") == 0)
            wanted = platform::Backend::Sdl;
        else
        {
            // An empty value counts as no choice and passes without a notice.
            if (asked && *asked)
                std::fprintf(stderr, "Platform: unknown backend '%s', choosing by display\n", asked);
            const char* x = std::getenv("DISPLAY");
            const char* wayland = std::getenv("WAYLAND_DISPLAY");
            if ((x && *x) || (wayland && *wayland)) wanted = platform::Backend::Sdl;
        }
        // a display that cannot be opened leaves the program headless
        int desktopWidth = 0;
        int desktopHeight = 0;
        if (wanted == platform::Backend::Sdl && !platform::detail::SdlStart(desktopWidth, desktopHeight))
        {
            std::fprintf(stderr, "Platform: no display for the sdl backend; running headless\n");
            wanted = platform::Backend::Headless;
        }
        // The desktop takes the display's size only when both measures are positive; otherwise the
        // default of 1920 by 1080 stays.
        if (wanted == platform::Backend::Sdl && desktopWidth > 0 && desktopHeight > 0)
            platform::SetDesktopSize(desktopWidth, desktopHeight);
        return wanted;
    }();
    // Console echo starts out on without a display and off with one.
    static BackendChoice choice{backend, backend == platform::Backend::Headless};
    return choice;
}

int DefaultAnswer(UINT type)
{
    // The low four bits hold the button set. Icon and default-button flags lie above them and do
    // not change the answer, so a yes/no box with a warning icon is still answered with yes.
    switch (type & 0xF)
    {
    case MB_OKCANCEL:
        return IDOK;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    default:
        return IDOK;
    }
}

int ShowBox(std::string caption, std::string text, UINT type)
{
    // a box has no one to answer it without a display: it is reported and answered with its default button
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    {
        // Recorded with either backend, and before the box is shown, so the record can be read
        // while a real box is still open. The lock is dropped first, because the box may stay up
        // for long.
        std::lock_guard<std::mutex> hold(gBoxLock);
        gBoxes.push_back(platform::MessageBoxRecord{caption, text, type});
    }
    if (!platform::IsHeadless()) return platform::detail::SdlMessageBox(caption, text, type);
    return DefaultAnswer(type);
}

void AppendUtf8(std::string& out, uint32_t c)
{
    // Surrogates and values beyond the Unicode range are written as the replacement character, so
    // the output is well-formed UTF-8.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80)
        out += char(c);
    else if (c < 0x800)
    {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    else
    {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    return ShowBox(caption ? caption : "Error", text ? text : "", type);
}

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type)
{
    return ShowBox(caption ? platform::NarrowToUtf8(caption) : std::string("Error"),
                   text ? platform::NarrowToUtf8(text) : std::string(), type);
}

namespace platform
{

Backend GetBackend()
{
    return Choice().backend;
}

bool IsHeadless()
{
    return GetBackend() == Backend::Headless;
}

const char* GetBackendName()
{
    return IsHeadless() ? "headless" : "sdl";
}

bool IsConsoleEchoed()
{
    return Choice().echo;
}

void SetConsoleEchoed(bool echoed)
{
    Choice().echo = echoed;
}

void EchoConsoleLine(const char* line)
{
    if (!IsConsoleEchoed() || !line) return;
    std::fprintf(stderr, "%s\n", line);
}

std::vector<MessageBoxRecord> GetMessageBoxes()
{
    std::lock_guard<std::mutex> hold(gBoxLock);
    return gBoxes;
}

void ClearMessageBoxes()
{
    std::lock_guard<std::mutex> hold(gBoxLock);
    gBoxes.clear();
}

// Decodes one code point per wide character, without surrogate pairs, which relies on the 32-bit
// wchar_t of this platform. Each malformed sequence yields one replacement character and decoding
// goes on; null gives an empty string.
std::wstring WidenUtf8(const char* text)
{
    std::wstring out;
    if (!text) return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        uint32_t c = *p;
        int extra = 0;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0)
        {
            c &= 0x1F;
            extra = 1;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            c &= 0x0F;
            extra = 2;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            c &= 0x07;
            extra = 3;
        }
        else
        {
            // A stray continuation byte, or a lead byte that no sequence starts with, is replaced
            // and skipped alone.
            out += wchar_t(0xFFFD);
            ++p;
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i, ++p)
        {
            // The offending byte is not consumed, so it is decoded afresh: E2 82 41 gives a
            // replacement character and then 'A'. The terminating zero fails this test too, which
            // keeps a cut-off sequence from reading past the end.
            if ((*p & 0xC0) != 0x80)
            {
                ok = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        // overlong forms and surrogates are not characters
        static const uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        // The table holds the least value that needs each length. C0 80 decodes to 0, below the
        // 0x80 that two bytes require, and is replaced as a whole.
        if (!ok || c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        {
            out += wchar_t(0xFFFD);
            continue;
        }
        out += wchar_t(c);
    }
    return out;
}

std::string NarrowToUtf8(const wchar_t* text)
{
    std::string out;
    if (!text) return out;
    for (; *text; ++text)
        AppendUtf8(out, uint32_t(*text));
    return out;
}

} // namespace platform

// ---------------------------------------------------------------------------------------------------------
// windows and queues

namespace
{

// The desktop has no entry in the window table. Its id lies below kFirstWindow, so it cannot
// collide with a created window's.
constexpr uintptr_t kDesktop = 0x10;
constexpr uintptr_t kFirstWindow = 0x100000;
constexpr int kFrame = 4;    // every bordered window's frame, both ways
constexpr int kCaption = 23; // caption bar height
constexpr int kTaskBar = 40; // the work area leaves this much of the desktop's bottom

// Windows copy the name and the procedure out of here, so no window points into the class list,
// whose elements move when it grows or shrinks.
struct WindowClass
{
    std::string name;
    std::string key; // lower case: class names are matched without case
    WNDPROC proc;
    UINT style;
    HCURSOR cursor;
};

// The handle that callers hold is just the id turned into a pointer and is never dereferenced. A
// stale handle is therefore only a failed lookup, not a bad access.
struct Window
{
    uintptr_t id;
    std::string className;
    std::string caption;
    DWORD style;
    DWORD exStyle;
    RECT rect; // outer; screen coordinates, or the parent's client coordinates for a child
    uintptr_t parent;
    WNDPROC proc;
    std::thread::id owner;
    bool visible;
    bool iconic;
    // Armed by TrackMouseEvent and good for one WM_MOUSELEAVE; it has to be asked for again after
    // that.
    bool trackingLeave;
    // Set while the window is being asked WM_QUERYOPEN, so that a restore from inside that handler
    // does not ask a second time.
    bool queryingOpen;
};

// a message sent from another thread, handled by the owner's pump while the sender waits
struct SentItem
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
};

// One per thread, created by the first lookup under the thread's id, whichever thread makes that
// lookup.
struct Queue
{
    std::deque<MSG> posted;
    // Points to items on the stacks of the waiting senders, each of which stays valid until its
    // done flag is set.
    std::deque<SentItem*> sent;
    // Quitting is a flag rather than a queued message, which lets it wait behind everything that
    // was posted.
    bool quit = false;
    int quitCode = 0;
    // Stays -1 until the thread first waits; before that there is nobody to wake.
    int wakeFd = -1;
};

struct State
{
    std::mutex lock;
    // Shared by the senders of all threads, so it is signalled to all of them and each checks its
    // own item.
    std::condition_variable sentDone;
    std::vector<WindowClass> classes;
    std::map<uintptr_t, Window> windows;
    std::map<std::thread::id, Queue> queues;
    uintptr_t nextId = kFirstWindow;
    uintptr_t foreground = 0;
    uintptr_t focus = 0;
    // The window the pointer was last reported in, or 0. Moves, leaves and destruction keep it up
    // to date.
    uintptr_t mouseOver = 0;
    POINT mouse{0, 0}; // client coordinates in mouseOver
    bool buttons[3] = {false, false, false};
    // Modifier keys for translation come from this array, so a character is judged by the keys as
    // they stood at its place in the message order, even if Shift has since been released.
    bool keys[256] = {};      // as the messages taken from the queue left them
    bool asyncKeys[256] = {}; // as posted
    int desktopWidth = 1920;
    int desktopHeight = 1080;
    HCURSOR cursor = nullptr;
    int screenSaverStarts = 0;
};

State& St()
{
    static State* state = new State; // outlives static destructors of other files
    return *state;
}

std::atomic<int> gCursorCount{0};

uintptr_t Id(HWND hwnd)
{
    return reinterpret_cast<uintptr_t>(hwnd);
}

HWND Handle(uintptr_t id)
{
    return reinterpret_cast<HWND>(id);
}

std::string Lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// caller holds the lock
Window* Find(uintptr_t id)
{
    auto it = St().windows.find(id);
    return it == St().windows.end() ? nullptr : &it->second;
}

WindowClass* FindClass(const std::string& name)
{
    std::string key = Lower(name);
    for (WindowClass& c : St().classes)
        if (c.key == key) return &c;
    return nullptr;
}

bool HasCaption(DWORD style)
{
    // WS_CAPTION consists of two bits, one of them WS_BORDER, so both must be set; a plain border
    // alone is no caption.
    return (style & WS_CAPTION) == WS_CAPTION;
}

int FrameOf(DWORD style)
{
    if (HasCaption(style) || (style & WS_THICKFRAME)) return kFrame;
    return (style & WS_BORDER) ? 1 : 0;
}

// a coordinate sum held within a LONG, so a window asked for with any size keeps a rectangle in range
LONG Clamped(int64_t value)
{
    return LONG(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

RECT SpanRect(int x, int y, int width, int height)
{
    // A negative size counts as zero, and the sums are made in 64 bits, so a window placed near
    // the largest coordinate ends there instead of wrapping round.
    return RECT{x, y, Clamped(int64_t(x) + std::max(0, width)), Clamped(int64_t(y) + std::max(0, height))};
}

// the client area's top-left corner in screen coordinates; caller holds the lock
POINT ClientOrigin(const Window& w)
{
    // A captioned window at (26, 26) has its client area at (30, 53): the frame adds 4 both ways
    // and the caption another 23 downwards.
    POINT origin{Clamped(int64_t(w.rect.left) + FrameOf(w.style)),
                 Clamped(int64_t(w.rect.top) + FrameOf(w.style) + (HasCaption(w.style) ? kCaption : 0))};
    // A child's rectangle is relative to its parent's client area, so the origins of the whole
    // chain of parents are added up.
    if (w.parent)
        if (Window* parent = Find(w.parent))
        {
            POINT p = ClientOrigin(*parent);
            origin.x = Clamped(int64_t(origin.x) + p.x);
            origin.y = Clamped(int64_t(origin.y) + p.y);
        }
    return origin;
}

// Works the frame off both sides and the caption off the height. An outer size of 1440 by 810 with
// a caption leaves 1432 by 779, and a window smaller than its own frame has an empty client area
// rather than a negative one.
void ClientSize(const Window& w, int& width, int& height)
{
    int frame = FrameOf(w.style);
    int64_t outerWidth = int64_t(w.rect.right) - w.rect.left;
    int64_t outerHeight = int64_t(w.rect.bottom) - w.rect.top;
    width = int(std::clamp<int64_t>(outerWidth - 2 * frame, 0, INT32_MAX));
    height = int(
        std::clamp<int64_t>(outerHeight - 2 * frame - (HasCaption(w.style) ? kCaption : 0), 0, INT32_MAX));
}

// where a real window's drawable area goes; takes the lock
RECT ClientRectOnScreen(uintptr_t id)
{
    // Must not be called with the lock held. A window that is gone gives an empty rectangle.
    std::lock_guard<std::mutex> hold(St().lock);
    Window* w = Find(id);
    if (!w) return RECT{0, 0, 0, 0};
    POINT origin = ClientOrigin(*w);
    int width = 0;
    int height = 0;
    ClientSize(*w, width, height);
    return RECT{origin.x, origin.y, Clamped(int64_t(origin.x) + width), Clamped(int64_t(origin.y) + height)};
}

void Wake(Queue& q)
{
    if (q.wakeFd >= 0)
    {
        // An eventfd takes exactly eight bytes and adds the value to its counter, so several wakes
        // before the next read merge into one.
        uint64_t one = 1;
        ssize_t written = write(q.wakeFd, &one, sizeof one);
        (void)written;
    }
}

DWORD Now()
{
    using namespace std::chrono;
    return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// caller holds the lock
bool Post(uintptr_t id, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Without a window the message goes to the calling thread's own queue; with one, to the queue
    // of the thread that created it.
    std::thread::id owner = std::this_thread::get_id();
    if (id)
    {
        Window* w = Find(id);
        if (!w) return false;
        owner = w->owner;
    }
    Queue& q = St().queues[owner];
    MSG m{Handle(id), message, wParam, lParam, Now(), {0, 0}};
    q.posted.push_back(m);
    Wake(q);
    return true;
}

// Delivers a message and returns the procedure's result; the lock must not be held. On the owner's
// thread this is a direct call. From elsewhere the call blocks until that thread pumps messages,
// however long that takes. A window that does not exist answers 0.
LRESULT SendLocal(uintptr_t id, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::unique_lock<std::mutex> hold(St().lock);
    Window* w = Find(id);
    if (!w) return 0;
    WNDPROC proc = w->proc;
    if (w->owner == std::this_thread::get_id())
    {
        // The procedure will often call back into functions that take the lock, so it has to be
        // free by now.
        hold.unlock();
        return proc ? proc(Handle(id), message, wParam, lParam) : 0;
    }
    // Lives on this stack frame while the queue holds a pointer to it, so returning before done is
    // set would leave the owner with a dangling pointer.
    SentItem item{Handle(id), message, wParam, lParam};
    Queue& q = St().queues[w->owner];
    q.sent.push_back(&item);
    Wake(q);
    St().sentDone.wait(hold, [&] { return item.done; });
    return item.result;
}

// handles the messages other threads sent to this thread's windows
void ServeSent()
{
    for (;;)
    {
        SentItem* item = nullptr;
        WNDPROC proc = nullptr;
        {
            // The procedure is looked up now and not when the message was sent: if the window was
            // destroyed in between, the sender still gets its answer, a 0, and does not wait for
            // ever.
            std::lock_guard<std::mutex> hold(St().lock);
            Queue& q = St().queues[std::this_thread::get_id()];
            if (q.sent.empty()) return;
            item = q.sent.front();
            q.sent.pop_front();
            if (Window* w = Find(Id(item->hwnd))) proc = w->proc;
        }
        LRESULT result = proc ? proc(item->hwnd, item->message, item->wParam, item->lParam) : 0;
        std::lock_guard<std::mutex> hold(St().lock);
        item->result = result;
        // The sender may return as soon as the lock is released after this, so the item must not
        // be touched any more.
        item->done = true;
        St().sentDone.notify_all();
    }
}

// The caller holds the lock. An id that is not in the table comes back unchanged.
uintptr_t TopLevelOf(uintptr_t id)
{
    for (Window* w = Find(id); w && w->parent; w = Find(w->parent))
        id = w->parent;
    return id;
}

// makes a window the foreground one and tells both windows; how is WA_ACTIVE or WA_CLICKACTIVE
void Activate(uintptr_t id, WORD how)
{
    uintptr_t old = 0;
    bool oldIconic = false;
    bool newIconic = false;
    {
        // Both the foreground and the focus are switched before either window hears of it, so
        // handlers that ask see the new state. Id 0 leaves no window in the foreground and tells
        // only the old one. If the window is in front already, nothing happens and the focus stays
        // where it was.
        std::lock_guard<std::mutex> hold(St().lock);
        if (id) id = TopLevelOf(id);
        old = St().foreground;
        if (old == id) return;
        St().foreground = id;
        St().focus = id;
        if (Window* w = Find(old))
            oldIconic = w->iconic;
        else
            old = 0;
        if (Window* w = Find(id)) newIconic = w->iconic;
    }
    // The old window is told first. The high word says whether the window is minimised, and the
    // last argument names the other window of the exchange.
    if (old) SendLocal(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, oldIconic ? 1 : 0), LPARAM(id));
    if (id) SendLocal(id, WM_ACTIVATE, MAKEWPARAM(how, newIconic ? 1 : 0), LPARAM(old));
}

// US keyboard layout of the translation
int CharOfKey(int vk, bool shift, bool control)
{
    // Virtual key codes of letters are their capitals. Control turns them into the codes 1 to 26,
    // so Control and C give 3; with any other key Control gives no character.
    if (vk >= 'A' && vk <= 'Z')
    {
        if (control) return vk - 'A' + 1;
        return shift ? vk : vk - 'A' + 'a';
    }
    if (control) return 0;
    // The string lists the shifted digits from 0 upwards: Shift and 4 pick index 4, the dollar
    // sign.
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : vk;
    switch (vk)
    {
    case VK_SPACE:
        return ' ';
    case VK_RETURN:
        return '\r';
    case VK_BACK:
        return 8;
    case VK_TAB:
        return 9;
    case VK_ESCAPE:
        return 27;
    case VK_OEM_1:
        return shift ? ':' : ';';
    case VK_OEM_PLUS:
        return shift ? '+' : '=';
    case VK_OEM_COMMA:
        return shift ? '<' : ',';
    case VK_OEM_MINUS:
        return shift ? '_' : '-';
    case VK_OEM_PERIOD:
        return shift ? '>' : '.';
    case VK_OEM_2:
        return shift ? '?' : '/';
    case VK_OEM_3:
        return shift ? '~' : '`';
    case VK_OEM_4:
        return shift ? '{' : '[';
    case VK_OEM_5:
        return shift ? '|' : '\\';
    case VK_OEM_6:
        return shift ? '}' : ']';
    case VK_OEM_7:
        return shift ? '"' : '\'';
    default:
        return 0;
    }
}

bool Matches(const MSG& m, HWND filter, UINT first, UINT last)
{
    if (filter && m.hwnd != filter) return false;
    // Two zeros mean no range at all rather than only message 0.
    if (first == 0 && last == 0) return true;
    return m.message >= first && m.message <= last;
}

// Both CreateWindowEx calls end up here. The window enters the table first, then its procedure
// gets WM_CREATE, and only an accepted window is given to SDL, announced to the link and shown.
HWND Create(DWORD exStyle, const std::string& className, const std::string& caption, DWORD style, int x,
            int y, int width, int height, HWND parent, LPVOID param, HINSTANCE instance)
{
    uintptr_t id = 0;
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> hold(St().lock);
        WindowClass* cls = FindClass(className);
        if (!cls)
        {
            std::fprintf(stderr, "Platform: window class '%s' is not registered\n", className.c_str());
            return nullptr;
        }
        Window* parentWindow = parent ? Find(Id(parent)) : nullptr;
        if (parent && !parentWindow)
        {
            std::fprintf(stderr, "Platform: parent of window '%s' does not exist here\n", caption.c_str());
            return nullptr;
        }
        // A child window has to have a parent.
        if ((style & WS_CHILD) && !parentWindow) return nullptr;
        bool overlapped = !(style & (WS_CHILD | WS_POPUP));
        // A window that is neither child nor popup gets a caption whether it was asked for or not,
        // which also changes its client area.
        if (overlapped) style |= WS_CAPTION | WS_CLIPSIBLINGS;
        // The default marker in x decides for y as well, and the one in width for height; whatever
        // was passed in the second value is dropped.
        if (x == CW_USEDEFAULT)
        {
            x = overlapped ? 26 : 0;
            y = overlapped ? 26 : 0;
        }
        if (width == CW_USEDEFAULT)
        {
            // Three quarters of the desktop: 1440 by 810 on one of 1920 by 1080.
            width = overlapped ? St().desktopWidth * 3 / 4 : 0;
            height = overlapped ? St().desktopHeight * 3 / 4 : 0;
        }
        id = St().nextId;
        St().nextId += 4;
        Window w{};
        w.id = id;
        w.className = cls->name;
        w.caption = caption;
        // Visibility is kept in its own field, so the stored style leaves the bit out. The local
        // style keeps it, for WM_CREATE and for the decision to show the window at the end.
        w.style = style & ~WS_VISIBLE;
        w.exStyle = exStyle;
        w.rect = SpanRect(x, y, width, height);
        w.parent = parentWindow ? parentWindow->id : 0;
        w.proc = cls->proc;
        w.owner = std::this_thread::get_id();
        St().windows[id] = w;
        proc = w.proc;
    }
    std::wstring wideClass = platform::WidenUtf8(className.c_str());
    std::wstring wideCaption = platform::WidenUtf8(caption.c_str());
    // The structure lists height before width and y before x. It and its two strings live only for
    // this call, so a window procedure has to copy what it wants to keep.
    CREATESTRUCTW cs{param,
                     instance,
                     nullptr,
                     parent,
                     height,
                     width,
                     y,
                     x,
                     LONG(style),
                     wideCaption.c_str(),
                     wideClass.c_str(),
                     exStyle};
    // An answer of -1 refuses the creation. The window is in the table by now, so it is taken down
    // the usual way and also receives WM_DESTROY.
    if (proc && proc(Handle(id), WM_CREATE, 0, LPARAM(&cs)) == -1)
    {
        DestroyWindow(Handle(id));
        return nullptr;
    }
    // The procedure may have destroyed its own window during WM_CREATE without returning -1.
    if (!IsWindow(Handle(id))) return nullptr;
    // Only top-level windows get a real window; children exist in this bookkeeping alone.
    if (!parent && !platform::IsHeadless())
        platform::detail::SdlCreateWindow(Handle(id), caption, style, ClientRectOnScreen(id));
    platform::detail::LinkAnnounce(Handle(id), className, caption, parent);
    if (style & WS_VISIBLE) ShowWindow(Handle(id), SW_SHOW);
    return Handle(id);
}

// the desktop is the whole screen for every measure; a window's rectangle is what `measure` makes of it
template <typename Measure> BOOL MeasureWindow(HWND hwnd, RECT* rect, Measure measure)
{
    if (!rect) return FALSE;
    // The lock is held while `measure` runs, so the callback may use Find and ClientOrigin but
    // nothing that takes the lock itself.
    std::lock_guard<std::mutex> hold(St().lock);
    if (Id(hwnd) == kDesktop)
    {
        *rect = RECT{0, 0, St().desktopWidth, St().desktopHeight};
        return TRUE;
    }
    Window* w = Find(Id(hwnd));
    if (!w) return FALSE;
    *rect = measure(*w);
    return TRUE;
}

} // namespace

namespace platform::detail
{

bool IsLocalWindow(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(St().lock);
    return Find(Id(hwnd)) != nullptr;
}

bool IsOwnedByThisThread(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(St().lock);
    Window* w = Find(Id(hwnd));
    return w && w->owner == std::this_thread::get_id();
}

LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendLocal(Id(hwnd), message, wParam, lParam);
}

std::vector<LocalWindow> ListLocalWindows()
{
    std::lock_guard<std::mutex> hold(St().lock);
    std::vector<LocalWindow> out;
    for (auto& [id, w] : St().windows)
        out.push_back(LocalWindow{Handle(id), Handle(w.parent), w.className, w.caption});
    return out;
}

} // namespace platform::detail

HMODULE GetModuleHandleA(LPCSTR name)
{
    return name ? nullptr : reinterpret_cast<HMODULE>(uintptr_t(0x400000));
}

HMODULE GetModuleHandleW(LPCWSTR name)
{
    return name ? nullptr : reinterpret_cast<HMODULE>(uintptr_t(0x400000));
}

ATOM RegisterClassW(const WNDCLASSW* wc)
{
    if (!wc || !wc->lpszClassName) return 0;
    // The menu name is dropped and the class name filled in below. The pointer into the local
    // string is enough, because RegisterClassA copies the name.
    WNDCLASSA narrow{wc->style, wc->lpfnWndProc, wc->cbClsExtra,    wc->cbWndExtra, wc->hInstance,
                     wc->hIcon, wc->hCursor,     wc->hbrBackground, nullptr,        nullptr};
    std::string name = platform::NarrowToUtf8(wc->lpszClassName);
    narrow.lpszClassName = name.c_str();
    return RegisterClassA(&narrow);
}

ATOM RegisterClassA(const WNDCLASSA* wc)
{
    // Only real names are accepted; an atom passed in place of the string is refused.
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) return 0;
    std::lock_guard<std::mutex> hold(St().lock);
    // Names are compared without case, so a second class that differs only in its capitals fails
    // as a duplicate.
    if (FindClass(wc->lpszClassName)) return 0;
    St().classes.push_back(
        WindowClass{wc->lpszClassName, Lower(wc->lpszClassName), wc->lpfnWndProc, wc->style, wc->hCursor});
    return ATOM(0xC000 + St().classes.size());
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    if (!className || IS_INTRESOURCE(className)) return FALSE;
    std::lock_guard<std::mutex> hold(St().lock);
    std::string key = Lower(className);
    // A class in use stays registered while a window of it exists, on whichever thread.
    for (auto& [id, w] : St().windows)
        if (Lower(w.className) == key) return FALSE;
    auto& classes = St().classes;
    auto it =
        std::find_if(classes.begin(), classes.end(), [&](const WindowClass& c) { return c.key == key; });
    if (it == classes.end()) return FALSE;
    classes.erase(it);
    return TRUE;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance)
{
    if (!className) return FALSE;
    return UnregisterClassA(platform::NarrowToUtf8(className).c_str(), instance);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU, HINSTANCE instance, LPVOID param)
{
    if (!className) return nullptr;
    // A null title is fine here: it converts to an empty string.
    return Create(exStyle, platform::NarrowToUtf8(className), platform::NarrowToUtf8(windowName), style, x, y,
                  width, height, parent, param, instance);
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU, HINSTANCE instance, LPVOID param)
{
    if (!className || IS_INTRESOURCE(className)) return nullptr;
    return Create(exStyle, className, windowName ? windowName : "", style, x, y, width, height, parent, param,
                  instance);
}

// Works only on the thread that created the window. The windows stay in the table until every
// WM_DESTROY has been handled, so the handlers can still query themselves and their parents; the
// entries go at the very end.
BOOL DestroyWindow(HWND hwnd)
{
    std::vector<uintptr_t> doomed;
    {
        std::lock_guard<std::mutex> hold(St().lock);
        Window* w = Find(Id(hwnd));
        if (!w || w->owner != std::this_thread::get_id()) return FALSE;
        // the window first, then its children depth first, as the messages reach them
        doomed.push_back(w->id);
        // The list grows while it is walked: each entry appends its direct children, so every
        // window comes after its parent and the loop ends once no new children turn up.
        for (size_t i = 0; i < doomed.size(); ++i)
            for (auto& [id, child] : St().windows)
                if (child.parent == doomed[i]) doomed.push_back(id);
    }
    // Sent without the lock. An entry that an earlier handler has already destroyed is skipped by
    // SendLocal, and erasing it again below does no harm.
    for (uintptr_t id : doomed)
        SendLocal(id, WM_DESTROY, 0, 0);
    for (uintptr_t id : doomed)
        platform::detail::LinkWithdraw(Handle(id));
    if (!platform::IsHeadless())
        for (uintptr_t id : doomed)
            platform::detail::SdlDestroyWindow(Handle(id));
    std::lock_guard<std::mutex> hold(St().lock);
    for (uintptr_t id : doomed)
    {
        St().windows.erase(id);
        // The foreground and the focus are cleared without choosing a successor, and no
        // WM_ACTIVATE is sent for it.
        if (St().foreground == id) St().foreground = 0;
        if (St().focus == id) St().focus = 0;
        if (St().mouseOver == id) St().mouseOver = 0;
        // Messages still queued for a dead window are dropped from the queues of all threads, so
        // none is delivered later.
        for (auto& [thread, q] : St().queues)
            std::erase_if(q.posted, [&](const MSG& m) { return Id(m.hwnd) == id; });
    }
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    if (Id(hwnd) == kDesktop) return TRUE;
    if (platform::detail::IsLocalWindow(hwnd)) return TRUE;
    // Handles of windows in other processes count as well, as long as the link reports them alive.
    return platform::detail::LinkIsForeign(hwnd) && platform::detail::LinkIsAlive(hwnd);
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM)
{
    switch (message)
    {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_QUERYOPEN:
    // TRUE lets a minimised window open again, which ShowWindow relies on for windows that do not
    // handle the question.
    case WM_NCCREATE:
        return TRUE;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are not part of the command and have to be masked
        // off before comparing.
        switch (wParam & 0xFFF0)
        {
        case SC_CLOSE:
            // Goes through the window's own procedure instead of destroying at once, so a program
            // that handles WM_CLOSE can ask or refuse.
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_SHOWMAXIMIZED);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        case SC_SCREENSAVE:
        case SC_MONITORPOWER:
        {
            // nobody refused: the screen saver would start or the monitor power down now
            std::lock_guard<std::mutex> hold(St().lock);
            ++St().screenSaverStarts;
            break;
        }
        default:
            break;
        }
        return 0;
    default:
        return 0;
    }
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Every look at the queue first pumps SDL, serves the link without waiting and answers messages
// sent by other threads. Those steps run before the lock is taken, since they can end up in window
// procedures.
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove)
{
    if (!platform::IsHeadless()) platform::detail::SdlPumpEvents();
    platform::detail::LinkServe(0, -1);
    ServeSent();
    std::lock_guard<std::mutex> hold(St().lock);
    Queue& q = St().queues[std::this_thread::get_id()];
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it)
    {
        if (!Matches(*it, hwnd, first, last)) continue;
        MSG m = *it;
        if (remove & PM_REMOVE)
        {
            q.posted.erase(it);
            // The key state changes only when a key message is really taken out; looking without
            // removing leaves it alone.
            if ((m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN ||
                 m.message == WM_SYSKEYUP) &&
                m.wParam < 256)
                St().keys[m.wParam] = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
        }
        if (msg) *msg = m;
        return TRUE;
    }
    // the quit request comes once nothing else waits
    bool quitFits = !hwnd && ((first == 0 && last == 0) || (first <= WM_QUIT && WM_QUIT <= last));
    if (q.quit && quitFits)
    {
        if (msg) *msg = MSG{nullptr, WM_QUIT, WPARAM(q.quitCode), 0, Now(), {0, 0}};
        // The flag is cleared with the removal, so one PostQuitMessage gives one WM_QUIT.
        if (remove & PM_REMOVE) q.quit = false;
        return TRUE;
    }
    return FALSE;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove)
{
    return PeekMessageW(msg, hwnd, first, last, remove);
}

// the calling thread's wake-up: written by every post, send and quit aimed at its queue
static int WakeFdOfThisThread()
{
    std::lock_guard<std::mutex> hold(St().lock);
    Queue& q = St().queues[std::this_thread::get_id()];
    // Made on the first wait. Non-blocking, so that draining it in WaitForInput returns at once
    // even when nothing was written.
    if (q.wakeFd < 0) q.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return q.wakeFd;
}

static bool QueueWaiting()
{
    std::lock_guard<std::mutex> hold(St().lock);
    Queue& q = St().queues[std::this_thread::get_id()];
    return !q.posted.empty() || !q.sent.empty() || q.quit;
}

// waits for something to arrive (or the time to run out); what arrives from other processes is served
static bool WaitForInput(int timeoutMs)
{
    // The descriptor must exist before the queue is checked. What was posted earlier is found by
    // the check, and what comes later writes to the descriptor and ends the wait; in the other
    // order a post in between would go unnoticed until the timeout.
    int wakeFd = WakeFdOfThisThread();
    if (QueueWaiting()) return true;
    bool arrived = platform::detail::LinkServe(timeoutMs, wakeFd);
    uint64_t count = 0;
    // Reading resets the counter, so the next wait does not end on an old wake. The queue is
    // checked again afterwards, and a post whose wake was swallowed here is still seen.
    ssize_t got = read(wakeFd, &count, sizeof count);
    (void)got;
    return arrived || QueueWaiting();
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last)
{
    MSG m{};
    // The limit of 100 milliseconds brings PeekMessageW round again even when nothing arrives,
    // which keeps SDL events being pumped.
    while (!PeekMessageW(&m, hwnd, first, last, PM_REMOVE))
        WaitForInput(100);
    if (msg) *msg = m;
    // WM_QUIT is still copied out before FALSE ends the caller's loop, so the exit code can be
    // read from its wParam.
    return m.message == WM_QUIT ? FALSE : TRUE;
}

// Waits until something is queued for the calling thread or the time is up, and takes nothing out
// of the queue. The wait is cut into slices of at most 100 milliseconds: 250 become about 100, 100
// and 50.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD timeout, DWORD)
{
    if (count != 0) return WAIT_FAILED; // only the message queue can be waited for here
    using namespace std::chrono;
    auto deadline = steady_clock::now() + milliseconds(timeout == INFINITE ? 0 : timeout);
    for (;;)
    {
        int slice = 100;
        if (timeout != INFINITE)
        {
            auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            // A timeout of 0 arrives here on the first pass and so only polls. The last check
            // catches a message that came in just as the time ran out.
            if (left <= 0) return QueueWaiting() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
            slice = int(std::min<long long>(left, 100));
        }
        if (WaitForInput(slice)) return WAIT_OBJECT_0;
    }
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last)
{
    return GetMessageW(msg, hwnd, first, last);
}

BOOL TranslateMessage(const MSG* msg)
{
    // Only WM_KEYDOWN is translated, so system keys and key releases yield no character.
    if (!msg || (msg->message != WM_KEYDOWN) || msg->wParam >= 256) return FALSE;
    std::lock_guard<std::mutex> hold(St().lock);
    // Uses the key state that PeekMessageW keeps, so the message has to have been removed from the
    // queue, not just looked at, for Shift and Control to count.
    int code = CharOfKey(int(msg->wParam), St().keys[VK_SHIFT], St().keys[VK_CONTROL]);
    if (!code) return FALSE;
    Window* w = Find(Id(msg->hwnd));
    if (!w) return FALSE;
    // the character is the next message the thread takes, before what was posted after the key
    Queue& q = St().queues[w->owner];
    q.posted.push_front(MSG{msg->hwnd, WM_CHAR, WPARAM(code), msg->lParam, msg->time, msg->pt});
    Wake(q);
    return TRUE;
}

// Calls the procedure on the calling thread and without the lock. Messages without a window,
// WM_QUIT among them, and those for a window that has since gone return 0.
LRESULT DispatchMessageW(const MSG* msg)
{
    if (!msg || !msg->hwnd) return 0;
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> hold(St().lock);
        Window* w = Find(Id(msg->hwnd));
        if (!w) return 0;
        proc = w->proc;
    }
    return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    return DispatchMessageW(msg);
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> hold(St().lock);
    return Post(Id(hwnd), message, wParam, lParam) ? TRUE : FALSE;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessageW(hwnd, message, wParam, lParam);
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (platform::detail::LinkIsForeign(hwnd))
    {
        if (message == WM_COPYDATA)
            return platform::detail::LinkSendCopyData(hwnd, wParam,
                                                      reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return 0; // only copied data can cross to another process
    }
    // The link calls above are made without the lock, and so is this one, since SendLocal takes it
    // itself.
    return SendLocal(Id(hwnd), message, wParam, lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(hwnd, message, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    std::lock_guard<std::mutex> hold(St().lock);
    Queue& q = St().queues[std::this_thread::get_id()];
    // A second call before the message is taken only replaces the exit code.
    q.quit = true;
    q.quitCode = exitCode;
    Wake(q);
}

// The window is looked up afresh in every locked block, because the messages sent in between can
// change or destroy it. The result says whether it was visible before the call.
BOOL ShowWindow(HWND hwnd, int command)
{
    if (platform::detail::LinkIsForeign(hwnd)) return platform::detail::LinkRequestShow(hwnd, command);
    bool wasVisible = false;
    bool wasIconic = false;
    bool child = false;
    bool wasForeground = false;
    {
        std::lock_guard<std::mutex> hold(St().lock);
        Window* w = Find(Id(hwnd));
        if (!w) return FALSE;
        wasVisible = w->visible;
        wasIconic = w->iconic;
        child = (w->style & WS_CHILD) != 0;
        wasForeground = St().foreground == w->id;
    }
    bool restore = command == SW_RESTORE || command == SW_SHOWNORMAL || command == SW_SHOWDEFAULT ||
                   command == SW_SHOWMAXIMIZED || command == SW_SHOWNOACTIVATE;
    if (restore && wasIconic)
    {
        bool asking = false;
        {
            std::lock_guard<std::mutex> hold(St().lock);
            Window* w = Find(Id(hwnd));
            asking = w && w->queryingOpen;
            if (w) w->queryingOpen = true;
        }
        // a window may refuse to be opened again
        LRESULT allowed = asking ? TRUE : SendLocal(Id(hwnd), WM_QUERYOPEN, 0, 0);
        // Back under the lock after the handler has run, which may have destroyed the window. Only
        // the call that set the mark clears it; a nested restore treats the answer as yes, opens
        // the window and leaves the mark to the outer call.
        std::lock_guard<std::mutex> hold(St().lock);
        Window* w = Find(Id(hwnd));
        if (!w) return FALSE;
        if (!asking) w->queryingOpen = false;
        if (!allowed) return wasVisible;
        w->iconic = false;
        w->visible = true;
    }
    bool activate = false;
    bool deactivate = false;
    {
        std::lock_guard<std::mutex> hold(St().lock);
        Window* w = Find(Id(hwnd));
        if (!w) return FALSE;
        switch (command)
        {
        case SW_HIDE:
            w->visible = false;
            // Hiding or minimising takes the foreground away only if this very window had it; a
            // child never does, since Activate stores top-level windows.
            deactivate = wasForeground;
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            w->visible = true;
            // Children cannot be minimised here; the command only makes them visible.
            w->iconic = !child;
            deactivate = wasForeground;
            break;
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            w->visible = true;
            break;
        case SW_SHOW:
            w->visible = true;
            // A plain show does not restore: a minimised window is marked visible but stays
            // minimised and is not activated.
            activate = !child && !w->iconic;
            break;
        default: // the restoring commands
            w->visible = true;
            activate = !child && !w->iconic;
            break;
        }
    }
    if (!platform::IsHeadless()) platform::detail::SdlShowWindow(hwnd, command);
    // The activation messages go out last, when the table already holds the new state and the lock
    // is free.
    if (deactivate) Activate(0, WA_INACTIVE);
    if (activate) Activate(Id(hwnd), WA_ACTIVE);
    return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd)
{
    return platform::detail::IsLocalWindow(hwnd) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(St().lock);
    Window* w = Find(Id(hwnd));
    return w && w->iconic ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(St().lock);
    // Visible means that the window and all its parents are. If a parent is missing from the table
    // the chain breaks off and the answer is FALSE.
    for (Window* w = Find(Id(hwnd)); w; w = Find(w->parent))
    {
        if (!w->visible) return FALSE;
        if (!w->parent) return TRUE;
    }
    return FALSE;
}

HWND GetForegroundWindow()
{
    std::lock_guard<std::mutex> hold(St().lock);
    return Handle(St().foreground);
}

BOOL SetForegroundWindow(HWND hwnd)
{
    if (platform::detail::LinkIsForeign(hwnd)) return platform::detail::LinkRequestForeground(hwnd);
    if (!platform::detail::IsLocalWindow(hwnd)) return FALSE;
    if (!platform::IsHeadless()) platform::detail::SdlRaiseWindow(hwnd);
    Activate(Id(hwnd), WA_ACTIVE);
    return TRUE;
}

// Only the record changes; no focus message is sent. Null clears the focus, and an unknown window
// leaves it as it was.
HWND SetFocus(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(St().lock);
    uintptr_t old = St().focus;
    if (hwnd && !Find(Id(hwnd))) return nullptr;
    St().focus = Id(hwnd);
    return Handle(old);
}

HWND GetFocus()
{
    std::lock_guard<std::mutex> hold(St().lock);
    return Handle(St().focus);
}

HWND GetDesktopWindow()
{
    return Handle(kDesktop);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL)
{
    bool sdl = !platform::IsHeadless();
    {
        std::lock_guard<std::mutex> hold(St().lock);
        Window* w = Find(Id(hwnd));
        if (!w) return FALSE;
        w->rect = SpanRect(x, y, width, height);
    }
    // SDL is given the client area in screen coordinates, not the outer rectangle.
    // ClientRectOnScreen takes the lock, so the block above has to end first.
    if (sdl) platform::detail::SdlMoveWindow(hwnd, ClientRectOnScreen(Id(hwnd)));
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    return MeasureWindow(hwnd, rect,
                         [](const Window& w)
                         {
                             RECT onScreen = w.rect;
                             // Ids start far above 0, so a top-level window, whose parent is 0,
                             // finds none and keeps its rectangle. A child at (10, 20) in a parent
                             // whose client area starts at (30, 53) is reported at (40, 73).
                             if (Window* parent = Find(w.parent))
                             {
                                 POINT origin = ClientOrigin(*parent);
                                 onScreen.left = Clamped(int64_t(onScreen.left) + origin.x);
                                 onScreen.right = Clamped(int64_t(onScreen.right) + origin.x);
                                 onScreen.top = Clamped(int64_t(onScreen.top) + origin.y);
                                 onScreen.bottom = Clamped(int64_t(onScreen.bottom) + origin.y);
                             }
                             return onScreen;
                         });
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    return MeasureWindow(hwnd, rect,
                         [](const Window& w)
                         {
                             int width = 0;
                             int height = 0;
                             ClientSize(w, width, height);
                             return RECT{0, 0, width, height};
                         });
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track)
{
    // The size field has to match the structure exactly, so it must be filled in even for a query.
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) return FALSE;
    std::lock_guard<std::mutex> hold(St().lock);
    Window* w = Find(Id(track->hwndTrack));
    if (!w) return FALSE;
    if (track->dwFlags & TME_QUERY)
    {
        track->dwFlags = w->trackingLeave ? TME_LEAVE : 0;
        return TRUE;
    }
    if (!(track->dwFlags & TME_LEAVE)) return TRUE;
    if (track->dwFlags & TME_CANCEL)
    {
        w->trackingLeave = false;
        return TRUE;
    }
    // asked while the pointer is elsewhere: the leave comes at once
    if (St().mouseOver != w->id)
    {
        w->trackingLeave = false;
        Post(w->id, WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    w->trackingLeave = true;
    return TRUE;
}

int ShowCursor(BOOL show)
{
    // A counter rather than a switch: it starts at 0 and the cursor shows while it is not
    // negative, so two hides need two shows.
    int count = show ? ++gCursorCount : --gCursorCount;
    if (!platform::IsHeadless()) platform::detail::SdlShowCursor(count >= 0);
    return count;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    std::lock_guard<std::mutex> hold(St().lock);
    HCURSOR old = St().cursor;
    St().cursor = cursor;
    return old;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name)
{
    if (!IS_INTRESOURCE(name)) return nullptr; // the program carries no cursor resources of its own
    // The handles are made up from the resource number. A number has at most 16 bits, so cursors,
    // icons and stock objects each stay in a range of their own and cannot be mistaken for one
    // another or for a window.
    return reinterpret_cast<HCURSOR>(uintptr_t(0x20000) + uintptr_t(name));
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    return IS_INTRESOURCE(name) ? LoadCursorA(instance, reinterpret_cast<LPCSTR>(name)) : nullptr;
}

HICON LoadIconA(HINSTANCE, LPCSTR name)
{
    if (!IS_INTRESOURCE(name)) return nullptr;
    return reinterpret_cast<HICON>(uintptr_t(0x30000) + uintptr_t(name));
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name)
{
    return IS_INTRESOURCE(name) ? LoadIconA(instance, reinterpret_cast<LPCSTR>(name)) : nullptr;
}

HGDIOBJ GetStockObject(int object)
{
    if (object < 0 || object > 19) return nullptr;
    return reinterpret_cast<HGDIOBJ>(uintptr_t(0x40000) + uintptr_t(object));
}

int GetSystemMetrics(int index)
{
    std::lock_guard<std::mutex> hold(St().lock);
    switch (index)
    {
    case SM_CXSCREEN:
        return St().desktopWidth;
    case SM_CYSCREEN:
        return St().desktopHeight;
    case SM_CXFULLSCREEN:
        return St().desktopWidth;
    case SM_CYFULLSCREEN:
        // The work area less one caption: 1080 - 40 - 23 = 1017.
        return std::max(0, St().desktopHeight - kTaskBar - kCaption);
    case SM_CYCAPTION:
        return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME:
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME:
        return kFrame;
    default:
        return 0;
    }
}

// The code page is ignored and the text is read as UTF-8. An output length of 0 asks for the size;
// a buffer that is too small gives 0 with nothing written.
int MultiByteToWideChar(UINT, DWORD, LPCSTR text, int length, LPWSTR out, int outLength)
{
    if (!text || outLength < 0) return 0;
    std::string source = length < 0 ? std::string(text) : std::string(text, size_t(length));
    std::wstring wide = platform::WidenUtf8(source.c_str());
    // a counted text gets no terminator, as the caller asked
    size_t needed = length < 0 ? wide.size() + 1 : wide.size();
    if (outLength == 0) return int(needed);
    if (!out || size_t(outLength) < needed) return 0;
    std::copy(wide.begin(), wide.end(), out);
    if (length < 0) out[wide.size()] = 0;
    return int(needed);
}

int WideCharToMultiByte(UINT, DWORD, LPCWSTR text, int length, LPSTR out, int outLength, LPCSTR,
                        BOOL* usedDefault)
{
    if (usedDefault) *usedDefault = FALSE;
    if (!text || outLength < 0) return 0;
    std::wstring source = length < 0 ? std::wstring(text) : std::wstring(text, size_t(length));
    std::string narrow = platform::NarrowToUtf8(source.c_str());
    // Counts bytes, and the terminator only when the source was zero-terminated: "abc" needs 4
    // with a length of -1 and 3 with a length of 3.
    size_t needed = length < 0 ? narrow.size() + 1 : narrow.size();
    if (outLength == 0) return int(needed);
    if (!out || size_t(outLength) < needed) return 0;
    std::copy(narrow.begin(), narrow.end(), out);
    if (length < 0) out[narrow.size()] = 0;
    return int(needed);
}

namespace platform
{

// Also called while the backend is being chosen, so it must not ask which backend is in use.
void SetDesktopSize(int width, int height)
{
    std::lock_guard<std::mutex> hold(St().lock);
    St().desktopWidth = std::max(0, width);
    St().desktopHeight = std::max(0, height);
}

static WPARAM MouseKeys()
{
    // The caller holds the lock. The flags describe input as posted, not as the program has read
    // it so far.
    State& s = St();
    WPARAM keys = 0;
    if (s.buttons[0]) keys |= MK_LBUTTON;
    if (s.buttons[1]) keys |= MK_MBUTTON;
    if (s.buttons[2]) keys |= MK_RBUTTON;
    if (s.asyncKeys[VK_SHIFT]) keys |= MK_SHIFT;
    if (s.asyncKeys[VK_CONTROL]) keys |= MK_CONTROL;
    return keys;
}

// caller holds the lock
static void LeaveLocked(uintptr_t id)
{
    // Clears the record even when nobody asked for the leave message; the message itself goes out
    // once per request.
    if (St().mouseOver == id) St().mouseOver = 0;
    Window* w = Find(id);
    if (w && w->trackingLeave)
    {
        w->trackingLeave = false;
        Post(id, WM_MOUSELEAVE, 0, 0);
    }
}

void PostMouseMove(HWND hwnd, int x, int y)
{
    std::lock_guard<std::mutex> hold(St().lock);
    Window* w = Find(Id(hwnd));
    if (!w) return;
    int width = 0;
    int height = 0;
    ClientSize(*w, width, height);
    // A position outside the client area is a leave, not a move, and the last position inside is
    // kept.
    if (x < 0 || y < 0 || x >= width || y >= height)
    {
        LeaveLocked(w->id);
        return;
    }
    // Moving straight from one window to another has to end the first one's hover before the
    // second becomes the current one.
    if (St().mouseOver && St().mouseOver != w->id) LeaveLocked(St().mouseOver);
    St().mouseOver = w->id;
    St().mouse = POINT{x, y};
    Post(w->id, WM_MOUSEMOVE, MouseKeys(), MAKELPARAM(x, y));
}

void PostMouseButton(HWND hwnd, int button, bool down)
{
    static const UINT kDown[3] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
    static const UINT kUp[3] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
    if (button < 0 || button > 2) return;
    std::lock_guard<std::mutex> hold(St().lock);
    if (!Find(Id(hwnd))) return;
    // Stored before the flags are built, so a press carries its own button's flag and a release
    // does not. The position is that of the last move.
    St().buttons[button] = down;
    Post(Id(hwnd), down ? kDown[button] : kUp[button], MouseKeys(), MAKELPARAM(St().mouse.x, St().mouse.y));
}

void PostMouseWheel(HWND hwnd, int delta)
{
    std::lock_guard<std::mutex> hold(St().lock);
    Window* w = Find(Id(hwnd));
    if (!w) return;
    // the wheel reports the pointer in screen coordinates
    POINT origin = ClientOrigin(*w);
    // The signed delta is stored in the high word as 16 bits: -120 becomes 0xFF88, and the
    // receiver has to read it back as signed.
    Post(w->id, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeys(), WORD(short(delta))),
         MAKELPARAM(origin.x + St().mouse.x, origin.y + St().mouse.y));
}

void PostMouseLeave(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(St().lock);
    LeaveLocked(Id(hwnd));
}

void PostKey(HWND hwnd, int virtualKey, bool down)
{
    if (virtualKey <= 0 || virtualKey >= 256) return;
    std::lock_guard<std::mutex> hold(St().lock);
    if (!Find(Id(hwnd))) return;
    // A press of a key that is already down is an automatic repeat.
    bool repeat = down && St().asyncKeys[virtualKey];
    St().asyncKeys[virtualKey] = down;
    LPARAM lParam = 1;
    if (repeat) lParam |= LPARAM(1) << 30;
    // Bit 30 says that the key was down before and bit 31 that it is going up, on top of a repeat
    // count of 1. A repeat carries 0x40000001, a release 0xC0000001.
    if (!down) lParam |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    Post(Id(hwnd), down ? WM_KEYDOWN : WM_KEYUP, WPARAM(virtualKey), LPARAM(DWORD(lParam)));
}

void PostChar(HWND hwnd, int code)
{
    std::lock_guard<std::mutex> hold(St().lock);
    Post(Id(hwnd), WM_CHAR, WPARAM(code), 1);
}

void PostClose(HWND hwnd)
{
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

void PostMinimize(HWND hwnd)
{
    PostMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void PostRestore(HWND hwnd)
{
    PostMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
}

void UserActivate(HWND hwnd, bool active)
{
    if (active)
    {
        if (platform::detail::IsLocalWindow(hwnd)) Activate(Id(hwnd), WA_CLICKACTIVE);
        return;
    }
    bool current = false;
    {
        std::lock_guard<std::mutex> hold(St().lock);
        // The last condition matters when nothing is in the foreground: a null window would
        // otherwise match the 0 stored there.
        current = St().foreground == TopLevelOf(Id(hwnd)) && St().foreground;
    }
    if (current) Activate(0, WA_INACTIVE);
}

WindowState GetWindowState(HWND hwnd)
{
    WindowState state{};
    RECT rect{};
    // Takes the lock itself, so it comes before the one below, and the window is looked up again
    // because it may have gone in between. The desktop passes this call but has no entry, so it is
    // reported as not existing.
    if (!GetWindowRect(hwnd, &rect)) return state;
    std::lock_guard<std::mutex> hold(St().lock);
    Window* w = Find(Id(hwnd));
    if (!w) return state;
    state.exists = true;
    state.visible = w->visible;
    state.iconic = w->iconic;
    state.foreground = St().foreground == w->id;
    state.focused = St().focus == w->id;
    state.className = w->className;
    state.caption = w->caption;
    state.style = w->style;
    state.parent = Handle(w->parent);
    state.rect = rect;
    ClientSize(*w, state.clientWidth, state.clientHeight);
    return state;
}

int GetCursorDisplayCount()
{
    return gCursorCount;
}

int GetScreenSaverStarts()
{
    std::lock_guard<std::mutex> hold(St().lock);
    return St().screenSaverStarts;
}

} // namespace platform
