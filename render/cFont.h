// A font of the GUI: the texture of its glyphs and the advance width of every glyph code, read from the
// glyph-metrics file ".vfm". Laying out and drawing text is the text widgets' work; the texture is the
// resource manager's, which keeps it across world loads.
#pragma once

#include "base/cString.h"

class cTexture;

class cFont
{
public:
    static const int kGlyphCount = 1024;
    static const int kFileGlyphCount = 256; // codes the metrics file can give

    cFont();
    ~cFont();

    bool Load(const cString& fontName); // always true; a missing file leaves its part at the defaults

    const cString& GetName() const { return name; }
    cTexture* GetTexture() const;     // the manager's texture of the font's name, or null once it is gone
    float GetAdvance(int code) const; // 1.0 for a code outside the table
    float GetScale() const { return scale; }

    cString name;
    cTexture* texture;           // as loaded; owned by the resource manager, so read it through GetTexture
    float advances[kGlyphCount]; // in glyph units: 64ths of the file's values
    float scale;                 // read by the text layout
};
