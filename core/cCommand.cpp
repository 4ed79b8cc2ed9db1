#include "core/cCommand.h"

#include "base/WholeNumber.h"
#include "base/cMemoryPool.h"

#include "core/cInterpreter.h"
#include "core/cModule.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

// white space as the C library skips it in the "C" locale, whatever the process locale is
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSeparator(char c)
{
    return c == ' ' || c == ',' || c == '\t';
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

} // namespace

float cCommand::cArgument::ReadFloat(const char* text)
{
    const char* p = text;
    while (IsSpace(*p))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';

    // find the longest prefix that is a decimal number: digits, an optional fraction, an optional exponent
    const char* start = p;
    int digits = 0;
    int magnitude = 0; // decimal position of the first significant digit, to tell overflow from underflow
    bool significant = false;
    while (IsDigit(*p))
    {
        if (*p != '0') significant = true;
        if (significant) magnitude++;
        p++;
        digits++;
    }
    if (*p == '.')
    {
        p++;
        while (IsDigit(*p))
        {
            if (!significant)
            {
                if (*p != '0')
                    significant = true;
                else
                    magnitude--;
            }
            p++;
            digits++;
        }
    }
    if (digits == 0) return 0.0f; // no number at all reads as 0, without a sign
    const char* end = p;
    long long exponent = 0;
    if (*p == 'e' || *p == 'E')
    {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (*q == '+' || *q == '-') negativeExponent = *q++ == '-';
        if (IsDigit(*q))
        {
            while (IsDigit(*q))
            {
                if (exponent < 100000000) exponent = exponent * 10 + (*q - '0');
                q++;
            }
            if (negativeExponent) exponent = -exponent;
            end = q;
        }
    }

    double value = 0.0;
    if (significant)
    {
        // the digits are validated above, so this only converts them, correctly rounded and locale-free
        std::from_chars_result result = std::from_chars(start, end, value, std::chars_format::general);
        if (result.ec == std::errc::result_out_of_range) value = magnitude + exponent > 0 ? HUGE_VAL : 0.0;
    }
    if (negative) value = -value;
    // the nearest float; beyond the largest float (and its rounding half-step) the result is infinite
    if (std::fabs(value) >= 3.4028235677973366e38) return negative ? -HUGE_VALF : HUGE_VALF;
    return static_cast<float>(value);
}

int cCommand::cArgument::ReadHex(const char* text)
{
    const char* p = text;
    while (IsSpace(*p))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) p += 2;
    uint64_t value = 0;
    bool overflow = false;
    for (int digit = HexDigit(*p); digit >= 0; digit = HexDigit(*++p))
    {
        value = value * 16 + static_cast<uint64_t>(digit);
        if (value > 0xFFFFFFFFull)
        {
            overflow = true;
            value &= 0xFFFFFFFFull; // keeps the product small; the result is saturated below anyway
        }
    }
    uint32_t result = static_cast<uint32_t>(value);
    if (overflow)
        result = 0xFFFFFFFFu;
    else if (negative)
        result = 0u - result;
    return static_cast<int>(result);
}

void cCommand::cArgument::Set(const cString& value)
{
    text = value;
    floatValue = ReadFloat(text.CStr());
    intValue = ReadHex(text.CStr());
}

void cCommand::cArgument::ResolveConstant(cModule* module)
{
    cInterpreter* interpreter = cInterpreter::Get();
    if (!interpreter || !module) return;
    int value = interpreter->FindConstant(module, text);
    if (value == -1) return;
    intValue = value;
    floatValue = static_cast<float>(value);
}

cCommand::cCommand() : system(false), id(0) {}

cCommand::~cCommand()
{
    ClearArguments();
    arguments.Clear();
}

void cCommand::ClearArguments()
{
    for (int i = 0; i < arguments.GetCount(); i++)
        delete arguments[i];
    arguments.SetCount(0);
}

void cCommand::Parse(const cString& ownerType, int commandId, const cString& line, bool isSystem)
{
    Parse(ownerType, commandId, line.CStr(), isSystem);
}

void cCommand::Parse(const cString& ownerType, int commandId, const char* text, bool isSystem)
{
    if (!(owner == ownerType)) owner = ownerType;
    id = commandId;
    system = isSystem;
    ClearArguments();

    // quotes dropped inside a word leave gaps in the line, so words are collected in a scratch buffer;
    // a word never holds more than the whole line
    char small[256];
    std::string large;
    char* word = small;
    size_t length = std::strlen(text);
    if (length >= sizeof(small))
    {
        large.resize(length + 1);
        word = &large[0];
    }
    size_t used = 0;
    bool quoted = false;
    int words = 0;
    auto endWord = [&]()
    {
        quoted = false;
        if (used == 0) return;
        word[used] = 0;
        if (words == 0)
            name = word;
        else
        {
            cArgument* argument = NEW cArgument;
            argument->Set(word);
            arguments.Add(argument);
        }
        words++;
        used = 0;
    };
    for (const char* p = text; *p; p++)
    {
        char c = *p;
        if (!quoted && IsSeparator(c))
            endWord();
        else if (IsQuote(c) && quoted)
            endWord();
        else if (IsQuote(c))
            quoted = true;
        else
            word[used++] = c;
    }
    endWord();
    if (words == 0) name = "<NULL>";
}

void cCommand::ApplySignature(const cCommand* registered)
{
    system = registered->system;
    // the parsed line found the registered command by these very texts; copying is needed only when not
    if (!(name == registered->name)) name = registered->name;
    if (!(owner == registered->owner)) owner = registered->owner;
    id = registered->id;
    for (int i = arguments.GetCount(); i < registered->arguments.GetCount(); i++)
    {
        cArgument* argument = NEW cArgument;
        argument->Set(registered->arguments[i]->GetText());
        arguments.Add(argument);
    }
}

int cCommand::cArgument::GetWhole() const
{
    // a number no int holds ("1e39" reads as infinity) would make the conversion undefined
    return ToWhole(floatValue);
}
