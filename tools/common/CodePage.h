// The single-byte code page of the game's texts and fonts: Windows-1252, which is Latin-1 with
// printable characters in 0x80 to 0x9F. Also a strict UTF-8 reader for the sources in data/.
// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character; control bytes are not mapped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools
{

// the characters of 0x80 to 0x9F; 0 marks a byte without a character
inline constexpr uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// the character of a printable byte (0x20 to 0xFF), or 0 for controls and unassigned bytes
inline uint32_t CharOfByte(int b)
{
    if (b < 0x20 || b == 0x7F || b > 0xFF) return 0;
    if (b >= 0x80 && b < 0xA0) return kHighControls[b - 0x80];
    return static_cast<uint32_t>(b);
}

// the byte of a character, or -1 when the code page has none for it (line feed maps to 10)
inline int ByteOfChar(uint32_t c)
{
    if (c == 0x0A) return 0x0A;
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; i++)
        if (kHighControls[i] != 0 && kHighControls[i] == c) return 0x80 + i;
    return -1;
}

// decodes UTF-8 into code points; false on any malformed, overlong or surrogate sequence
inline bool DecodeUtf8(const std::string& in, std::vector<uint32_t>& out)
{
    out.clear();
    size_t i = 0;
    while (i < in.size())
    {
        uint8_t b = static_cast<uint8_t>(in[i]);
        int extra = 0;
        uint32_t c = 0;
        uint32_t least = 0;
        if (b < 0x80)
            c = b;
        else if ((b & 0xE0) == 0xC0)
            extra = 1, c = b & 0x1F, least = 0x80;
        else if ((b & 0xF0) == 0xE0)
            extra = 2, c = b & 0x0F, least = 0x800;
        else if ((b & 0xF8) == 0xF0)
            extra = 3, c = b & 0x07, least = 0x10000;
        else
            return false;
        if (extra > 0 && i + extra >= in.size()) return false;
        for (int k = 1; k <= extra; k++)
        {
            uint8_t n = static_cast<uint8_t>(in[i + k]);
            if ((n & 0xC0) != 0x80) return false;
            c = (c << 6) | (n & 0x3F);
        }
        if (extra > 0 && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) return false;
        out.push_back(c);
        i += extra + 1;
    }
    return true;
}

} // namespace tools
