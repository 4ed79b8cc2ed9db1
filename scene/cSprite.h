// The engine's textured rectangle: one quad coloured by one ARGB colour and textured by a UV rectangle or by
// one frame of a square frame atlas. It stays marked for rebuilding, so every change shows at the next
// transform pass; it draws nothing itself and owns nothing beyond the model's geometry. Its build sizes the
// storage and keeps the fields the quad is laid out from; the corners are written from those when the
// geometry is first read. A build whose quad is still unread, with nothing it reads changed since, keeps
// what it kept then and returns at once.
#pragma once

#include "render/cModel.h"

#include <bit>
#include <cstdint>

class cSprite : public cModel
{
public:
    cSprite();

    void Build() override;

    // inline: the flowers' rings and indicators set them for every spot in every frame, most to other
    // values (so no compare)
    void SetSize(float newWidth, float newHeight)
    {
        fieldsChanged = true;
        fields.width = newWidth;
        fields.height = newHeight;
        rebuild = true;
    }
    void SetColor(uint32_t argb) // also the model's colour; an equal value changes nothing
    {
        if (argb == fields.color) return;
        fields.color = argb;
        colour = argb;
        rebuild = true;
        fieldsChanged = true;
    }
    uint32_t GetColor() const { return fields.color; }
    void SetUVRect(float left, float top, float right, float bottom);
    void SetFrame(int newFrame); // -1: the UV rectangle
    void SetFramesPerRow(int n)
    {
        fieldsChanged |= n != fields.framesPerRow;
        fields.framesPerRow = n;
    }
    void SetCornerAnchor(bool on)
    {
        fieldsChanged |= on != fields.cornerAnchor;
        fields.cornerAnchor = on;
    }
    void SetEdgeOffsets(float left, float top, float right, float bottom);
    float GetWidth() const { return fields.width; }
    float GetHeight() const { return fields.height; }
    int GetFrame() const { return fields.frame; }
    int GetFramesPerRow() const { return fields.framesPerRow; }
    bool IsCornerAnchored() const { return fields.cornerAnchor; }

protected:
    void WriteGeometry() override; // the quad of the fields the last Build kept

private:
    // by bits: a -0 lays out other corners than a +0, and a NaN set again lays out the same ones
    static bool Differ(float a, float b) { return std::bit_cast<uint32_t>(a) != std::bit_cast<uint32_t>(b); }
    bool SameTextureAsBuilt() const;
    [[gnu::noinline]] void Lay(); // the build's own work
    [[gnu::noinline]] void SizeStorage();

    // what the quad is laid out from
    struct Fields
    {
        float width;
        float height;
        uint32_t color;
        int frame;
        int framesPerRow;  // cells per row and per column of the atlas
        bool cornerAnchor; // the origin at a corner instead of the centre
        float uvLeft, uvTop, uvRight, uvBottom;
        float edgeOffsets[4]; // left, top, right, bottom, as fractions of the width or height
    };
    Fields fields;
    // as the last Build kept them, with the downward-Y flag and, for a texture on slot 0's first stage, the
    // used part of it
    Fields built;
    bool fieldsChanged; // a setter may have changed a field since the last Build (SetSize does not compare)
    bool builtYDown;
    // the texture the last Build read (a frame reads none) and its sizes then (image width, width, image
    // height, height)
    const cTexture* builtTexture;
    int32_t builtSizes[4];
};
