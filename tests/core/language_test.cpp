// Language texts and the character table: the .vln pairs (written here byte by byte), a file cut short,
// lookups with and without their message, and the "char" script.
#include "core/cTextData.h"
#include "tests/support/InterpreterFixture.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Writes the two files that LoadLanguage reads, the texts and the character script, below the
// scratch folder's Data/Scripts, and reads the loaded texts back for comparison.
class LanguageTest : public InterpreterFixture
{
protected:
    ScratchFolder folder{"ostra_lang_", {"Data/Scripts"}};

    static void PutVln(const std::string& bytes)
    {
        // Binary mode keeps NULs and line ends as given. The temporary stream closes at the end of
        // the statement, so the file is complete before it is loaded.
        std::ofstream("Data/Scripts/lang7.vln", std::ios::binary) << bytes;
    }
    static void PutChars(const std::string& text)
    {
        std::ofstream("Data/Scripts/lang7_chars.vsc", std::ios::binary) << text;
    }
    // Returns the pairs in list order, so the comparisons check the order as well. The cast relies
    // on this list holding nothing but cTextData.
    std::vector<std::pair<std::string, std::string>> Texts()
    {
        std::vector<std::pair<std::string, std::string>> texts;
        cNamedList& list = interpreter->GetTexts();
        for (int i = 0; i < list.GetCount(); i++)
        {
            cTextData* data = static_cast<cTextData*>(list[i]);
            texts.emplace_back(data->GetName().CStr(), data->GetText().CStr());
        }
        return texts;
    }
};

using Pairs = std::vector<std::pair<std::string, std::string>>;
} // namespace

// The file is a row of NUL-ended strings, read in turn as id and text. Every case loads over the
// one before, so pairs left from an earlier load would also fail.
TEST_F(LanguageTest, PairsOfNulEndedStrings)
{
    using namespace std::string_literals;
    struct Case
    {
        std::string bytes;
        Pairs texts;
    };
    // The s suffix keeps the NULs inside the strings, where a plain literal would end at the
    // first. In a new case no octal digit may follow "\0" directly and no hex digit "\xe9", or the
    // escape swallows it.
    const Case cases[] = {
        {"A\0Hello\0B\0World\0"s, {{"A", "Hello"}, {"B", "World"}}},
        {"A\0\0Hello\0B\0World\0"s, {{"A", "Hello"}, {"B", "World"}}}, // a run of NULs is one separator
        {"\0\0A\0Hello\0B\0"s, {{"A", "Hello"}}},                      // a final id without a text
        {"GUI_\xe9t\xe9\0Caf\xe9\0"s, {{"GUI_\xe9t\xe9", "Caf\xe9"}}}, // bytes as stored
        {""s, {}},
    };
    // An empty script still exists, so no warning about a missing file gets into the log.
    PutChars("");
    for (const Case& c : cases)
    {
        PutVln(c.bytes);
        interpreter->LoadLanguage();
        EXPECT_EQ(Texts(), c.texts) << testing::PrintToString(c.bytes);
        EXPECT_TRUE(Logged().empty()) << testing::PrintToString(c.bytes);
    }
    // The last case was an empty file, so the "B" of the earlier ones must be gone.
    EXPECT_EQ(std::string(GetText("B").CStr()), "");
    EXPECT_EQ(fileSystem->GetOpenFileCount(), 0);
}

// If a clash were numbered as it is among sibling modules, the second LEVEL_1 would become LEVEL_2
// and take the id of the real one. So the repeat is dropped with its text, and "two" stays
// reachable.
TEST_F(LanguageTest, RepeatedIdKeepsItsFirstTextAndTakesNoOtherId)
{
    using namespace std::string_literals;
    PutChars("");
    PutVln("A\0first\0LEVEL_1\0one\0A\0second\0LEVEL_1\0again\0LEVEL_2\0two\0"s);
    interpreter->LoadLanguage();
    EXPECT_EQ(Texts(), (Pairs{{"A", "first"}, {"LEVEL_1", "one"}, {"LEVEL_2", "two"}}));
    EXPECT_EQ(std::string(GetText("LEVEL_2").CStr()), "two");
    EXPECT_EQ(
        Logged(),
        (std::vector<std::string>{
            "Interpreter[INTERPRETER]: Warning: Text id 'A' is given again. The repeat is dropped.",
            "Interpreter[INTERPRETER]: Warning: Text id 'LEVEL_1' is given again. The repeat is dropped."}));
}

// The first cut falls inside a text and the second inside an id. Either way the unclosed string is
// dropped, "B" has no whole text and only the pair for "A" remains.
TEST_F(LanguageTest, FileCutShortLoadsWhatIsWhole)
{
    using namespace std::string_literals;
    PutChars("");
    const std::string cut[] = {"A\0Hello\0B\0Wor"s, "A\0Hello\0B"s};
    for (const std::string& bytes : cut)
    {
        PutVln(bytes);
        interpreter->LoadLanguage();
        EXPECT_EQ(Texts(), (Pairs{{"A", "Hello"}})) << testing::PrintToString(bytes);
        EXPECT_EQ(Logged(), (std::vector<std::string>{"Interpreter[INTERPRETER]: Warning: File "
                                                      "'Scripts/lang7.vln' ends without a closing NUL. The "
                                                      "last string is dropped."}));
    }
}

// An unknown id gives an empty text and a log line, while the empty id gives an empty text
// silently. Ids are case sensitive.
TEST_F(LanguageTest, LookupsByTextId)
{
    using namespace std::string_literals;
    PutChars("");
    PutVln("GUI_EXISTS\0This name exists.\0"s);
    interpreter->LoadLanguage();
    // Drops what was logged so far, so the checks see the messages of the lookups alone.
    console.Clear();
    EXPECT_EQ(std::string(GetText("GUI_EXISTS").CStr()), "This name exists.");
    EXPECT_EQ(std::string(GetText("").CStr()), "");
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(std::string(GetText("gui_exists").CStr()), "");
    EXPECT_EQ(Logged(),
              (std::vector<std::string>{"Interpreter[INTERPRETER]: TextID 'gui_exists' not found"}));
}

TEST_F(LanguageTest, CharacterTable)
{
    // The length is passed because the constructor would otherwise stop at the first NUL and keep
    // just "A".
    PutVln(std::string("A\0a\0", 4));
    // The lines end in CR LF, and the CR must not become part of an argument. The fraction is cut
    // towards zero: 65.9 gives 65 and -5.5 gives -5.
    PutChars("char 00E9 233\r\nchar 0041 65.9\r\nchar\r\nchar 00e8 232\r\nchar 00E9 1\r\nchar 002D -5.5\r\n");
    interpreter->LoadLanguage();
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(interpreter->GetChar(0xE9), 233); // the first line for a code wins
    EXPECT_EQ(interpreter->GetChar(0x41), 65);
    EXPECT_EQ(interpreter->GetChar(0x20), 32); // "char" alone: the signature's defaults
    EXPECT_EQ(interpreter->GetChar(0xE8), 0);  // stored in lower case, never found
    EXPECT_EQ(interpreter->GetChar(0x2D), -5);
    // 0x1E9 has the same low byte as the stored 0xE9, so a code cut down to one byte would wrongly
    // give 233.
    EXPECT_EQ(interpreter->GetChar(0x1E9), 0);

    // the command belongs to the interpreter's type only
    interpreter->Execute(nullptr, "char 0042 66");
    EXPECT_EQ(interpreter->GetChar(0x42), 0);
    EXPECT_EQ(
        Logged(),
        (std::vector<std::string>{
            "Interpreter[INTERPRETER]: Warning: Command 'char' is not available in module 'Game' [GAME]."}));

    // loading again replaces both tables
    PutChars("char 0042 66\r\n");
    PutVln(std::string("B\0b\0", 4));
    interpreter->LoadLanguage();
    EXPECT_EQ(interpreter->GetChar(0x42), 66);
    EXPECT_EQ(interpreter->GetChar(0xE9), 0);
    EXPECT_EQ(Texts(), (Pairs{{"B", "b"}}));
}

// The character script is tried before the texts, and its absence does not stop the load: each
// missing file logs its own warning.
TEST_F(LanguageTest, MissingFilesLeaveEmptyTables)
{
    interpreter->LoadLanguage();
    EXPECT_EQ(Logged(), (std::vector<std::string>{
                            "Interpreter[INTERPRETER]: Warning: File 'Scripts/lang7_chars.vsc' not found.",
                            "Interpreter[INTERPRETER]: Warning: File 'Scripts/lang7.vln' not found."}));
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(interpreter->GetChar(0x41), 0);
    EXPECT_EQ(fileSystem->GetOpenFileCount(), 0);
}
