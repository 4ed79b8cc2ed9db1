// The GUI's one text primitive: a widget that lays out a markup string as one quad per glyph of a 16 x 16
// bitmap font, all in one model. "#" codes change colour, alpha and size from there on, byte FF escapes
// glyphs beyond 255, a line feed starts a line and long lines wrap on their last blank. Any bytes are safe.
#pragma once

#include "base/cString.h"
#include "base/cVector3.h"
#include "gui/cInterfaceObject.h"

#include <cstdint>

class cFont;
class cModel;

class cText : public cInterfaceObject
{
public:
    static const int kMaxBytes = 65535;  // positions are 16-bit
    static const int kMaxGlyphs = 16384; // four vertices each under 16-bit indices

    cText();
    ~cText() override;

    void Update(float step, float dt) override; // the colour fade, then the widget's
    void Rebuild() override;                    // the layout

    void SetText(const cString& newText); // an equal text changes nothing
    cString GetText() const { return text; }
    void SetFont(const cString& fontName); // through the GUI root, loaded when missing
    cFont* GetFont() const { return font; }
    void SetFormat(int newAlignment, uint32_t top, float newCharWidth, float newCharHeight, float newSpacing,
                   uint32_t bottom, float newLineSpacing);
    void SetColors(uint32_t top, uint32_t bottom);
    void FadeColors(uint32_t targetTop, uint32_t targetBottom, float seconds);
    void SetOffset(const cVector3& newOffset) { offset = newOffset; }
    const cVector3& GetOffset() const { return offset; }
    void SetBillboard(bool on);
    float GetExtentWidth() const { return extentWidth; }
    float GetExtentHeight() const { return extentHeight; }
    uint32_t GetTopColor() const { return topColor; }
    uint32_t GetBottomColor() const { return bottomColor; }
    cModel* GetGlyphModel() const { return glyphModel; }

    // written directly by the widgets that own a text, followed by MarkDirty
    float charWidth;
    float charHeight;
    float spacing;     // after each glyph, a fraction of the char width
    float lineSpacing; // between lines, a fraction of the char height
    int alignment;     // 0 left, 1 centre, 2 right
    bool proportional; // advances from the font; false: fixed

private:
    struct Layout; // the running values of one layout

    float Measure(const Layout& run, int from, int& budget) const; // the line opening at a glyph
    float GlyphWidth(int glyph, float cellWidth) const;
    uint8_t Byte(int i) const; // 0 past the end
    // while no fade and no timed move run, a text's update is the body's, which its parent may leave out
    void NoteUpdateAsBody();

    cString text;
    int length;  // bytes laid out: the text up to kMaxBytes
    cFont* font; // the GUI root's
    uint32_t topColor;
    uint32_t bottomColor;
    cModel* glyphModel; // in the model list
    cVector3 offset;
    float fadeElapsed;
    float fadeDuration; // 0: no fade running
    uint32_t fadeStartTop, fadeStartBottom;
    uint32_t fadeTargetTop, fadeTargetBottom;
    float extentWidth, extentHeight;
};
