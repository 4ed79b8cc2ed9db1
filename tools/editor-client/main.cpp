// Plays the outside level editor's side of the window link: announces the editor's main window and its
// render panel, prints every record the game sends, and sends the game command lines to execute.
// It shows nothing and edits nothing; it only speaks the link.
//
// usage: editor-client [--wait-start] [--acknowledge] [--timeout SECONDS] [FILE | -]
//   Command lines come from FILE, or standard input when FILE is "-" or missing; each non-empty line is
//   sent to the game's main window (class "OstraEngine") as one NUL-terminated WM_COPYDATA record, once
//   that window exists (with --wait-start: once the game's "start" record has arrived).
//   Standard output: "ready" once the windows are announced, then one line per record received: its kind
//   text and, when it has a payload, a tab and the payload with \\, \r, \n, \t and other control bytes
//   escaped. With --acknowledge, also "sent", a tab and the escaped command line once the game has answered
//   its record, so a caller knows the line was handled (run or dropped). The program ends when its input is
//   done, every line is sent, and the game's window has come and gone; or after SECONDS (exit code 1).
#include "platform/link.h"
#include "platform/win.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace
{

constexpr const char* kEditorCaption = "OstraEditor - Morvane";
constexpr UINT kLineRead = WM_APP + 1; // lParam: an owned std::string
constexpr UINT kInputDone = WM_APP + 2;
constexpr size_t kHeaderSize = 64;

std::deque<std::string> gPending;
bool gInputDone = false;
bool gStarted = false;
bool gAcknowledge = false;

std::string Escape(const unsigned char* bytes, size_t size)
{
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i)
    {
        unsigned char c = bytes[i];
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F)
            {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            }
            else
                out += char(c);
        }
    }
    return out;
}

void PrintRecord(const COPYDATASTRUCT* data)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data->lpData);
    if (!bytes || data->cbData < kHeaderSize)
    {
        std::fprintf(stderr, "editor-client: record of %u bytes has no header\n", unsigned(data->cbData));
        return;
    }
    size_t kindLength = strnlen(reinterpret_cast<const char*>(bytes), kHeaderSize);
    std::string kind = Escape(bytes, kindLength);
    std::string line = kind;
    if (data->cbData > kHeaderSize)
    {
        line += '\t';
        line += Escape(bytes + kHeaderSize, data->cbData - kHeaderSize);
    }
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
    if (kind == "start") gStarted = true;
}

LRESULT CALLBACK EditorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_COPYDATA:
        PrintRecord(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return TRUE;
    case kLineRead:
    {
        std::string* line = reinterpret_cast<std::string*>(lParam);
        if (!line->empty()) gPending.push_back(*line);
        delete line;
        return 0;
    }
    case kInputDone:
        gInputDone = true;
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void ReadLines(std::istream* in, HWND window)
{
    std::string line;
    while (std::getline(*in, line))
    {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        PostMessageA(window, kLineRead, 0, LPARAM(new std::string(line)));
    }
    PostMessageA(window, kInputDone, 0, 0);
}

bool SendCommand(HWND game, HWND from, const std::string& line)
{
    COPYDATASTRUCT data{0, DWORD(line.size() + 1), const_cast<char*>(line.c_str())};
    SendMessageA(game, WM_COPYDATA, WPARAM(from), LPARAM(&data));
    if (gAcknowledge)
    {
        std::fprintf(stdout, "sent\t%s\n",
                     Escape(reinterpret_cast<const unsigned char*>(line.data()), line.size()).c_str());
        std::fflush(stdout);
    }
    return IsWindow(game);
}

// ends at once: the reader may still be blocked on its input
[[noreturn]] void Finish(HWND editor, int code)
{
    if (editor) DestroyWindow(editor);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: editor-client [--wait-start] [--acknowledge] [--timeout SECONDS] [FILE | -]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool waitStart = false;
    double timeout = 0;
    std::string source = "-";
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        if (arg == "--wait-start")
            waitStart = true;
        else if (arg == "--acknowledge")
            gAcknowledge = true;
        else if (arg == "--timeout" && i + 1 < argc)
            timeout = std::atof(argv[++i]);
        else if (arg.size() > 1 && arg[0] == '-' && arg != "-")
            return Usage();
        else
            source = arg;
    }

    std::ifstream file;
    std::istream* in = &std::cin;
    if (source != "-")
    {
        file.open(source, std::ios::binary);
        if (!file)
        {
            std::fprintf(stderr, "editor-client: cannot open '%s'\n", source.c_str());
            return 2;
        }
        in = &file;
    }

    WNDCLASSA wc{};
    wc.lpfnWndProc = EditorProc;
    wc.lpszClassName = "OstraEditor";
    WNDCLASSA panelClass{};
    panelClass.lpfnWndProc = DefWindowProcA;
    panelClass.lpszClassName = "OstraEditorPanel";
    if (!RegisterClassA(&wc) || !RegisterClassA(&panelClass)) return 2;
    HWND editor =
        CreateWindowExA(0, "OstraEditor", kEditorCaption, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    HWND panel = editor ? CreateWindowExA(0, "OstraEditorPanel", "Engine", WS_CHILD | WS_VISIBLE, 0, 0, 800,
                                          600, editor, nullptr, nullptr, nullptr)
                        : nullptr;
    if (!editor || !panel)
    {
        std::fprintf(stderr, "editor-client: cannot create the editor's windows\n");
        return 2;
    }
    ShowWindow(editor, SW_SHOW);
    if (platform::GetLinkFolder().empty())
    {
        std::fprintf(stderr, "editor-client: no folder to announce the windows in\n");
        return 2;
    }
    std::fprintf(stdout, "ready\n");
    std::fflush(stdout);

    // the reader only posts what it reads; everything else happens on this thread, between messages
    std::thread reader(ReadLines, in, editor);
    reader.detach();

    auto begin = std::chrono::steady_clock::now();
    bool gameSeen = false;
    for (;;)
    {
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_QUIT) Finish(editor, int(msg.wParam));
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        HWND game = FindWindowA("OstraEngine", nullptr);
        gameSeen = gameSeen || game;
        if (game && (!waitStart || gStarted))
            while (!gPending.empty())
            {
                std::string line = gPending.front();
                gPending.pop_front();
                if (!SendCommand(game, editor, line)) break;
            }
        if (gInputDone && gPending.empty() && gameSeen && !game) Finish(editor, 0);
        if (timeout > 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() >= timeout)
        {
            std::fprintf(stderr, "editor-client: timed out\n");
            Finish(editor, 1);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}
