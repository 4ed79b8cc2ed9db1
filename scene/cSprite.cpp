#include "scene/cSprite.h"

#include "render/cTexture.h"

#include <cstring>

namespace
{

using Vertex = VertexDiffuseTex1;

} // namespace

cSprite::cSprite()
    : fields{256.0f, 256.0f, 0xFFFFFFFF, -1, 1, false, 0, 0, 1, 1, {0, 0, 0, 0}}, built(fields),
      builtYDown(false), builtTextured(false), builtImageU(0), builtImageV(0)
{
    vertexFormat = VERTEX_XYZ_DIFFUSE_TEX1;
    billboard = true;
    rebuild = true;
}

void cSprite::SetUVRect(float left, float top, float right, float bottom)
{
    fields.uvLeft = left;
    fields.uvTop = top;
    fields.uvRight = right;
    fields.uvBottom = bottom;
    rebuild = true;
}

void cSprite::SetFrame(int newFrame)
{
    fields.frame = newFrame;
    rebuild = true;
}

void cSprite::SetEdgeOffsets(float left, float top, float right, float bottom)
{
    fields.edgeOffsets[0] = left;
    fields.edgeOffsets[1] = top;
    fields.edgeOffsets[2] = right;
    fields.edgeOffsets[3] = bottom;
}

void cSprite::Build()
{
    // the rebuild flag stays set: a sprite is laid out again on every transform pass. The storage is sized
    // by the first build; later ones skip the calls that would leave it as it is (the used sizes never
    // exceed the allocated ones, so a used size already right means enough storage). A quad left pending
    // by a build before that nobody read is superseded
    geometryPending = false;
    vertexFormat = VERTEX_XYZ_DIFFUSE_TEX1;
    const int vertexBytes = 4 * int(sizeof(Vertex));
    if (usedVertexBytes != vertexBytes) SetVertexCount(4, true);
    if (slots.GetCount() < 1) EnsureSlots(1);
    const int indexBytes = 6 * GetIndexSize(indexFormat);
    if (slots[0].usedIndexBytes != indexBytes) SetIndexCount(0, 6, true);

    if (colour != 0) fields.color = colour;
    built = fields;
    builtYDown = yDown;
    cTexture* texture = fields.frame == -1 ? slots[0].stageTextures[0] : nullptr;
    builtTextured = texture != nullptr;
    if (texture)
    {
        // only the image's part of the allocated texture
        builtImageU = float(uint32_t(texture->GetImageWidth() - 1)) / float(uint32_t(texture->GetWidth()));
        builtImageV = float(uint32_t(texture->GetImageHeight() - 1)) / float(uint32_t(texture->GetHeight()));
    }
    geometryPending = true;
}

void cSprite::WriteGeometry()
{
    const int vertexBytes = 4 * int(sizeof(Vertex));
    const int indexBytes = 6 * GetIndexSize(indexFormat);
    const float uvLeft = built.uvLeft, uvTop = built.uvTop, uvRight = built.uvRight,
                uvBottom = built.uvBottom;
    const int frame = built.frame, framesPerRow = built.framesPerRow;
    const bool cornerAnchor = built.cornerAnchor;
    const uint32_t color = built.color;
    float u, v, du, dv;
    if (frame == -1)
    {
        u = uvLeft;
        v = uvTop;
        du = uvRight - uvLeft;
        dv = uvBottom - uvTop;
        if (builtTextured)
        {
            // upside down
            float fU = builtImageU, fV = builtImageV;
            u = fU * uvLeft;
            du = fU * du;
            v = fV * (uvTop + dv);
            dv = -fV * dv;
        }
    }
    else
    {
        int perRow = framesPerRow > 0 ? framesPerRow : 1;
        float cell = 1.0f / float(perRow);
        u = uvLeft * cell + cell * float(frame % perRow);
        v = uvTop * cell + cell * float(frame / perRow);
        du = (uvRight - uvLeft) * cell;
        dv = (uvBottom - uvTop) * cell;
    }

    float w = built.width, h = built.height;
    float l = built.edgeOffsets[0], t = built.edgeOffsets[1], r = built.edgeOffsets[2],
          b = built.edgeOffsets[3];
    float left, right, top, bottom;
    if (cornerAnchor)
    {
        left = l * w;
        right = r * w + w;
    }
    else
    {
        left = l * w - w / 2;
        right = r * w + w / 2;
    }
    if (!builtYDown)
    {
        top = cornerAnchor ? h - t * h : h / 2 - t * h;
        bottom = cornerAnchor ? -b * h : -h / 2 - b * h;
    }
    else
    {
        top = cornerAnchor ? t * h : t * h - h / 2;
        bottom = cornerAnchor ? h + b * h : h / 2 + b * h;
    }

    uint8_t* vertices = vertexData;
    if (vertices && usedVertexBytes == vertexBytes)
    {
        // written in place: a quad put together on the stack and copied would be read back before its
        // stores had settled
        Vertex* quad = reinterpret_cast<Vertex*>(vertices);
        quad[0] = {left, top, 0, color, u, v};
        quad[1] = {right, top, 0, color, u + du, v};
        quad[2] = {left, bottom, 0, color, u, v + dv};
        quad[3] = {right, bottom, 0, color, u + du, v + dv};
    }
    uint8_t* indices = slots[0].indexData;
    if (indices && slots[0].usedIndexBytes == indexBytes)
    {
        const uint16_t triangles[6] = {0, 1, 2, 3, 2, 1};
        std::memcpy(indices, triangles, sizeof triangles);
    }
}
