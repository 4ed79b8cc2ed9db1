// The log line format, the 1024-line ring, the editor hook, the headless echo and the input line.
#include "scriptTree.h"

// The origin is name[TYPE] followed by a colon, with an absent type left out along with its
// brackets; no origin at all means no colon after it. Levels 2 and 3 add Warning, 4 adds Error,
// and the other levels in the table add nothing.
TEST(ConsoleFormat, EachLevelAndOrigin)
{
    struct Case
    {
        const char* message;
        int level;
        const char* name;
        const char* type;
        const char* line;
    } cases[] = {
        {"Initialized.", 0, "FileSystem", "FILESYSTEM", "FileSystem[FILESYSTEM]: Initialized."},
        {"text", 1, "FileSystem", "FILESYSTEM", "FileSystem[FILESYSTEM]: text"},
        {"text", 2, "FileSystem", "FILESYSTEM", "FileSystem[FILESYSTEM]: Warning: text"},
        {"text", 3, "FileSystem", "FILESYSTEM", "FileSystem[FILESYSTEM]: Warning: text"},
        {"text", 4, "FileSystem", "FILESYSTEM", "FileSystem[FILESYSTEM]: Error: text"},
        {"text", 5, "FileSystem", "FILESYSTEM", "FileSystem[FILESYSTEM]: text"},
        {"text", -1, "", "", "text"},
        {"text", 4, "", "", "Error: text"},
        {"text", 2, "", "", "Warning: text"},
        {"starting", 0, "Ostra", "", "Ostra: starting"},
        {"text", 0, "", "TYPE", "[TYPE]: text"},
        {"", 0, "", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(cConsole::FormatLine(c.message, c.level, c.name, c.type).CStr(), c.line) << c.line;
}

class ConsoleRing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetConsoleEchoed(false);
        console.Init();
        // Set after Init, so that the first line logged finds the ring ready.
        SetLogSink(&console);
    }
    // The sink is a bare pointer to the console member, which dies with the fixture after
    // TearDown; left in place it would dangle for the next Log.
    void TearDown() override { SetLogSink(nullptr); }
    // Counts back from the newest line, which is 1. Index 0 goes once round the ring and meets the
    // oldest.
    std::string Message(int n)
    {
        cConsole::cEntry entry;
        EXPECT_TRUE(console.GetEntry(n, entry));
        return entry.message.CStr();
    }
    cConsole console;
};

TEST_F(ConsoleRing, KeepsTheLast1024Lines)
{
    EXPECT_EQ(console.GetSize(), 1024);
    for (int i = 1; i <= 1025; i++)
        Log(cString::FromInt(i, 0), 0);
    EXPECT_EQ(Message(1), "1025");
    EXPECT_EQ(Message(1024), "2"); // the first line is gone
    EXPECT_EQ(Message(0), "2");
    cConsole::cEntry entry;
    Log(cString("named"), 3, cString("Screen"), cString("SCREEN"));
    ASSERT_TRUE(console.GetEntry(1, entry));
    EXPECT_STREQ(entry.message.CStr(), "named"); // kept without the prefix
    EXPECT_STREQ(entry.name.CStr(), "Screen");
    EXPECT_STREQ(entry.type.CStr(), "SCREEN");
    EXPECT_EQ(entry.level, 3);
}

TEST_F(ConsoleRing, ResizeKeepsTheNewestInAgeOrder)
{
    // 1030 lines in 1024 slots have wrapped the ring, so Resize must copy by age, not by slot. It
    // keeps 1028 to 1030; "next" then overwrites 1028, and 1029 becomes the oldest, at 3.
    for (int i = 1; i <= 1030; i++)
        Log(cString::FromInt(i, 0), 0);
    console.Resize(3);
    EXPECT_EQ(Message(0), "1028"); // oldest at index 0, and head is 0
    EXPECT_EQ(Message(1), "1030");
    Log("next", 0);
    EXPECT_EQ(Message(1), "next");
    EXPECT_EQ(Message(3), "1029");
    console.Resize(5); // two empty lines in front of the three kept
    EXPECT_EQ(Message(0), "");
    EXPECT_EQ(Message(1), "next");
    EXPECT_EQ(Message(3), "1029");
    EXPECT_EQ(Message(4), "");
    console.Shutdown();
    cConsole::cEntry entry;
    EXPECT_FALSE(console.GetEntry(1, entry));
    Log("after shutdown", 0); // still logs, with nothing kept
}

TEST(ConsoleSink, LinesBeforeTheConsoleExistAreLost)
{
    platform::SetConsoleEchoed(false);
    SetLogSink(nullptr);
    Log("lost", 0);
    cConsole console;
    console.Init();
    SetLogSink(&console);
    Log("kept", 0);
    cConsole::cEntry entry;
    ASSERT_TRUE(console.GetEntry(1, entry));
    EXPECT_STREQ(entry.message.CStr(), "kept");
    // Init leaves the ring full of empty entries, so the lookup succeeds and shows an empty
    // message where "lost" would otherwise stand.
    ASSERT_TRUE(console.GetEntry(2, entry));
    EXPECT_STREQ(entry.message.CStr(), "");
    SetLogSink(nullptr);
}

TEST(ConsoleSink, HeadlessEchoWritesEveryLineToStandardError)
{
    ASSERT_TRUE(platform::IsHeadless());
    platform::SetConsoleEchoed(true);
    ::testing::internal::CaptureStderr();
    {
        cConsole console;
        console.Init();
        SetLogSink(&console);
        Log(cString("echoed"), 2, cString("Screen"), cString("SCREEN"));
        // Taken off before the closing brace destroys the console it points to.
        SetLogSink(nullptr);
    }
    std::string text = ::testing::internal::GetCapturedStderr();
    platform::SetConsoleEchoed(false);
    // The echo carries the full format, prefix included, unlike the entry in the ring.
    EXPECT_NE(text.find("Screen[SCREEN]: Warning: echoed\n"), std::string::npos) << text;
}

TEST_F(ScriptTree, InputLineRunsInTheCurrentModule)
{
    Run("root");
    console.OnChar('x'); // closed: nothing is taken
    EXPECT_STREQ(console.GetInputLine().CStr(), "");
    console.SetOpen(true);
    console.OnChar(8); // backspace on an empty line
    for (const char* p = "enter Renderq"; *p; p++)
        console.OnChar(*p);
    console.OnChar(8);
    console.OnChar('e');
    console.OnChar('r');
    EXPECT_STREQ(console.GetInputLine().CStr(), "enter Renderer");
    // Lines returns what came since its last call; this one throws away earlier output, so the
    // next comparison sees just what the Enter key causes.
    Lines();
    // 13 runs the line. It is logged behind the prompt of the module in force at that moment, so
    // Game appears although the command then enters Renderer.
    console.OnChar(13);
    EXPECT_EQ(Lines(), (Texts{"*Game>enter Renderer", " "}));
    EXPECT_EQ(interpreter->GetCurrentModule(), renderer);
    EXPECT_STREQ(console.GetInputLine().CStr(), "");
    console.OnChar(13);
    EXPECT_EQ(Lines(), (Texts{"*Renderer>", " "}));
    console.OnChar('a');
    // 27 empties the line but leaves the console open.
    console.OnChar(27);
    EXPECT_STREQ(console.GetInputLine().CStr(), "");
    EXPECT_TRUE(console.IsOpen());
    console.Close();
    EXPECT_FALSE(console.IsOpen());
}

namespace
{
int busyPolls = 0;
bool BusyOnce()
{
    // Busy on the first poll, free from the second on.
    return ++busyPolls <= 1;
}
} // namespace

TEST_F(ScriptTree, InputWaitsWhileTheJobQueueIsBusy)
{
    console.SetBusyQuery(BusyOnce);
    console.SetOpen(true);
    console.OnChar('r');
    console.OnChar('o');
    console.OnChar('o');
    console.OnChar('t');
    console.OnChar(13);
    // Two polls: one answered busy and one free. The line waits inside the call and is not
    // dropped.
    EXPECT_EQ(busyPolls, 2);
    EXPECT_EQ(interpreter->GetCurrentModule(), root);
    console.SetBusyQuery(nullptr);
}
