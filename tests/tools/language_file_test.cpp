/*
 * Feeds tab-separated UTF-8 tables to the langmake tool and compares the two files it writes with
 * bytes worked out by hand. One holds the ids and texts, the other a script line per character;
 * the last test checks that bad tables are refused with a fitting message and leave neither file.
 */
#include "ToolRun.h"

namespace
{

class LangmakeTest : public toolrun::Scratch
{
};

TEST_F(LangmakeTest, IdsAndTextsAlternateAsNulTerminatedStringsInWindows1252)
{
    // The table mixes a byte order mark, a comment, a blank line and both line endings, none of
    // which may reach the output. The literal breaks before the 5 because a hex escape would
    // otherwise swallow that digit. Backslash-n in a text becomes one newline byte and a double
    // backslash a single one, while a # after the tab is plain text.
    toolrun::WriteText(dir / "t.txt", "\xEF\xBB\xBF# comment\n"
                                      "A\tHello\n"
                                      "\n"
                                      "B\tCaf\xC3\xA9 \xE2\x82\xAC"
                                      "5\\nnext \xE2\x80\x99\\\\\r\n"
                                      "C\t#c1 markup stays\n");
    ASSERT_EQ(Run("langmake", {Path("t.txt"), Path("t.vln"), Path("t.vsc")}), 0) << Messages();
    std::vector<uint8_t> expected;
    for (std::string s : {std::string("A"), std::string("Hello"), std::string("B"),
                          std::string("Caf\xE9 \x80"
                                      "5\nnext \x92\\"),
                          std::string("C"), std::string("#c1 markup stays")})
    {
        expected.insert(expected.end(), s.begin(), s.end());
        expected.push_back(0);
    }
    EXPECT_EQ(toolrun::ReadBytes(dir / "t.vln"), expected);
}

TEST_F(LangmakeTest, CharacterScriptMapsEveryCharacterToItsGlyph)
{
    toolrun::WriteText(dir / "t.txt", "A\tHello\n");
    ASSERT_EQ(Run("langmake", {Path("t.txt"), Path("t.vln"), Path("t.vsc")}), 0) << Messages();
    std::vector<uint8_t> b = toolrun::ReadBytes(dir / "t.vsc");
    std::string s(b.begin(), b.end());
    std::vector<std::string> lines;
    for (size_t at = 0; at < s.size();)
    {
        size_t end = s.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        lines.push_back(s.substr(at, end - at));
        at = end + 2;
    }
    // 95 printable ASCII, 27 of 0x80 to 0x9F, 96 of 0xA0 to 0xFF
    EXPECT_EQ(lines.size(), 218u);
    EXPECT_EQ(lines.front(), "char 0020 32");
    // The first number is the Unicode code point in hex, the second the Windows-1252 byte in
    // decimal: the euro sign U+20AC is byte 0x80, so 128.
    for (const char* l : {"char 0041 65", "char 20AC 128", "char 2019 146", "char 00E9 233", "char 00FF 255"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), l), lines.end()) << l;
    for (const std::string& l : lines)
        EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << "no lone CR or LF inside a line";
    EXPECT_EQ(s.find("char 0081"), std::string::npos);
    EXPECT_EQ(s.find("char 007F"), std::string::npos);
}

TEST_F(LangmakeTest, RefusesTextsTheLanguageFileCannotHold)
{
    // U+00FF does exist in Windows-1252, as byte 255, yet is refused in a text with a message of
    // its own. C0 AF is a slash stretched to two bytes, which UTF-8 forbids, and the lone C3 lacks
    // its second byte.
    struct Case
    {
        const char* table;
        const char* message;
    } cases[] = {
        {"A\t\xE6\x97\xA5\n", "U+65E5 is not in Windows-1252"},
        {"A\tna\xC3\xAFve \xC3\xBF\n", "glyph escape"},
        {"A\t\n", "empty text"},
        {"A\tone\nA\ttwo\n", "appears twice"},
        {"A one\n", "no tab"},
        {"\tno id\n", "printable ASCII"},
        {"A B\ttext\n", "printable ASCII"},
        {"A\tbad \xC3\n", "not valid UTF-8"},
        {"A\toverlong \xC0\xAF\n", "not valid UTF-8"},
        {"A\ttab\there\n", "U+0009"},
    };
    for (const Case& c : cases)
        ExpectRefused("langmake", "bad.txt", {"bad.vln", "bad.vsc"}, c.table, c.message);
}

} // namespace
