/*
 * Turns a string with inline codes into textured quads in a single model. The setters store their
 * values and mark the widget dirty, and the next transform runs Rebuild, which walks the bytes
 * once while codes alter a running Layout. At the first glyph of each line Measure looks ahead for
 * the line's width and the number of glyphs that fit, which drives both alignment and wrapping.
 * Update blends the colours during a fade and asks for a new layout each time, since colours are
 * stored in the vertices. Without a font the model is left empty.
 */
#include "gui/cText.h"

#include "base/ColorHelpers.h"
#include "base/cMemoryPool.h"
#include "gui/cInterface.h"
#include "render/cFont.h"
#include "render/cModel.h"
#include "render/QuadIndices.h"

#include <cstring>
#include <typeinfo>

namespace
{

using Vertex = VertexDiffuseTex1;

const uint8_t kLineFeed = 10;
const uint8_t kBlank = 32;
const uint8_t kEscape = 0xFF;

// the RGB a colour code's argument stands for; false for an argument outside the table
bool TableColour(uint8_t argument, uint32_t own, uint32_t& rgb)
{
    switch (argument)
    {
    case 'r':
        rgb = 0xFF0000;
        return true;
    case 'g':
        rgb = 0x00FF00;
        return true;
    case 'b':
        rgb = 0x4040FF;
        return true;
    case 'y':
        rgb = 0xFFFF00;
        return true;
    case 'c':
        rgb = 0x00FFFF;
        return true;
    case 'm':
        rgb = 0xFF00FF;
        return true;
    case 'a':
        rgb = 0xFFFFFF;
        return true;
    case 'k':
        rgb = 0x000000;
        return true;
    // Returns to the text's own colour, whatever codes came before.
    case '0':
        rgb = own & 0x00FFFFFF;
        return true;
    default:
        return false;
    }
}

// Gives the alpha as a plain 0 to 255 value, which the caller shifts into the top byte. An unknown
// argument leaves alpha unset, so it may be read only after a true result.
bool TableAlpha(uint8_t argument, uint32_t own, uint32_t& alpha)
{
    switch (argument)
    {
    case '0':
        alpha = own >> 24;
        return true;
    case '1':
        alpha = 0x40;
        return true;
    case '2':
        alpha = 0x80;
        return true;
    case '3':
        alpha = 0xC0;
        return true;
    case '4':
        alpha = 0xFF;
        return true;
    default:
        return false;
    }
}

} // namespace

struct cText::Layout
{
    // Cell size and first line's top; size codes change them for the rest of the text, not just
    // for the current line.
    float W, H, Y0;
    uint32_t top, bottom;
    float x;
    int L; // line
    int n; // glyphs on this line
    // Starts at 1 on each line so that the first glyph gets past the wrap test; Measure then
    // replaces it with the real count.
    int B; // glyphs this line may still take
    int q; // quads
};

cText::cText()
    : charWidth(16), charHeight(24), spacing(0.125f), lineSpacing(0), alignment(0), proportional(true),
      length(0), font(nullptr), topColor(0xFFFFFFFF), bottomColor(0xFFFFFFFF), glyphModel(nullptr),
      offset(0, 0, 0), fadeElapsed(0), fadeDuration(0), fadeStartTop(0), fadeStartBottom(0), fadeTargetTop(0),
      fadeTargetBottom(0), extentWidth(0), extentHeight(0)
{
    type = "TEXT";
    glyphModel = NEW cModel;
    // Has to match Vertex, the struct through which Rebuild writes the raw buffer.
    glyphModel->SetVertexFormat(VERTEX_XYZ_DIFFUSE_TEX1);
    AddModel(glyphModel);
    clipModels = false;
    MarkDirty();
}

cText::~cText() {}

void cText::SetText(const cString& newText)
{
    if (newText == text) return;
    text = newText;
    int bytes = text.GetLength();
    // Only the layout is capped; GetText still returns the whole string.
    length = bytes < kMaxBytes ? bytes : kMaxBytes;
    MarkDirty();
}

void cText::SetFont(const cString& fontName)
{
    cInterface* gui = cInterface::Get();
    // Without a GUI root the font becomes null, and the next layout empties the model.
    cFont* wanted = gui ? gui->GetFont(true, fontName) : nullptr;
    if (wanted == font) return;
    font = wanted;
    glyphModel->SetTexture(font ? font->GetTexture() : nullptr);
    glyphModel->SetMaterial("SYSTEM/blendedgui");
    MarkDirty();
}

void cText::SetFormat(int newAlignment, uint32_t top, float newCharWidth, float newCharHeight,
                      float newSpacing, uint32_t bottom, float newLineSpacing)
{
    alignment = newAlignment;
    topColor = top;
    charWidth = newCharWidth;
    charHeight = newCharHeight;
    spacing = newSpacing;
    bottomColor = bottom;
    lineSpacing = newLineSpacing;
    // A caller that wants fixed advances has to clear this after the call.
    proportional = true;
    MarkDirty();
}

void cText::SetColors(uint32_t top, uint32_t bottom)
{
    topColor = top;
    bottomColor = bottom;
    MarkDirty();
}

// Starts from the current colours, so a fade begun during another carries on without a jump. A
// duration of 0 means no fade, so the colours then stay as they are.
void cText::FadeColors(uint32_t targetTop, uint32_t targetBottom, float seconds)
{
    fadeStartTop = topColor;
    fadeStartBottom = bottomColor;
    fadeTargetTop = targetTop;
    fadeTargetBottom = targetBottom;
    fadeElapsed = 0;
    fadeDuration = seconds;
    NoteUpdateAsBody();
}

void cText::SetBillboard(bool on)
{
    glyphModel->SetBillboard(on);
}

void cText::Update(float step, float dt)
{
    if (fadeDuration != 0)
    {
        SetFrozen(false);
        fadeElapsed += step;
        // The clamp makes t end at exactly 1 and lets the equality test below detect the end.
        if (fadeElapsed > fadeDuration) fadeElapsed = fadeDuration;
        float t = fadeElapsed / fadeDuration;
        topColor = LerpColor(fadeStartTop, fadeTargetTop, t);
        bottomColor = LerpColor(fadeStartBottom, fadeTargetBottom, t);
        if (fadeElapsed == fadeDuration)
        {
            fadeDuration = fadeElapsed = 0;
            // A text faded out completely is frozen; the next fade lifts that above.
            if ((fadeTargetTop >> 24) == 0 && (fadeTargetBottom >> 24) == 0) SetFrozen(true);
        }
        MarkDirty();
    }
    cInterfaceObject::Update(step, dt);
    // Comes after the base update, because the fade or the timed move may just have ended.
    NoteUpdateAsBody();
}

void cText::NoteUpdateAsBody()
{
    // a class made from this one may do more in its update
    SetUpdateAsBody(fadeDuration == 0 && !(moveDelay > 0) && moveDuration == 0 &&
                    typeid(*this) == typeid(cText));
}

// The unsigned cast keeps bytes from 0x80 up positive, which the escape test and glyph arithmetic
// need.
uint8_t cText::Byte(int i) const
{
    // the terminator and whatever a cut-short code or escape reaches beyond it read as 0
    return i >= 0 && i < length ? uint8_t(text.CStr()[i]) : 0;
}

// Needs a font when proportional; Rebuild returns early without one. The index is clamped because
// an escape can give a glyph number outside the advance table.
float cText::GlyphWidth(int glyph, float cellWidth) const
{
    if (!proportional) return cellWidth * (1 + spacing);
    int entry = glyph < 0 ? 0 : glyph >= cFont::kGlyphCount ? cFont::kGlyphCount - 1 : glyph;
    return cellWidth * (font->GetAdvance(entry) + spacing);
}

// Counts glyphs up to a line feed, the end, or the last blank before the width is exceeded. With
// width 100 and fixed advances of 18, "hello you" passes 100 at the blank, so the budget is 5 and
// the result 90. A first word that is too wide runs over and breaks at the next blank. Codes add
// no width, and the cell width is the one in force where the line opens.
float cText::Measure(const Layout& run, int from, int& budget) const
{
    float m = 0, ms = 0;
    int k = 0, s = 0;
    for (int j = from; j < length;)
    {
        uint8_t b = Byte(j);
        if (b == kLineFeed) break;
        if (m > width && s != 0) break;
        if (b == kBlank)
        {
            s = k;
            ms = m;
        }
        if (b == '#')
        {
            j += 3;
            continue;
        }
        int glyph = b;
        if (b == kEscape)
        {
            glyph = (int(Byte(j + 1)) - 0x81) * 128 + Byte(j + 2);
            j += 3;
        }
        else
            j += 1;
        k++;
        m += GlyphWidth(glyph, run.W);
    }
    // Repeated after the loop because the last glyph before the end or a line feed may be the one
    // that went over.
    if (m > width && s != 0)
    {
        k = s;
        m = ms;
    }
    budget = k;
    return m;
}

void cText::Rebuild()
{
    extentWidth = extentHeight = 0;
    Layout run{charWidth, charHeight, offset.y, topColor, bottomColor, 0, 0, 0, 1, 0};
    if (!font)
    {
        glyphModel->SetVertexCount(0, false);
        glyphModel->SetIndexCount(0, 0, false);
        cInterfaceObject::Rebuild();
        return;
    }

    // one glyph per byte at most (a "#" at the end lays out the terminator), within the 16-bit indices
    int room = length + 1 < kMaxGlyphs ? length + 1 : kMaxGlyphs;
    // Room for the worst case; the counts are cut to the quads really written at the end.
    glyphModel->SetVertexCount(room * 4, true);
    glyphModel->SetIndexCount(0, room * 6, true);
    Vertex* vertices = reinterpret_cast<Vertex*>(glyphModel->GetVertexData());
    uint16_t* indices = reinterpret_cast<uint16_t*>(glyphModel->GetIndexData(0));
    // If the buffers are missing or too small, room 0 skips the loop and the model ends up empty.
    if (!vertices || !indices || glyphModel->GetVertexCount() < room * 4 ||
        glyphModel->GetIndexCount(0) < room * 6)
        room = 0;

    int i = 0;
    while (i < length && run.q < room)
    {
        if (Byte(i) == '#')
        {
            uint8_t code = Byte(i + 1);
            uint8_t argument = Byte(i + 2);
            bool read = true;
            uint32_t value;
            float v = float(int(argument) - '0');
            switch (code)
            {
            case '+':
                // "#+4" turns a 16 x 24 cell into 20 x 28 and raises Y0 by 2, which keeps the
                // first line centred when lines run down. "#-4" undoes it.
                run.W += v;
                run.H += v;
                run.Y0 -= v / 2;
                break;
            case '-':
                run.W -= v;
                run.H -= v;
                run.Y0 += v / 2;
                break;
            case 'C':
                // An unknown argument changes nothing, yet all three bytes are still consumed.
                if (TableColour(argument, topColor, value)) run.top = (run.top & 0xFF000000) | value;
                break;
            case 'c':
                if (TableColour(argument, bottomColor, value)) run.bottom = (run.bottom & 0xFF000000) | value;
                break;
            case 'O':
                // At zero running alpha the code is refused, so it cannot bring faded-out text
                // back.
                if ((run.top >> 24) == 0)
                    read = false;
                else if (TableAlpha(argument, topColor, value))
                    run.top = value << 24 | (run.top & 0x00FFFFFF);
                break;
            case 'o':
                if ((run.bottom >> 24) == 0)
                    read = false;
                else if (TableAlpha(argument, bottomColor, value))
                    run.bottom = value << 24 | (run.bottom & 0x00FFFFFF);
                break;
            default:
                read = false;
                break;
            }
            if (read)
            {
                i += 3;
                continue;
            }
            // the "#" is dropped; what follows it is a character, even a "#" or the terminator
            i += 1;
        }

        uint8_t b = Byte(i);
        // A spent budget swallows the byte it stops at, normally the blank at the wrap. If that
        // byte is a line feed, the two conditions together still make one break, not two.
        if (b == kLineFeed || run.B == 0)
        {
            run.L++;
            run.x = 0;
            run.n = 0;
            run.B = 1;
            i += 1;
            continue;
        }
        int glyph = b;
        int size = 1;
        if (b == kEscape)
        {
            // The bytes FF 83 05 give (0x83 - 0x81) * 128 + 5 = 261.
            glyph = (int(Byte(i + 1)) - 0x81) * 128 + Byte(i + 2);
            size = 3;
        }
        if (run.n == 0)
        {
            float m = Measure(run, i, run.B);
            if (alignment == 1)
                run.x += (width - m) / 2;
            else if (alignment == 2)
                run.x += width - m;
        }
        run.B--;
        run.n++;
        int entry = glyph < 0 ? 0 : glyph >= cFont::kGlyphCount ? cFont::kGlyphCount - 1 : glyph;
        float a = font->GetAdvance(entry);
        // Steps back over half the cell's unused width. With W 16, advance 0.5 and spacing 0.125
        // the pen goes back 4 here and forward 14 below, a net 10, the same as GlyphWidth returns;
        // the two have to agree or alignment drifts.
        if (proportional) run.x -= run.W * (1 - a) / 2;

        float top, bottom;
        float lineShift = lineSpacing * float(run.L) * run.H;
        if (linesRunDown)
        {
            top = run.Y0 + float(run.L) * run.H + lineShift;
            bottom = top + run.H;
        }
        else
        {
            top = run.Y0 - float(run.L) * run.H + lineShift;
            bottom = top - run.H;
        }
        // Glyph 65 sits in column 1, row 4, so u is 0.0625 and vv 0.25.
        float u = float(glyph % 16) / 16.0f;
        float vv = float(glyph / 16) / 16.0f;
        float left = offset.x + run.x;
        float right = left + run.W;
        Vertex* quad = vertices + 4 * run.q;
        quad[0] = {left, top, offset.z, run.top, u, vv};
        quad[1] = {right, top, offset.z, run.top, u + 1.0f / 16, vv};
        quad[2] = {left, bottom, offset.z, run.bottom, u, vv + 1.0f / 16};
        quad[3] = {right, bottom, offset.z, run.bottom, u + 1.0f / 16, vv + 1.0f / 16};
        WriteQuadIndices(indices, run.q);
        // The extents include the offset and the alignment shift, so they are far edges seen from
        // the widget's origin, not the bare size of the text.
        if (right > extentWidth) extentWidth = right;
        float reach = run.Y0 + float(run.L + 1) * run.H + lineShift;
        if (reach > extentHeight) extentHeight = reach;

        run.x += proportional ? run.W * (1 + spacing - (1 - a) / 2) : run.W * (1 + spacing);
        run.q++;
        i += size;
    }

    glyphModel->SetVertexCount(4 * run.q, false);
    glyphModel->SetIndexCount(0, 6 * run.q, false);
    cInterfaceObject::Rebuild();
}
