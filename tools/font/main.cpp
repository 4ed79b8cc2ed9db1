// fontbake: bakes a TrueType font into the engine's font files: a 16 x 16 glyph atlas (.vtx, one
// cell per byte of the Windows-1252 code page, white with the glyph's coverage in alpha) and the
// advance table (.vfm, 256 little-endian uint16 in 64ths of the cell width).
//
//   fontbake <recipe.font> <out.vtx> <out.vfm> [--fonts DIR]
//
// Recipe commands: "ttf FILE" (looked up beside the recipe, then in --fonts), "cell PIXELS" (the
// cell's side, 8 to 128), "stretch FACTOR" (horizontal scale of every glyph, default 1.25: texts
// draw cells 16 wide and 24 high, so glyphs are baked wider; 1.5 would be true to the font,
// a little less keeps most capitals unsqueezed).
// Each glyph's advance box is centred in its cell, as the text layout expects. Bytes without a
// character (controls, 0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D) get an empty cell and the advance 1.0.

#define STB_TRUETYPE_IMPLEMENTATION
#include "stb_truetype.h"

#include "common/CodePage.h"
#include "common/Recipe.h"
#include "common/TextureFile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace
{

bool LoadFile(const std::string& path, std::vector<unsigned char>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !out.empty();
}

std::string Directory(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

int main(int argc, char** argv)
{
    std::string recipePath, vtxPath, vfmPath, fontDir = "/usr/share/fonts/truetype/dejavu";
    for (int i = 1; i < argc; i++)
    {
        std::string a = argv[i];
        if (a == "--fonts" && i + 1 < argc)
            fontDir = argv[++i];
        else if (recipePath.empty())
            recipePath = a;
        else if (vtxPath.empty())
            vtxPath = a;
        else if (vfmPath.empty())
            vfmPath = a;
    }
    if (vfmPath.empty())
    {
        std::fprintf(stderr, "usage: fontbake <recipe.font> <out.vtx> <out.vfm> [--fonts DIR]\n");
        return 2;
    }

    tools::Recipe recipe;
    if (!recipe.Load(recipePath)) return 1;
    std::string ttf;
    double cell = 32, stretch = 1.25;
    for (const tools::RecipeLine& line : recipe.Lines())
    {
        const std::string& cmd = line.words[0];
        if (cmd == "ttf" && line.words.size() == 2)
            ttf = line.words[1];
        else if (cmd == "cell")
        {
            if (!recipe.Number(line, 1, cell)) return 1;
        }
        else if (cmd == "stretch")
        {
            if (!recipe.Number(line, 1, stretch)) return 1;
        }
        else
        {
            recipe.Fail(line.number, "unknown command '" + cmd + "'");
            return 1;
        }
    }
    int cellSize = int(cell);
    if (ttf.empty() || cellSize < 8 || cellSize > 128 || stretch < 0.25 || stretch > 4)
    {
        std::fprintf(stderr, "%s: needs 'ttf', a cell of 8 to 128 pixels and a stretch of 0.25 to 4.\n",
                     recipePath.c_str());
        return 1;
    }

    std::vector<unsigned char> data;
    if (!LoadFile(Directory(recipePath) + "/" + ttf, data) && !LoadFile(fontDir + "/" + ttf, data))
    {
        std::fprintf(stderr, "%s: font file '%s' not found.\n", recipePath.c_str(), ttf.c_str());
        return 1;
    }
    stbtt_fontinfo font;
    if (!stbtt_InitFont(&font, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0)))
    {
        std::fprintf(stderr, "%s: '%s' is no TrueType font.\n", recipePath.c_str(), ttf.c_str());
        return 1;
    }

    // one scale for every glyph: the line (ascent to descent) fills the cell's height; a glyph too
    // wide for the cell once stretched is narrowed on its own, so that its ink stays inside
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    float sy = float(cellSize - 2) / float(ascent - descent);
    float baseline = 1 + ascent * sy;
    int glyphs[256] = {};
    float glyphScaleX[256] = {};
    for (int b = 0; b < 256; b++)
    {
        uint32_t c = tools::CharOfByte(b);
        glyphs[b] = c ? stbtt_FindGlyphIndex(&font, int(c)) : 0;
        if (!glyphs[b]) continue;
        int advance = 0, bearing = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphHMetrics(&font, glyphs[b], &advance, &bearing);
        stbtt_GetGlyphBox(&font, glyphs[b], &x0, &y0, &x1, &y1);
        float inkLeft = (advance / 2.0f) - x0, inkRight = x1 - (advance / 2.0f);
        float needed = std::max({1.0f, float(advance), 2 * inkLeft, 2 * inkRight});
        glyphScaleX[b] = std::min(sy * float(stretch), float(cellSize - 2) / needed);
    }

    tools::Picture atlas;
    atlas.width = atlas.height = atlas.imageWidth = atlas.imageHeight = 16 * cellSize;
    atlas.rgba.assign(size_t(atlas.width) * atlas.height * 4, 0);
    for (size_t i = 0; i < atlas.rgba.size(); i += 4)
        atlas.rgba[i] = atlas.rgba[i + 1] = atlas.rgba[i + 2] = 0xFF;

    std::vector<uint8_t> metrics;
    std::vector<unsigned char> bitmap(size_t(cellSize) * cellSize);
    for (int b = 0; b < 256; b++)
    {
        uint16_t value = 64;
        if (glyphs[b])
        {
            int advance = 0, bearing = 0;
            stbtt_GetGlyphHMetrics(&font, glyphs[b], &advance, &bearing);
            float sx = glyphScaleX[b];
            float advancePixels = advance * sx;
            value = uint16_t(std::clamp<long>(std::lround(advancePixels / cellSize * 64), 0, 64));

            float pen = (cellSize - advancePixels) / 2;
            float shift = pen - std::floor(pen);
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetGlyphBitmapBoxSubpixel(&font, glyphs[b], sx, sy, shift, 0, &x0, &y0, &x1, &y1);
            int w = std::min(x1 - x0, cellSize), h = std::min(y1 - y0, cellSize);
            if (w > 0 && h > 0)
            {
                stbtt_MakeGlyphBitmapSubpixel(&font, bitmap.data(), w, h, w, sx, sy, shift, 0, glyphs[b]);
                int left = int(std::floor(pen)) + x0, top = int(std::floor(baseline)) + y0;
                int cellX = (b % 16) * cellSize, cellY = (b / 16) * cellSize;
                for (int y = 0; y < h; y++)
                    for (int x = 0; x < w; x++)
                    {
                        int cx = left + x, cy = top + y;
                        if (cx < 0 || cy < 0 || cx >= cellSize || cy >= cellSize) continue;
                        size_t at = (size_t(cellY + cy) * atlas.width + size_t(cellX + cx)) * 4;
                        atlas.rgba[at + 3] = bitmap[size_t(y) * w + x];
                    }
            }
        }
        metrics.push_back(uint8_t(value & 0xFF));
        metrics.push_back(uint8_t(value >> 8));
    }

    if (!tools::WriteVtx(vtxPath, atlas) || !tools::WriteWholeFile(vfmPath, metrics)) return 1;
    return 0;
}
