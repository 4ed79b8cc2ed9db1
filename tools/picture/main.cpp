// picmake: draws a picture from a small drawing script (or converts an image file) and writes it as
// an engine texture file (.vtx), a JPEG (.jpg) or a PNG (.png), chosen by the output's ending.
// Shapes are drawn with smooth edges in straight (not premultiplied) alpha; nothing is resampled.
//
//   picmake <script.pic | image.png> <out.vtx|out.jpg|out.png> [--fonts DIR]
//
// Script commands (coordinates in pixels from the top left, colours ARGB as eight hex digits):
//   size W H                       canvas W x H, transparent; must come first
//   image W H                      picture part recorded in a .vtx (default: the whole canvas)
//   fill C
//   gradient vertical|horizontal C1 C2
//   gradient radial CX CY R C1 C2
//   rect X Y W H C
//   circle CX CY R C
//   ring CX CY R WIDTH C
//   ellipse CX CY RX RY DEGREES C
//   polygon CX CY R SIDES DEGREES C      regular polygon
//   line X1 Y1 X2 Y2 WIDTH C
//   triangle X1 Y1 X2 Y2 X3 Y3 C
//   honeycomb R WIDTH C                  hexagon outlines over the whole canvas
//   flower CX CY R PETALS PETAL_C CENTRE_C
//   bee CX CY LENGTH DEGREES
//   font FILE.ttf                         looked up beside the script, then in --fonts
//   text X Y HEIGHT C "TEXT"              X, Y: left end of the baseline; TEXT is UTF-8
//   load FILE X Y                         composites an image file (beside the script)
//   noise AMOUNT SEED                     grain added to red, green and blue

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_TRUETYPE_IMPLEMENTATION
#include "stb_image.h"
#include "stb_image_write.h"
#include "stb_truetype.h"

#include "common/CodePage.h"
#include "common/Recipe.h"
#include "common/TextureFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

namespace
{

// A straight-alpha colour with channels nominally from 0 to 1. The default is transparent black,
// which Create uses to clear a canvas and Blend stores where no alpha is left.
struct Colour
{
    float r = 0, g = 0, b = 0, a = 0;
};

// Unpacks 0xAARRGGBB into fractions of 255: 0x80FF0000 gives a = 128/255, about 0.5, r = 1, and g
// and b 0.
Colour FromArgb(uint32_t c)
{
    return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
            ((c >> 24) & 0xFF) / 255.0f};
}

// Goes linearly from x at t = 0 to y at t = 1, alpha included. t is not clamped here, so a caller
// whose t can leave that range clamps it first, as the radial gradient does.
Colour Mix(const Colour& x, const Colour& y, float t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// The drawing surface: rows of floating-point pixels from the top down, so layers can be blended
// on one another without rounding to bytes until ToPicture. A width of 0 means that no canvas
// exists yet; Run and main both test for it.
class Canvas
{
public:
    int width = 0, height = 0;
    // The part of the canvas that counts as the picture. It is handed on by ToPicture and does not
    // limit drawing. Create resets it to the whole canvas, so a smaller part has to be set after
    // Create.
    int imageWidth = 0, imageHeight = 0;
    std::vector<Colour> pixels;

    void Create(int w, int h)
    {
        width = imageWidth = w;
        height = imageHeight = h;
        // assign replaces the old contents as well, so a second 'size' in a script starts again
        // from a transparent canvas.
        pixels.assign(size_t(w) * size_t(h), Colour{});
    }

    // source-over in straight alpha; coverage scales the source's alpha
    void Blend(int x, int y, const Colour& src, float coverage)
    {
        // This test does the clipping for DrawText and LoadImageInto, which pass positions outside
        // the canvas as they come.
        if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0) return;
        Colour& d = pixels[size_t(y) * width + x];
        // A source alpha of 0.5 at coverage 0.5 gives sa = 0.25. Over an opaque pixel oa is 0.25 +
        // 0.75 = 1 and the colour moves a quarter of the way to the source; over an empty pixel oa
        // is 0.25 and the colour is the source's own.
        float sa = src.a * std::min(coverage, 1.0f);
        float oa = sa + d.a * (1 - sa);
        // With no alpha on either side the divisions below would be 0 / 0, so the pixel becomes
        // transparent black.
        if (oa <= 0)
        {
            d = Colour{};
            return;
        }
        // Both colours are weighted by their share of the alpha and divided by the sum, because a
        // straight-alpha pixel must hold its full colour whatever its alpha is.
        d.r = (src.r * sa + d.r * d.a * (1 - sa)) / oa;
        d.g = (src.g * sa + d.g * d.a * (1 - sa)) / oa;
        d.b = (src.b * sa + d.b * d.a * (1 - sa)) / oa;
        d.a = oa;
    }

    // draws a shape given by its signed distance in pixels (negative inside) over a bounding box
    void Shape(float x0, float y0, float x1, float y1, const std::function<float(float, float)>& distance,
               const std::function<Colour(float, float)>& colour)
    {
        // the box is clamped to the canvas in floating point, so far-off shapes convert safely
        auto clampTo = [](float v, int limit) { return int(std::clamp(v, -1.0f, float(limit))); };
        // The box grows by a pixel because the soft edge reaches half a pixel beyond the shape. A
        // shape wholly to the left ends with ix1 = -1 and one wholly to the right starts at ix0 =
        // width; in both cases the loop does not run.
        int ix0 = std::max(0, clampTo(std::floor(x0) - 1, width));
        int iy0 = std::max(0, clampTo(std::floor(y0) - 1, height));
        int ix1 = std::min(width - 1, clampTo(std::ceil(x1) + 1, width));
        int iy1 = std::min(height - 1, clampTo(std::ceil(y1) + 1, height));
        for (int y = iy0; y <= iy1; y++)
            for (int x = ix0; x <= ix1; x++)
            {
                // The shape is sampled at the pixel's centre. A rectangle starting at x = 10
                // covers pixel 10 fully (centre 10.5, distance -0.5) and pixel 9 not at all
                // (centre 9.5, distance 0.5), so edges on whole coordinates stay sharp.
                float px = x + 0.5f, py = y + 0.5f;
                // The edge fades over one unit of distance: -0.5 gives full coverage, 0 gives half
                // and 0.5 gives none.
                float coverage = std::clamp(0.5f - distance(px, py), 0.0f, 1.0f);
                // The colour is asked for at the same point as the distance, which lets a shape
                // vary its colour inside, as the bee's stripes do.
                if (coverage > 0) Blend(x, y, colour(px, py), coverage);
            }
    }

    // Converts to RGBA bytes, clamping first and then rounding to the nearest: 0.5 becomes 127.5
    // and is stored as 128. The .vtx and PNG outputs use this result, while the JPEG branch in
    // main starts again from the float pixels.
    tools::Picture ToPicture() const
    {
        tools::Picture p;
        p.width = width;
        p.height = height;
        p.imageWidth = imageWidth;
        p.imageHeight = imageHeight;
        p.rgba.resize(pixels.size() * 4);
        for (size_t i = 0; i < pixels.size(); i++)
        {
            const Colour& c = pixels[i];
            p.rgba[i * 4 + 0] = uint8_t(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
            p.rgba[i * 4 + 1] = uint8_t(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
            p.rgba[i * 4 + 2] = uint8_t(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
            p.rgba[i * 4 + 3] = uint8_t(std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255));
        }
        return p;
    }
};

constexpr float kPi = 3.14159265358979f;

// Turns the point into the ellipse's own axes and measures k, its radius relative to the rim:
// below 1 inside, 1 on the rim. Scaling by the smaller radius is exact for a circle, where it
// gives d - r, and an estimate otherwise: with rx = 20 and ry = 10, a point 25 along the long axis
// gives 0.25 * 10 = 2.5.
float EllipseDistance(float px, float py, float cx, float cy, float rx, float ry, float radians)
{
    float c = std::cos(radians), s = std::sin(radians);
    float u = (px - cx) * c + (py - cy) * s;
    float v = -(px - cx) * s + (py - cy) * c;
    float k = std::sqrt((u / rx) * (u / rx) + (v / ry) * (v / ry));
    return (k - 1) * std::min(rx, ry);
}

// Distance to the nearest point of the segment, without a sign; callers subtract half the line's
// width to get a shape, which makes the ends round.
float SegmentDistance(float px, float py, float x1, float y1, float x2, float y2)
{
    float dx = x2 - x1, dy = y2 - y1;
    float len2 = dx * dx + dy * dy;
    // t is the place of that nearest point along the segment, held between the two ends. A segment
    // of length 0 uses t = 0 and so becomes a single point, drawn as a dot.
    float t = len2 > 0 ? std::clamp(((px - x1) * dx + (py - y1) * dy) / len2, 0.0f, 1.0f) : 0.0f;
    float ex = px - (x1 + t * dx), ey = py - (y1 + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// r is the distance from the centre to a corner, and at radians = 0 one corner points along +x.
// For 4 sides and r = 10 the rim lies at 10 in that direction and at 10 * cos(45 degrees), about
// 7.07, in the middle of an edge.
float PolygonDistance(float px, float py, float cx, float cy, float r, int sides, float radians)
{
    // distance to a regular polygon through its nearest edge's outward normal
    float a = std::atan2(py - cy, px - cx) - radians;
    float sector = 2 * kPi / sides;
    // Folds the angle into one sector and measures it from the middle of that sector's edge. fmod
    // keeps the sign of its input, so adding a sector and taking fmod again brings negative angles
    // into range.
    float local = std::fmod(std::fmod(a, sector) + sector, sector) - sector / 2;
    float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
    return d * std::cos(local) - r * std::cos(sector / 2);
}

float TriangleDistance(float px, float py, const float* x, const float* y)
{
    // the largest signed distance to the three edge lines; exact inside, close enough at the rim
    float area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    // The sign of the area tells which way the corners run. Multiplying by it keeps the inside
    // negative for either order, so a script may list the corners as it likes.
    float sign = area < 0 ? -1.0f : 1.0f;
    float d = -1e9f;
    for (int i = 0; i < 3; i++)
    {
        int j = (i + 1) % 3;
        float ex = x[j] - x[i], ey = y[j] - y[i];
        float len = std::sqrt(ex * ex + ey * ey);
        // Two equal corners leave an edge without direction. The huge distance gives zero
        // coverage, so such a triangle draws nothing and the division below is avoided.
        if (len <= 0) return 1e9f;
        d = std::max(d, sign * ((px - x[i]) * ey - (py - y[i]) * ex) / len);
    }
    return d;
}

// The bounding box is a square of the larger radius, which holds the ellipse at whatever angle it
// is turned.
void DrawEllipse(Canvas& cv, float cx, float cy, float rx, float ry, float radians, Colour c)
{
    float m = std::max(rx, ry);
    cv.Shape(
        cx - m, cy - m, cx + m, cy + m,
        [=](float x, float y) { return EllipseDistance(x, y, cx, cy, rx, ry, radians); },
        [=](float, float) { return c; });
}

// w is the full width. Widening the box by w on each side leaves more room than the w / 2 by which
// the round ends stick out.
void DrawLine(Canvas& cv, float x1, float y1, float x2, float y2, float w, Colour c)
{
    cv.Shape(
        std::min(x1, x2) - w, std::min(y1, y2) - w, std::max(x1, x2) + w, std::max(y1, y2) + w,
        [=](float x, float y) { return SegmentDistance(x, y, x1, y1, x2, y2) - w / 2; },
        [=](float, float) { return c; });
}

// Paints from back to front: for each petal a darker, slightly larger ellipse and then the petal
// itself, so that a shaded rim remains where neighbours overlap. The centre comes last and covers
// the inner ends of the petals, which start about 0.08 r from the middle.
void DrawFlower(Canvas& cv, float cx, float cy, float r, int petals, Colour petal, Colour centre)
{
    Colour shade = Mix(petal, Colour{0, 0, 0, petal.a}, 0.25f);
    for (int i = 0; i < petals; i++)
    {
        // Starting at minus a quarter turn puts the first petal straight up, since y grows
        // downwards.
        float a = 2 * kPi * i / petals - kPi / 2;
        // A petal sits 0.55 r out and its shaded ellipse is 0.47 r long each way, so the flower
        // reaches 1.02 r, slightly beyond the given radius.
        float px = cx + std::cos(a) * r * 0.55f, py = cy + std::sin(a) * r * 0.55f;
        DrawEllipse(cv, px, py, r * 0.47f, r * 0.24f, a, shade);
        DrawEllipse(cv, px, py, r * 0.42f, r * 0.19f, a, petal);
    }
    DrawEllipse(cv, cx, cy, r * 0.3f, r * 0.3f, 0, Mix(centre, Colour{0, 0, 0, centre.a}, 0.3f));
    DrawEllipse(cv, cx, cy, r * 0.25f, r * 0.25f, 0, centre);
}

// Draws the bee from parts whose positions and sizes are fractions of len, so it scales as a
// whole. Later parts cover earlier ones, and the order of the calls is therefore the order from
// back to front.
void DrawBee(Canvas& cv, float cx, float cy, float len, float radians)
{
    float c = std::cos(radians), s = std::sin(radians);
    // Maps the bee's own frame to the canvas: u runs from tail to head and v across the body, with
    // negative v upwards when radians is 0. A positive angle turns the bee clockwise on the
    // screen.
    auto at = [&](float u, float v, float& x, float& y)
    {
        x = cx + u * c - v * s;
        y = cy + u * s + v * c;
    };
    float x, y, x2, y2;
    // wings behind the body, a little see-through
    Colour wing = FromArgb(0xB0E8F4FF);
    at(-0.08f * len, -0.34f * len, x, y);
    DrawEllipse(cv, x, y, 0.26f * len, 0.14f * len, radians - 0.5f, wing);
    at(0.14f * len, -0.36f * len, x, y);
    DrawEllipse(cv, x, y, 0.22f * len, 0.12f * len, radians + 0.4f, wing);
    // stinger
    at(-0.5f * len, 0, x, y);
    at(-0.62f * len, 0, x2, y2);
    DrawLine(cv, x, y, x2, y2, 0.05f * len, FromArgb(0xFF2A2118));
    // striped body: the colour depends on the position along the body's axis
    float rx = 0.5f * len, ry = 0.3f * len;
    Colour yellow = FromArgb(0xFFF5C42C), dark = FromArgb(0xFF2A2118);
    // The box uses the longer half-axis rx in both directions, so it holds the body at any angle.
    cv.Shape(
        cx - rx, cy - rx, cx + rx, cy + rx,
        [=](float px, float py) { return EllipseDistance(px, py, cx, cy, rx, ry, radians); },
        [=](float px, float py)
        {
            // The same u as in EllipseDistance, so the stripes turn with the body.
            float u = (px - cx) * c + (py - cy) * s;
            // Counts bands of 0.2 len from the tail end: u = -0.5 len gives 0 and u = 0.28 len
            // gives 3.9.
            float band = (u + rx) / (0.2f * len);
            // The last 45 percent of a band is dark. Within the limits on u this makes four
            // stripes, for example from u = -0.19 len to -0.1 len, and leaves both ends of the
            // body yellow.
            bool stripe = u > -0.38f * len && u < 0.28f * len && std::fmod(band, 1.0f) > 0.55f;
            return stripe ? dark : yellow;
        });
    // head with an eye
    at(0.5f * len, 0, x, y);
    DrawEllipse(cv, x, y, 0.2f * len, 0.2f * len, 0, dark);
    at(0.56f * len, -0.06f * len, x, y);
    DrawEllipse(cv, x, y, 0.06f * len, 0.06f * len, 0, FromArgb(0xFFFFFFFF));
    // antennae
    at(0.58f * len, -0.15f * len, x, y);
    at(0.75f * len, -0.38f * len, x2, y2);
    DrawLine(cv, x, y, x2, y2, 0.035f * len, dark);
    at(0.5f * len, -0.17f * len, x, y);
    at(0.6f * len, -0.42f * len, x2, y2);
    DrawLine(cv, x, y, x2, y2, 0.035f * len, dark);
}

void DrawHoneycomb(Canvas& cv, float r, float w, Colour c)
{
    // pointy-top hexagons in offset rows
    float dx = std::sqrt(3.0f) * r, dy = 1.5f * r;
    // Rows and columns start at -1 and run until the centre is a radius past the far edge, so
    // cells cut by the canvas border are drawn too. Both steps depend on r: with r = 0 the loops
    // would not end, which is why Run demands a radius of at least 2.
    for (int row = -1; row * dy < cv.height + r; row++)
        for (int col = -1; col * dx < cv.width + r; col++)
        {
            // Odd rows are shifted by half a cell. The bit test also counts row -1 as odd, which a
            // test for row % 2 == 1 would not.
            float cx = col * dx + ((row & 1) ? dx / 2 : 0), cy = row * dy;
            cv.Shape(
                cx - r - w, cy - r - w, cx + r + w, cy + r + w,
                [=](float x, float y)
                { return std::fabs(PolygonDistance(x, y, cx, cy, r * 0.866f, 6, kPi / 6)) - w / 2; },
                [=](float, float) { return c; });
        }
}

// info keeps pointers into data, so the bytes must stay in place as long as info is used, and a
// copied Font would still refer to the first one's buffer. After data is replaced, stbtt_InitFont
// has to run again, as the 'font' command does.
struct Font
{
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    bool loaded = false;
};

bool LoadFile(const std::string& path, std::vector<unsigned char>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Draws one line of text, moving the pen by each glyph's advance and the kerning with the next
// character. Nothing wraps, and parts outside the canvas are clipped by Blend.
void DrawText(Canvas& cv, const Font& font, float x, float baseline, float height, Colour colour,
              const std::vector<uint32_t>& text)
{
    // height is the distance from the font's ascent to its descent in pixels, not the height of a
    // capital letter.
    float scale = stbtt_ScaleForPixelHeight(&font.info, height);
    float pen = x;
    for (size_t i = 0; i < text.size(); i++)
    {
        int glyph = stbtt_FindGlyphIndex(&font.info, int(text[i]));
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&font.info, glyph, &advance, &bearing);
        // The fraction of the pen position goes into the rasteriser and the whole part into ox, so
        // letter spacing is not rounded to pixels. A pen at 12.3 gives a shift of 0.3 and a bitmap
        // placed from 12. The baseline, in contrast, is rounded to a whole pixel.
        float shift = pen - std::floor(pen);
        int x0, y0, x1, y1;
        stbtt_GetGlyphBitmapBoxSubpixel(&font.info, glyph, scale, scale, shift, 0, &x0, &y0, &x1, &y1);
        int w = x1 - x0, h = y1 - y0;
        // A glyph without an outline, such as a space, has an empty box; it draws nothing but
        // still advances the pen.
        if (w > 0 && h > 0)
        {
            std::vector<unsigned char> bitmap(size_t(w) * h);
            stbtt_MakeGlyphBitmapSubpixel(&font.info, bitmap.data(), w, h, w, scale, scale, shift, 0, glyph);
            // x0 and y0 are offsets from the pen and the baseline, and y0 is usually negative
            // because the glyph stands above the baseline.
            int ox = int(std::floor(pen)) + x0, oy = int(std::lround(baseline)) + y0;
            for (int yy = 0; yy < h; yy++)
                for (int xx = 0; xx < w; xx++)
                    cv.Blend(ox + xx, oy + yy, colour, bitmap[size_t(yy) * w + xx] / 255.0f);
        }
        pen += advance * scale;
        if (i + 1 < text.size())
            pen += scale * stbtt_GetCodepointKernAdvance(&font.info, int(text[i]), int(text[i + 1]));
    }
}

// Returns the part before the last slash, or "." for a bare name. For "/a.pic" the result is
// empty, which still works because callers append "/" and the file name.
std::string Directory(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The lower-case text after the last dot, or an empty string without one, so "OUT.PNG" and
// "out.png" are treated alike.
std::string Ending(const std::string& path)
{
    size_t dot = path.find_last_of('.');
    std::string e = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    return e;
}

// With create the canvas takes the image's size and ox and oy are ignored; otherwise the image is
// blended over the canvas with its corner at ox, oy, and whatever falls outside is dropped.
bool LoadImageInto(Canvas& cv, const std::string& path, int ox, int oy, bool create)
{
    int w = 0, h = 0, n = 0;
    // The final 4 makes stb_image deliver RGBA whatever the file holds, so the loop can step by
    // four bytes; n only receives the file's own channel count.
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!px)
    {
        std::fprintf(stderr, "Cannot read image '%s'.\n", path.c_str());
        return false;
    }
    if (create) cv.Create(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            const unsigned char* p = px + (size_t(y) * w + x) * 4;
            Colour c{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
            // A new canvas takes the pixels as they are. Blend would turn fully transparent ones
            // into transparent black and lose the colour stored under them.
            if (create)
                cv.pixels[size_t(y) * w + x] = c;
            else
                cv.Blend(ox + x, oy + y, c, 1.0f);
        }
    stbi_image_free(px);
    return true;
}

// runs one script line on the canvas; false after a message
bool Run(const tools::Recipe& recipe, const tools::RecipeLine& line, Canvas& cv, Font& font,
         const std::string& fontDir)
{
    const std::string& cmd = line.words[0];
    std::vector<double> n;
    // Reads count numbers into n, beginning at word from; word 0 is the command itself. n is
    // overwritten on each call, so a command reads its numbers in one go.
    auto numbers = [&](size_t from, size_t count)
    {
        n.assign(count, 0.0);
        for (size_t i = 0; i < count; i++)
            if (!recipe.Number(line, from + i, n[i])) return false;
        return true;
    };
    uint32_t c1 = 0, c2 = 0;
    // A canvas of width 0 has no pixels to draw on, so other commands are refused until 'size' has
    // succeeded.
    if (cmd != "size" && cv.width == 0)
    {
        recipe.Fail(line.number, "the script must begin with 'size'");
        return false;
    }
    if (cmd == "size" || cmd == "image")
    {
        if (!numbers(1, 2)) return false;
        if (n[0] < 1 || n[1] < 1 || n[0] > 8192 || n[1] > 8192)
        {
            recipe.Fail(line.number, "size out of range (1 to 8192)");
            return false;
        }
        int w = int(n[0]), h = int(n[1]);
        if (cmd == "size")
            cv.Create(w, h);
        else if (w > cv.width || h > cv.height)
        {
            recipe.Fail(line.number, "the image part is larger than the canvas");
            return false;
        }
        else
            cv.imageWidth = w, cv.imageHeight = h;
        return true;
    }
    if (cmd == "fill")
    {
        if (!recipe.Colour(line, 1, c1)) return false;
        // Replaces the pixels, alpha included, whereas 'gradient' blends over what is already
        // there.
        std::fill(cv.pixels.begin(), cv.pixels.end(), FromArgb(c1));
        return true;
    }
    if (cmd == "gradient")
    {
        std::string kind = line.words.size() > 1 ? line.words[1] : "";
        if (kind == "vertical" || kind == "horizontal")
        {
            if (!recipe.Colour(line, 2, c1) || !recipe.Colour(line, 3, c2)) return false;
            Colour a = FromArgb(c1), b = FromArgb(c2);
            for (int y = 0; y < cv.height; y++)
                for (int x = 0; x < cv.width; x++)
                {
                    // Sampled at pixel centres, so the two end colours are approached but not
                    // reached: with a height of 4, t is 0.125, 0.375, 0.625 and 0.875.
                    float t = kind == "vertical" ? (y + 0.5f) / cv.height : (x + 0.5f) / cv.width;
                    cv.Blend(x, y, Mix(a, b, t), 1.0f);
                }
            return true;
        }
        if (kind == "radial")
        {
            if (!numbers(2, 3) || !recipe.Colour(line, 5, c1) || !recipe.Colour(line, 6, c2)) return false;
            Colour a = FromArgb(c1), b = FromArgb(c2);
            for (int y = 0; y < cv.height; y++)
                for (int x = 0; x < cv.width; x++)
                {
                    // The distance from the centre as a fraction of the radius; beyond the radius
                    // the clamp below keeps the second colour.
                    float d = std::hypot(x + 0.5f - float(n[0]), y + 0.5f - float(n[1])) / float(n[2]);
                    cv.Blend(x, y, Mix(a, b, std::clamp(d, 0.0f, 1.0f)), 1.0f);
                }
            return true;
        }
        recipe.Fail(line.number, "gradient must be vertical, horizontal or radial");
        return false;
    }
    if (cmd == "rect")
    {
        if (!numbers(1, 4) || !recipe.Colour(line, 5, c1)) return false;
        float x = float(n[0]), y = float(n[1]), w = float(n[2]), h = float(n[3]);
        Colour c = FromArgb(c1);
        cv.Shape(
            x, y, x + w, y + h,
            [=](float px, float py)
            { return std::max(std::max(x - px, px - (x + w)), std::max(y - py, py - (y + h))); },
            [=](float, float) { return c; });
        return true;
    }
    if (cmd == "circle")
    {
        if (!numbers(1, 3) || !recipe.Colour(line, 4, c1)) return false;
        DrawEllipse(cv, float(n[0]), float(n[1]), float(n[2]), float(n[2]), 0, FromArgb(c1));
        return true;
    }
    if (cmd == "ring")
    {
        if (!numbers(1, 4) || !recipe.Colour(line, 5, c1)) return false;
        float cx = float(n[0]), cy = float(n[1]), r = float(n[2]), w = float(n[3]);
        Colour c = FromArgb(c1);
        // The absolute distance to the circle of radius r, less half the width, gives a band
        // centred on that circle: r = 20 and w = 4 cover radii from 18 to 22.
        cv.Shape(
            cx - r - w, cy - r - w, cx + r + w, cy + r + w,
            [=](float px, float py) { return std::fabs(std::hypot(px - cx, py - cy) - r) - w / 2; },
            [=](float, float) { return c; });
        return true;
    }
    if (cmd == "ellipse")
    {
        if (!numbers(1, 5) || !recipe.Colour(line, 6, c1)) return false;
        DrawEllipse(cv, float(n[0]), float(n[1]), float(n[2]), float(n[3]), float(n[4]) * kPi / 180,
                    FromArgb(c1));
        return true;
    }
    if (cmd == "polygon")
    {
        if (!numbers(1, 5) || !recipe.Colour(line, 6, c1)) return false;
        float cx = float(n[0]), cy = float(n[1]), r = float(n[2]), a = float(n[4]) * kPi / 180;
        if (n[3] < 3 || n[3] > 64)
        {
            recipe.Fail(line.number, "a polygon has 3 to 64 sides");
            return false;
        }
        // A fraction is cut off after the range check, so 5.7 sides make a pentagon.
        int sides = int(n[3]);
        Colour c = FromArgb(c1);
        cv.Shape(
            cx - r, cy - r, cx + r, cy + r,
            [=](float px, float py) { return PolygonDistance(px, py, cx, cy, r, sides, a); },
            [=](float, float) { return c; });
        return true;
    }
    if (cmd == "line")
    {
        if (!numbers(1, 5) || !recipe.Colour(line, 6, c1)) return false;
        DrawLine(cv, float(n[0]), float(n[1]), float(n[2]), float(n[3]), float(n[4]), FromArgb(c1));
        return true;
    }
    if (cmd == "triangle")
    {
        if (!numbers(1, 6) || !recipe.Colour(line, 7, c1)) return false;
        float x[3] = {float(n[0]), float(n[2]), float(n[4])}, y[3] = {float(n[1]), float(n[3]), float(n[5])};
        Colour c = FromArgb(c1);
        cv.Shape(
            *std::min_element(x, x + 3), *std::min_element(y, y + 3), *std::max_element(x, x + 3),
            *std::max_element(y, y + 3), [=](float px, float py) { return TriangleDistance(px, py, x, y); },
            [=](float, float) { return c; });
        return true;
    }
    if (cmd == "honeycomb")
    {
        if (!numbers(1, 2) || !recipe.Colour(line, 3, c1)) return false;
        if (n[0] < 2)
        {
            recipe.Fail(line.number, "honeycomb cells need a radius of at least 2");
            return false;
        }
        DrawHoneycomb(cv, float(n[0]), float(n[1]), FromArgb(c1));
        return true;
    }
    if (cmd == "flower")
    {
        if (!numbers(1, 4) || !recipe.Colour(line, 5, c1) || !recipe.Colour(line, 6, c2)) return false;
        if (n[3] < 3 || n[3] > 64)
        {
            recipe.Fail(line.number, "a flower has 3 to 64 petals");
            return false;
        }
        DrawFlower(cv, float(n[0]), float(n[1]), float(n[2]), int(n[3]), FromArgb(c1), FromArgb(c2));
        return true;
    }
    if (cmd == "bee")
    {
        if (!numbers(1, 4)) return false;
        DrawBee(cv, float(n[0]), float(n[1]), float(n[2]), float(n[3]) * kPi / 180);
        return true;
    }
    if (cmd == "font")
    {
        if (line.words.size() < 2)
        {
            recipe.Fail(line.number, "'font' needs a file name");
            return false;
        }
        std::string beside = Directory(recipe.Path()) + "/" + line.words[1];
        // The file beside the script wins over one of the same name in fontDir.
        if (!LoadFile(beside, font.data) && !LoadFile(fontDir + "/" + line.words[1], font.data))
        {
            recipe.Fail(line.number, "font '" + line.words[1] + "' not found");
            return false;
        }
        font.loaded = stbtt_InitFont(&font.info, font.data.data(), 0) != 0;
        if (!font.loaded) recipe.Fail(line.number, "font '" + line.words[1] + "' cannot be read");
        return font.loaded;
    }
    if (cmd == "text")
    {
        if (!numbers(1, 3) || !recipe.Colour(line, 4, c1)) return false;
        std::vector<uint32_t> text;
        // The text is the sixth word, after the command, three numbers and the colour.
        if (line.words.size() < 6 || !tools::DecodeUtf8(line.words[5], text))
        {
            recipe.Fail(line.number, "'text' needs a UTF-8 text");
            return false;
        }
        if (!font.loaded)
        {
            recipe.Fail(line.number, "'text' needs a 'font' first");
            return false;
        }
        DrawText(cv, font, float(n[0]), float(n[1]), float(n[2]), FromArgb(c1), text);
        return true;
    }
    if (cmd == "load")
    {
        if (line.words.size() < 2 || !numbers(2, 2)) return false;
        return LoadImageInto(cv, Directory(recipe.Path()) + "/" + line.words[1], int(n[0]), int(n[1]), false);
    }
    if (cmd == "noise")
    {
        if (!numbers(1, 2)) return false;
        uint32_t seed = uint32_t(int64_t(n[1]));
        for (Colour& c : cv.pixels)
        {
            // A linear congruential generator with natural 32-bit wrap-around. It steps once per
            // pixel in row order, so the same seed and canvas size give the same grain on each
            // run.
            seed = seed * 69069u + 1u;
            // Takes 16 of the middle bits and maps them to -0.5 to 0.5, so an amount of 0.1 shifts
            // a pixel by 0.05 at most. One shift serves red, green and blue, which changes the
            // brightness and not the tint, apart from clamping.
            float g = ((seed >> 8) & 0xFFFF) / 65535.0f - 0.5f;
            float k = float(n[0]) * g;
            c.r = std::clamp(c.r + k, 0.0f, 1.0f);
            c.g = std::clamp(c.g + k, 0.0f, 1.0f);
            c.b = std::clamp(c.b + k, 0.0f, 1.0f);
        }
        return true;
    }
    recipe.Fail(line.number, "unknown command '" + cmd + "'");
    return false;
}

// The smallest power of two not below v: 300 gives 512 and 256 stays 256.
int NextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v)
        p *= 2;
    return p;
}

} // namespace

// Builds a canvas from the script or the image, then encodes it by the output's ending. Exit code
// 2 stands for wrong usage or an unknown output ending, 1 for a failure while reading, drawing or
// writing.
int main(int argc, char** argv)
{
    std::string input, output, fontDir = "/usr/share/fonts/truetype/dejavu";
    for (int i = 1; i < argc; i++)
    {
        // A "--fonts" without a value after it falls through and is taken as a file name; names
        // after the second are ignored.
        std::string a = argv[i];
        if (a == "--fonts" && i + 1 < argc)
            fontDir = argv[++i];
        else if (input.empty())
            input = a;
        else if (output.empty())
            output = a;
    }
    if (input.empty() || output.empty())
    {
        std::fprintf(stderr,
                     "usage: picmake <script.pic | image.png> <out.vtx|out.jpg|out.png> [--fonts DIR]\n");
        return 2;
    }

    Canvas cv;
    std::string inEnding = Ending(input);
    if (inEnding == "pic")
    {
        tools::Recipe recipe;
        if (!recipe.Load(input)) return 1;
        Font font;
        // The first line that fails ends the program before anything is written, so an existing
        // output file is left alone.
        for (const tools::RecipeLine& line : recipe.Lines())
            if (!Run(recipe, line, cv, font, fontDir)) return 1;
        if (cv.width == 0)
        {
            std::fprintf(stderr, "%s: the script draws nothing (no 'size').\n", input.c_str());
            return 1;
        }
    }
    else
    {
        // an image file becomes the picture part of a texture padded to powers of two
        Canvas image;
        if (!LoadImageInto(image, input, 0, 0, true)) return 1;
        // Create sets the image part to the padded size, so the true size is put back right after
        // it. A 300 x 200 image gets a 512 x 256 canvas with the picture at the top left and
        // transparent pixels around it.
        cv.Create(NextPowerOfTwo(image.width), NextPowerOfTwo(image.height));
        cv.imageWidth = image.width;
        cv.imageHeight = image.height;
        for (int y = 0; y < image.height; y++)
            std::copy_n(image.pixels.begin() + size_t(y) * image.width, image.width,
                        cv.pixels.begin() + size_t(y) * cv.width);
    }

    tools::Picture picture = cv.ToPicture();
    std::string outEnding = Ending(output);
    if (outEnding == "vtx") return tools::WriteVtx(output, picture) ? 0 : 1;
    if (outEnding == "jpg" || outEnding == "png")
    {
        std::vector<uint8_t> bytes;
        // The encoder may hand over its output in several pieces, so the sink appends to the
        // vector. It captures nothing because stb_image_write takes a plain function pointer; the
        // vector arrives through context.
        auto sink = [](void* context, void* data, int size)
        {
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        };
        int ok = 0;
        if (outEnding == "jpg")
        {
            // JPEG keeps no alpha: the picture is laid over white first
            std::vector<uint8_t> rgb(size_t(cv.width) * cv.height * 3);
            for (size_t i = 0; i < cv.pixels.size(); i++)
            {
                // Mixing from white by the pixel's own alpha lays it over white: black at alpha
                // 0.25 becomes 0.75 grey. The alpha of the result is not used.
                Colour c = Mix(Colour{1, 1, 1, 1}, cv.pixels[i], cv.pixels[i].a);
                rgb[i * 3 + 0] = uint8_t(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
                rgb[i * 3 + 1] = uint8_t(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
                rgb[i * 3 + 2] = uint8_t(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
            }
            ok = stbi_write_jpg_to_func(sink, &bytes, cv.width, cv.height, 3, rgb.data(), 92);
        }
        else
            ok = stbi_write_png_to_func(sink, &bytes, cv.width, cv.height, 4, picture.rgba.data(),
                                        cv.width * 4);
        if (!ok)
        {
            std::fprintf(stderr, "Cannot encode '%s'.\n", output.c_str());
            return 1;
        }
        return tools::WriteWholeFile(output, bytes) ? 0 : 1;
    }
    std::fprintf(stderr, "Cannot write '%s'. The ending must be .vtx, .jpg or .png.\n", output.c_str());
    return 2;
}
