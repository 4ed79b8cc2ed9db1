// Headless bookkeeping of the windowing contract: message boxes, backend choice, console echo.
#include "platform/win.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{

std::mutex gBoxLock;
std::vector<platform::MessageBoxRecord> gBoxes;

// the SDL backend is not part of this build yet: asking for it gives the headless one
constexpr bool kSdlBuilt = false;

struct BackendChoice
{
    platform::Backend backend;
    bool echo;
};

BackendChoice& Choice()
{
    static BackendChoice choice = [] {
        platform::Backend wanted = platform::Backend::Headless;
        const char* asked = std::getenv("OSTRA_PLATFORM");
        if (asked && std::strcmp(asked, "headless") == 0)
            wanted = platform::Backend::Headless;
        else if (asked && std::strcmp(asked, "sdl") == 0)
            wanted = platform::Backend::Sdl;
        else
        {
            if (asked && *asked)
                std::fprintf(stderr, "Platform: unknown backend '%s', choosing by display\n", asked);
            const char* x = std::getenv("DISPLAY");
            const char* wayland = std::getenv("WAYLAND_DISPLAY");
            if ((x && *x) || (wayland && *wayland))
                wanted = platform::Backend::Sdl;
        }
        if (wanted == platform::Backend::Sdl && !kSdlBuilt)
            wanted = platform::Backend::Headless;
        return BackendChoice{wanted, wanted == platform::Backend::Headless};
    }();
    return choice;
}

int DefaultAnswer(UINT type)
{
    switch (type & 0xF)
    {
    case MB_OKCANCEL: return IDOK;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
    }
}

int ShowBox(std::string caption, std::string text, UINT type)
{
    // a box has no one to answer it without a display: it is reported and answered with its default button
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    std::lock_guard<std::mutex> hold(gBoxLock);
    gBoxes.push_back(platform::MessageBoxRecord{std::move(caption), std::move(text), type});
    return DefaultAnswer(type);
}

void AppendUtf8(std::string& out, uint32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80)
        out += char(c);
    else if (c < 0x800)
    {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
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
    if (!IsConsoleEchoed() || !line)
        return;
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

std::wstring WidenUtf8(const char* text)
{
    std::wstring out;
    if (!text)
        return out;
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
            out += wchar_t(0xFFFD);
            ++p;
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i, ++p)
        {
            if ((*p & 0xC0) != 0x80)
            {
                ok = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        // overlong forms and surrogates are not characters
        static const uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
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
    if (!text)
        return out;
    for (; *text; ++text)
        AppendUtf8(out, uint32_t(*text));
    return out;
}

} // namespace platform
