// Tokenizing command lines, the three readings of an argument, and signature defaults.
#include "core/cCommand.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <cmath>
#include <string>
#include <vector>

namespace
{

struct Parsed
{
    std::string name;
    std::vector<std::string> arguments;
};

// Copies the name and arguments into std::string, so the result stays valid after the local
// command is gone.
Parsed ParseLine(const char* line)
{
    cCommand command;
    command.Parse("TEST", 0, line, false);
    Parsed result;
    result.name = command.GetName().CStr();
    for (int i = 0; i < command.GetArgumentCount(); i++)
        result.arguments.push_back(command.GetArgument(i)->GetString().CStr());
    return result;
}

float FloatOf(const char* text)
{
    cCommand::cArgument argument;
    argument.Set(text);
    return argument.GetFloat();
}

int IntOf(const char* text)
{
    cCommand::cArgument argument;
    argument.Set(text);
    return argument.GetInt();
}

} // namespace

TEST(CommandParse, TokenizerTable)
{
    // Spaces, tabs and commas separate; line breaks do not. Either quote character opens or closes
    // a quoted stretch, so in 'it"s' the double quote ends it, s follows, and the last quote opens
    // an empty stretch that is dropped. An opening quote inside a word does not split it, but a
    // closing one ends it: ab'c d'ef gives "abc d" and "ef".
    struct Case
    {
        const char* line;
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"echo 'hello, world'", "echo", {"hello, world"}},
        {"echo hello, world", "echo", {"hello", "world"}},
        {"a,b,,c", "a", {"b", "c"}},
        {"a  b\tc", "a", {"b", "c"}},
        {",,, a", "a", {}},
        {"say ''", "say", {}},
        {"say \"\" x", "say", {"x"}},
        {"x 'it\"s'", "x", {"it", "s"}},
        {"echo 'a b", "echo", {"a b"}},
        {"   ", "<NULL>", {}},
        {"", "<NULL>", {}},
        {"ab'c d'ef", "abc d", {"ef"}},
        {"\t\tsp \"Position\" 1 2 3", "sp", {"Position", "1", "2", "3"}},
        {"go a\r\nb", "go", {"a\r\nb"}},
        {"path/to\\cmd,x", "path/to\\cmd", {"x"}},
        {"\"quoted name\" arg", "quoted name", {"arg"}},
    };
    for (const Case& c : cases)
    {
        Parsed parsed = ParseLine(c.line);
        EXPECT_EQ(parsed.name, c.name) << "line: " << c.line;
        EXPECT_EQ(parsed.arguments, c.arguments) << "line: " << c.line;
    }
}

TEST(CommandParse, ReparseLeavesNoOldArguments)
{
    cCommand command;
    command.Parse("TEST", 0, "first 1 2 3", false);
    command.Parse("TEST", 0, "second", false);
    EXPECT_STREQ(command.GetName().CStr(), "second");
    EXPECT_EQ(command.GetArgumentCount(), 0);
    // A line without tokens must also clear the previous name, or a caller would see second again.
    command.Parse("TEST", 0, " ", false);
    EXPECT_STREQ(command.GetName().CStr(), "<NULL>");
}

TEST(CommandArgument, ReadingsTable)
{
    // 1e39 is beyond the largest float, about 3.4e38, and reads as infinity rather than as the
    // largest value.
    const float inf = HUGE_VALF;
    // One text read two ways: value as a decimal float, integer as hexadecimal, each stopping at
    // the first character it can't use. 1e2 is 100 as a float, but e is a hexadecimal digit, so
    // the integer is 0x1E2, or 482. 2.7 gives the integer 2 because the point stops the reading,
    // not by rounding.
    struct Case
    {
        const char* text;
        float value;
        int integer;
    } cases[] = {
        {"10", 10.0f, 16},
        {"0x1F", 0.0f, 31},
        {"0X1f", 0.0f, 31},
        {"1e2", 100.0f, 0x1E2},
        {"-1", -1.0f, -1},
        {"FF", 0.0f, 255},
        {"FFFFFFFF", 0.0f, -1},
        {"1FFFFFFFF", 1.0f, -1},   // beyond 32 bits saturates
        {"-1FFFFFFFF", -1.0f, -1}, // and the sign does not undo it
        {"-10", -10.0f, -16},
        {"null", 0.0f, 0},
        {"0.0f", 0.0f, 0},
        {"1.5", 1.5f, 1},
        {".5", 0.5f, 0},
        {"5.", 5.0f, 5},
        {"+7", 7.0f, 7},
        {" \t3", 3.0f, 3},
        {"1e", 1.0f, 0x1E},
        {"1e+", 1.0f, 0x1E},
        {"2E-1x", 0.2f, 0x2E},
        {"inf", 0.0f, 0},
        {"nan", 0.0f, 0},
        {"infinity", 0.0f, 0},
        {"0x", 0.0f, 0},
        {"0xg", 0.0f, 0},
        {"-", 0.0f, 0},
        {".", 0.0f, 0},
        {"1e39", inf, 0x1E39},
        {"-1e39", -inf, -0x1E39},
        {"1e-50", 0.0f, 0x1E},
        {"3.4028235e38", 3.4028235e38f, 3},
        {"0.1", 0.1f, 0},
        {"2.7", 2.7f, 2},
        {"123456789012345678901234567890", static_cast<float>(123456789012345678901234567890.0), -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FloatOf(c.text), c.value) << "text: " << c.text;
        EXPECT_EQ(IntOf(c.text), c.integer) << "text: " << c.text;
    }
}

TEST(CommandArgument, WholeNumbersTruncateAndStayWithinAnInt)
{
    // counts, states and indices read from files and typed lines: no reading may make the conversion
    // undefined
    struct Case
    {
        const char* text;
        // GetWhole starts from the decimal float and cuts towards zero. Near the top, floats are
        // 128 apart: 2147483392 is 2^31 - 256 and comes through as it is, while 2147483520, the
        // last float below 2^31, already gives the largest int.
        int whole;
    } cases[] = {
        {"2.9", 2},
        {"-2.9", -2},
        {"31e9", 2147483647},
        {"-31e9", -2147483647 - 1},
        {"1e39", 2147483647},
        {"-1e39", -2147483647 - 1},
        {"2147483520", 2147483647},
        {"2147483392", 2147483392},
        {"null", 0},
        {"0x10", 0},
    };
    for (const Case& c : cases)
    {
        cCommand::cArgument argument;
        argument.Set(c.text);
        EXPECT_EQ(argument.GetWhole(), c.whole) << "text: " << c.text;
    }
}

TEST(CommandArgument, NegativeZeroKeepsItsSign)
{
    float value = FloatOf("-0");
    EXPECT_EQ(value, 0.0f);
    // -0 and 0 compare equal, so the sign bit has to be looked at itself.
    EXPECT_TRUE(std::signbit(value));
    EXPECT_FALSE(std::signbit(FloatOf("0")));
    EXPECT_EQ(IntOf("-0"), 0);
}

// a locale with a decimal comma; built into a temporary folder when the system has none installed
bool UseCommaLocale()
{
    // Success changes the locale of the whole process, so the caller has to set it back.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
    // The random suffix keeps test processes running side by side from sharing and deleting one
    // folder.
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("command_test_locales_" + std::to_string(std::random_device()()));
    std::string command =
        "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    std::filesystem::create_directories(folder);
    bool made = std::system(command.c_str()) == 0;
    // LOCPATH tells the C library where to look for locales and has to be set before setlocale.
    // The folder may go only after that call has loaded the locale.
    setenv("LOCPATH", folder.c_str(), 1);
    bool used =
        made && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr; // loaded now, kept by the library
    std::filesystem::remove_all(folder);
    return used;
}

TEST(CommandArgument, ReadingIgnoresTheProcessLocale)
{
    if (!UseCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma available";
    char check[16];
    std::snprintf(check, sizeof(check), "%.1f", 1.5);
    EXPECT_STREQ(check, "1,5"); // the locale is in force
    EXPECT_EQ(FloatOf("1.5"), 1.5f);
    // The reading stops at the comma, although the locale in force would make it the decimal sign.
    EXPECT_EQ(FloatOf("1,5"), 1.0f);
    EXPECT_EQ(FloatOf("-2.25e1"), -22.5f);
    // Back to the C locale, since tests later in this process would otherwise format with a comma.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(CommandSignature, DefaultsFillFromTheEnd)
{
    cCommand registered;
    registered.Parse("SCREEN", 7, "screensize 1024 768", false);
    struct Case
    {
        const char* line;
        std::vector<std::string> arguments;
    } cases[] = {
        {"screensize", {"1024", "768"}},
        {"screensize 800", {"800", "768"}},
        {"screensize 800 600 32", {"800", "600", "32"}},
        {"screensize ''", {"1024", "768"}},
    };
    // Given arguments keep their places and the signature fills the missing ones behind them: 800
    // alone gets 768. Surplus arguments stay, and '' counts as none because the tokenizer drops
    // it.
    for (const Case& c : cases)
    {
        cCommand command;
        command.Parse("SCREEN", 0, c.line, false);
        command.ApplySignature(&registered);
        std::vector<std::string> arguments;
        for (int i = 0; i < command.GetArgumentCount(); i++)
            arguments.push_back(command.GetArgument(i)->GetString().CStr());
        EXPECT_EQ(arguments, c.arguments) << c.line;
        EXPECT_EQ(command.GetId(), 7);
    }
    // a default is read again from its text: 1024 is hexadecimal 0x1024 as an integer
    cCommand command;
    command.Parse("SCREEN", 0, "screensize", false);
    command.ApplySignature(&registered);
    EXPECT_EQ(command.GetArgument(0)->GetFloat(), 1024.0f);
    EXPECT_EQ(command.GetArgument(0)->GetInt(), 0x1024);
}
