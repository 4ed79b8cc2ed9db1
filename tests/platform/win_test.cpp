// The headless windowing contract: message boxes, backend choice, and later windows and the message queue.
#include <gtest/gtest.h>

#include "platform/win.h"

TEST(MessageBox, RecordsAndNeverBlocks)
{
    platform::ClearMessageBoxes();
    EXPECT_EQ(MessageBoxA(nullptr, "Cannot create window.", "Fatal Error!", MB_OK), IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, L"Gr\u00fc\u00dfe", L"Fatal Error!", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "Again?", "Question", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_RETRYCANCEL), IDRETRY);
    auto boxes = platform::GetMessageBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].caption, "Fatal Error!");
    EXPECT_EQ(boxes[0].text, "Cannot create window.");
    EXPECT_EQ(boxes[1].text, "Gr\xc3\xbc\xc3\x9f" "e");
    EXPECT_EQ(boxes[1].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(boxes[3].text, "");
    platform::ClearMessageBoxes();
    EXPECT_TRUE(platform::GetMessageBoxes().empty());
}

TEST(Backend, HeadlessUnderTestsEchoesConsole)
{
    // the test runner sets OSTRA_PLATFORM=headless
    EXPECT_TRUE(platform::IsHeadless());
    EXPECT_STREQ(platform::GetBackendName(), "headless");
    EXPECT_TRUE(platform::IsConsoleEchoed());
    platform::SetConsoleEchoed(false);
    EXPECT_FALSE(platform::IsConsoleEchoed());
    platform::SetConsoleEchoed(true);
}

TEST(Utf8, RoundTripsAndReplacesBadBytes)
{
    const char* good = "Engine \xe2\x82\xac \xf0\x9f\x90\x9d";
    EXPECT_EQ(platform::NarrowToUtf8(platform::WidenUtf8(good).c_str()), good);
    EXPECT_EQ(platform::WidenUtf8("a\xff" "b"), std::wstring(L"a\uFFFDb"));
    EXPECT_EQ(platform::WidenUtf8("a\xc3"), std::wstring(L"a\uFFFD"));
    EXPECT_EQ(platform::WidenUtf8("\xc0\xaf"), std::wstring(L"\uFFFD"));
}
