// The image decoder's one implementation unit, and the checks the texture loader runs before it;
// cTexture::LoadImage is the only caller of both.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_HDR
#include <stb/stb_image.h>

#include "render/StbImage.h"

#include <climits>
#include <cstring>

bool JpegHuffmanTablesFit(const uint8_t* b, size_t size)
{
    // the decoder takes any run of 0xFF fill bytes before a marker, the first one included
    size_t i = 0;
    if (size < 2 || b[0] != 0xFF) return true;
    while (i + 1 < size && b[i + 1] == 0xFF)
        i++;
    if (i + 1 >= size || b[i + 1] != 0xD8) return true;
    // walk the markers as the decoder does: segments by their lengths, entropy-coded data up to the next
    // marker (a 0xFF before 0x00 is a stuffed byte, restart markers have no length)
    i += 2;
    while (i + 1 < size)
    {
        if (b[i] != 0xFF)
        {
            i++;
            continue;
        }
        uint8_t marker = b[i + 1];
        if (marker == 0xFF)
        {
            i++;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
        {
            i += 2;
            continue;
        }
        if (marker == 0xD9 || i + 3 >= size) return true;
        size_t length = size_t(b[i + 2]) << 8 | b[i + 3];
        if (length < 2) return true; // the decoder refuses it
        if (marker == 0xC4)
        {
            // tables of one class/slot byte, sixteen code counts and the codes; bytes past the end read as 0
            size_t at = i + 4;
            long left = long(length) - 2;
            while (left > 0)
            {
                size_t codes = 0;
                for (size_t c = 0; c < 16; c++)
                    codes += at + 1 + c < size ? b[at + 1 + c] : 0;
                if (codes > 256) return false;
                at += 17 + codes;
                left -= long(17 + codes);
            }
        }
        i += 2 + length;
    }
    return true;
}

namespace
{
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t ChunkLength(const uint8_t* b)
{
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}
} // namespace

bool PngChunksFit(const uint8_t* b, size_t size)
{
    if (size < 8 || std::memcmp(b, kPngSignature, 8) != 0) return true;
    // the decoder reads chunks up to the end chunk: length (big-endian), type, data, checksum
    size_t at = 8;
    while (at + 8 <= size)
    {
        size_t length = ChunkLength(b + at);
        if (length + 12 > size - at) return false;
        if (std::memcmp(b + at + 4, "IEND", 4) == 0) return true;
        at += 12 + length;
    }
    return true;
}

size_t DropEmptyPngData(uint8_t* b, size_t size)
{
    if (size < 8 || std::memcmp(b, kPngSignature, 8) != 0) return size;
    size_t in = 8;
    size_t out = 8;
    // chunks: length (big-endian), type, data, checksum; a chunk cut short is copied as it is
    while (in + 12 <= size)
    {
        uint32_t length =
            uint32_t(b[in]) << 24 | uint32_t(b[in + 1]) << 16 | uint32_t(b[in + 2]) << 8 | b[in + 3];
        size_t whole = 12 + size_t(length);
        if (whole > size - in) break;
        bool empty = length == 0 && std::memcmp(b + in + 4, "IDAT", 4) == 0;
        if (!empty)
        {
            std::memmove(b + out, b + in, whole);
            out += whole;
        }
        in += whole;
    }
    std::memmove(b + out, b + in, size - in);
    return out + (size - in);
}

bool PnmHeaderFits(const uint8_t* b, size_t size)
{
    if (size < 2 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) return true;
    // the header as the decoder reads it: white space and comment lines, then width, height and largest
    // value as runs of digits; a byte past the end reads as 0
    size_t at = 2;
    auto end = [&] { return at >= size; };
    auto next = [&] { return at < size ? char(b[at++]) : char(0); };
    auto space = [](char c)
    { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    char c = next();
    for (int number = 0; number < 3; number++)
    {
        for (;;)
        {
            while (!end() && space(c))
                c = next();
            if (end() || c != '#') break;
            while (!end() && c != '\n' && c != '\r')
                c = next();
        }
        long long value = 0;
        while (!end() && c >= '0' && c <= '9')
        {
            value = value * 10 + (c - '0');
            if (value > INT_MAX) return false;
            c = next();
        }
        // two bytes a sample: the decoder converts them to four channels as if they were one byte each and
        // then reads twice the bytes it converted
        if (number == 2 && value > 255) return false;
    }
    return true;
}
