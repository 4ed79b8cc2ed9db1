/*
 * Keeps a text in one pool block that only Resize allocates or moves. Assigning and appending call
 * Resize first, then compare length with what they asked for, since a mismatch shows that memory
 * ran out, and copy their bytes last. Slices, number formatting and the + operators build new
 * strings through the same paths. Copying, appending and slicing go by the length field, while
 * GetLength and comparison with a plain text stop at the first NUL.
 */
#include "base/cString.h"

#include "base/cMemoryPool.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
// the pool files every string's storage under this one site
cAllocSite gStringSite{"base/cString", 100};
const int kMinimumCapacity = 40;
} // namespace

cString::cString() : data(nullptr), length(0) {}

cString::cString(const char* text) : data(nullptr), length(0)
{
    Assign(text, text ? static_cast<int>(std::strlen(text)) : 0);
}

cString::cString(const cString& other) : data(nullptr), length(0)
{
    Assign(other.data, other.data ? other.length : 0);
}

cString::~cString()
{
    cMemoryPool::Get().Free(data);
    data = nullptr;
    length = 0;
}

void cString::Resize(int n)
{
    if (n <= 0)
    {
        cMemoryPool::Get().Free(data);
        data = nullptr;
        length = 0;
        return;
    }
    // The extra byte holds the NUL: 5 characters ask for 41 bytes, 60 ask for 61.
    int request = (n > kMinimumCapacity ? n : kMinimumCapacity) + 1;
    char* grown =
        static_cast<char*>(cMemoryPool::Get().Realloc(data, static_cast<size_t>(request), gStringSite));
    if (!grown) return; // out of memory: the string keeps what it had
    data = grown;
    length = n;
    data[n] = 0;
}

void cString::Assign(const char* text, int n)
{
    if (text == data && n == length) return;
    // the source may live in this string's own storage, which the resize can move
    int offset = -1;
    if (text && data && text >= data && text <= data + length) offset = static_cast<int>(text - data);
    Resize(n);
    // Any other length means the pool gave no memory and the old text stays. With n at 0 the block
    // is already gone.
    if (length != n || n == 0) return;
    std::memmove(data, offset >= 0 ? data + offset : text, static_cast<size_t>(n));
}

cString& cString::operator=(const char* text)
{
    Assign(text, text ? static_cast<int>(std::strlen(text)) : 0);
    return *this;
}

cString& cString::operator=(const cString& other)
{
    if (&other != this) Assign(other.data, other.data ? other.length : 0);
    return *this;
}

void cString::operator+=(const char* text)
{
    if (!text) return;
    int add = static_cast<int>(std::strlen(text));
    if (add == 0) return;
    int offset = -1;
    // The text may lie in this string's own block, which Resize can move, so its place is kept as
    // an offset. Appending "Bee" to itself copies bytes 0 to 2 to 3 to 5.
    if (data && text >= data && text <= data + length) offset = static_cast<int>(text - data);
    int old = length;
    Resize(old + add);
    if (length != old + add) return;
    std::memmove(data + old, offset >= 0 ? data + offset : text, static_cast<size_t>(add));
}

void cString::operator+=(char c)
{
    int old = length;
    Resize(old + 1);
    if (length != old + 1) return;
    data[old] = c;
}

bool cString::operator==(const char* text) const
{
    // Null matches an empty string, and bytes past the first NUL are ignored; between two cStrings
    // the length fields must agree too.
    return std::strcmp(CStr(), text ? text : "") == 0;
}

bool cString::operator!=(const char* text) const
{
    return !(*this == text);
}

int cString::GetLength() const
{
    return data ? static_cast<int>(std::strlen(data)) : 0;
}

void cString::SetLength(int n)
{
    Resize(n);
}

cString cString::Mid(int start, int count) const
{
    cString result;
    if (!data || count <= 0) return result;
    // clip [start, start + count) to the text; the sum may pass the int range
    int64_t end = int64_t(start) + count;
    // The end is fixed before start is raised, so places before the text use up the count: on
    // "Bee07", Mid(-2, 4) gives "Be" and Mid(3, 10) gives "07".
    if (start < 0) start = 0;
    if (end > length) end = length;
    if (end <= start) return result;
    result.Assign(data + start, int(end - start));
    return result;
}

cString cString::Left(int count) const
{
    return Mid(0, count);
}

cString cString::Right(int count) const
{
    if (count <= 0) return cString();
    return Mid(count >= GetLength() ? 0 : GetLength() - count, count);
}

cString cString::MidToEnd(int start) const
{
    // A start past the end makes the count negative, which Mid answers with an empty string.
    return Mid(start < 0 ? 0 : start, GetLength() - (start < 0 ? 0 : start));
}

int cString::Find(char c) const
{
    if (!data) return -1;
    const char* at = std::strchr(data, c);
    // For a NUL, strchr returns the terminator's place, which counts as not found here.
    return at && c ? static_cast<int>(at - data) : -1;
}

// widths beyond the buffer only pad what is cut anyway; clipping them keeps the format valid
static int ClipWidth(int width)
{
    return width < -255 ? -255 : width > 255 ? 255 : width;
}

cString cString::FromInt(int value, int width)
{
    width = ClipWidth(width);
    // The width is written into the format first: 4 gives %4d, while -3 gives %03d, which prints 7
    // as 007.
    char format[32];
    if (width >= 0)
        std::snprintf(format, sizeof(format), "%%%dd", width);
    else
        std::snprintf(format, sizeof(format), "%%0%dd", -width);
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), format, value);
    return cString(buffer);
}

cString cString::FromFloat(float value, int width, int precision)
{
    // a negative precision would make the format invalid
    if (precision < 0) precision = 0;
    if (precision > 255) precision = 255;
    width = ClipWidth(width);
    char format[48];
    // Unlike in FromInt, a negative width pads with spaces on the right. Output past 255
    // characters is cut.
    std::snprintf(format, sizeof(format), "%%%d.%df", width, precision);
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), format, static_cast<double>(value));
    return cString(buffer);
}

cString operator+(const cString& a, const cString& b)
{
    cString result(a);
    result += b.CStr();
    return result;
}

cString operator+(const cString& a, const char* b)
{
    cString result(a);
    result += b;
    return result;
}

cString operator+(const char* a, const cString& b)
{
    cString result(a);
    result += b.CStr();
    return result;
}

void DeleteString(cString* s)
{
    if (!s) return;
    delete s;
}
