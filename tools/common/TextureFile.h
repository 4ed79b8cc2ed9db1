// Writes the engine's texture file (".vtx"): four little-endian int32 (width, height, image width,
// image height), then width x height texels as blue, green, red, alpha, rows from the top.
// It takes straight RGBA pixels of the whole texture; it does not scale, pad or convert colour.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tools
{

struct Picture
{
    int width = 0;
    int height = 0;
    int imageWidth = 0;        // columns from the left that hold the picture
    int imageHeight = 0;       // rows from the top that hold the picture
    std::vector<uint8_t> rgba; // width * height * 4 bytes, red first
};

inline void PutInt32(std::vector<uint8_t>& out, int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// writes beside the target and renames, so a failed run never leaves half a file behind
inline bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::string temp = path + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
    {
        std::fprintf(stderr, "Cannot write '%s'.\n", path.c_str());
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0)
    {
        std::remove(temp.c_str());
        std::fprintf(stderr, "Cannot write '%s'.\n", path.c_str());
        return false;
    }
    return true;
}

inline std::vector<uint8_t> EncodeVtx(const Picture& p)
{
    std::vector<uint8_t> out;
    out.reserve(16 + p.rgba.size());
    PutInt32(out, p.width);
    PutInt32(out, p.height);
    PutInt32(out, p.imageWidth);
    PutInt32(out, p.imageHeight);
    for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
    {
        out.push_back(p.rgba[i + 2]);
        out.push_back(p.rgba[i + 1]);
        out.push_back(p.rgba[i + 0]);
        out.push_back(p.rgba[i + 3]);
    }
    return out;
}

inline bool WriteVtx(const std::string& path, const Picture& p)
{
    if (p.width <= 0 || p.height <= 0 || p.rgba.size() != size_t(p.width) * size_t(p.height) * 4)
    {
        std::fprintf(stderr, "Cannot write '%s'. Picture has no valid size.\n", path.c_str());
        return false;
    }
    return WriteWholeFile(path, EncodeVtx(p));
}

} // namespace tools
