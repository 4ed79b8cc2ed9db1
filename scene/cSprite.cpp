#include "scene/cSprite.h"

#include "render/cTexture.h"

#include <cstring>

namespace
{

using Vertex = VertexDiffuseTex1;

const int kVertexBytes = 4 * int(sizeof(Vertex));

} // namespace

cSprite::cSprite()
    : fields{256.0f, 256.0f, 0xFFFFFFFF, -1, 1, false, 0, 0, 1, 1, {0, 0, 0, 0}}, built(fields),
      fieldsChanged(true), builtYDown(false), builtTexture(nullptr), builtSizes{0, 0, 0, 0}
{
    vertexFormat = VERTEX_XYZ_DIFFUSE_TEX1;
    billboard = true;
    rebuild = true;
}

void cSprite::SetUVRect(float left, float top, float right, float bottom)
{
    fieldsChanged |= Differ(fields.uvLeft, left) | Differ(fields.uvTop, top) | Differ(fields.uvRight, right) |
                     Differ(fields.uvBottom, bottom);
    fields.uvLeft = left;
    fields.uvTop = top;
    fields.uvRight = right;
    fields.uvBottom = bottom;
    rebuild = true;
}

void cSprite::SetFrame(int newFrame)
{
    fieldsChanged |= newFrame != fields.frame;
    fields.frame = newFrame;
    rebuild = true;
}

void cSprite::SetEdgeOffsets(float left, float top, float right, float bottom)
{
    fieldsChanged |= Differ(fields.edgeOffsets[0], left) | Differ(fields.edgeOffsets[1], top) |
                     Differ(fields.edgeOffsets[2], right) | Differ(fields.edgeOffsets[3], bottom);
    fields.edgeOffsets[0] = left;
    fields.edgeOffsets[1] = top;
    fields.edgeOffsets[2] = right;
    fields.edgeOffsets[3] = bottom;
}

bool cSprite::SameTextureAsBuilt() const
{
    const cTexture* texture = fields.frame == -1 ? slots[0].stageTextures[0] : nullptr;
    if (texture != builtTexture) return false;
    return !texture || (texture->GetImageWidth() == builtSizes[0] && texture->GetWidth() == builtSizes[1] &&
                        texture->GetImageHeight() == builtSizes[2] && texture->GetHeight() == builtSizes[3]);
}

void cSprite::Build()
{
    // the quad the last build left is unread, and nothing this build reads has changed since: it would keep
    // what that one kept. Unread, the storage was not resized, relocked or destroyed and its format was not
    // set (each of those writes the quad first), and nobody has had the vertices to write in; the used
    // sizes are still asked, as an allocation that failed then may not now, and a slot's are public
    if (!fieldsChanged && geometryPending && yDown == builtYDown && (colour == 0 || colour == built.color) &&
        usedVertexBytes == kVertexBytes && slots[0].usedIndexBytes == 6 * GetIndexSize(indexFormat) &&
        SameTextureAsBuilt())
        return;
    Lay();
}

void cSprite::Lay()
{
    // the rebuild flag stays set: a sprite is laid out again on every transform pass. The storage is sized
    // by the first build; later ones skip the calls that would leave it as it is (the used sizes never
    // exceed the allocated ones, so a used size already right means enough storage). A quad left pending
    // by a build before that nobody read is superseded
    vertexFormat = VERTEX_XYZ_DIFFUSE_TEX1;
    if (usedVertexBytes != kVertexBytes || slots.GetCount() < 1 ||
        slots[0].usedIndexBytes != 6 * GetIndexSize(indexFormat))
        SizeStorage();

    if (colour != 0) fields.color = colour;
    built = fields;
    fieldsChanged = false;
    builtYDown = yDown;
    cTexture* texture = fields.frame == -1 ? slots[0].stageTextures[0] : nullptr;
    builtTexture = texture;
    if (texture)
    {
        builtSizes[0] = texture->GetImageWidth();
        builtSizes[1] = texture->GetWidth();
        builtSizes[2] = texture->GetImageHeight();
        builtSizes[3] = texture->GetHeight();
    }
    geometryPending = true;
}

void cSprite::SizeStorage()
{
    geometryPending = false; // a resize would write it
    if (usedVertexBytes != kVertexBytes) SetVertexCount(4, true);
    if (slots.GetCount() < 1) EnsureSlots(1);
    if (slots[0].usedIndexBytes != 6 * GetIndexSize(indexFormat)) SetIndexCount(0, 6, true);
}

void cSprite::WriteGeometry()
{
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
        if (builtTexture)
        {
            // upside down, over only the image's part of the allocated texture
            float fU = float(uint32_t(builtSizes[0] - 1)) / float(uint32_t(builtSizes[1]));
            float fV = float(uint32_t(builtSizes[2] - 1)) / float(uint32_t(builtSizes[3]));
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
    if (vertices && usedVertexBytes == kVertexBytes)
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
