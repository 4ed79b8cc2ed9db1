/*
 * Feeds its own previous result back to make a fading, softened trail. Each update copies the
 * render target to system memory, mixes it at one part in 32 into the image kept in the buffer,
 * smooths that, and leaves the result both in the output texture and in the buffer for the next
 * update. Setup has to run first: without local textures and a buffer, Update only does the base
 * material's work.
 */
#include "render/cmatBlur.h"

#include "base/cMemoryPool.h"
#include "render/cRenderer.h"

#include <cstring>

cmatBlur::cmatBlur() : width(0), height(0), buffer(nullptr) {}

cmatBlur::~cmatBlur()
{
    FreeBuffer();
}

void cmatBlur::FreeBuffer()
{
    if (buffer) cMemoryPool::Get().Free(buffer);
    buffer = nullptr;
}

void cmatBlur::Setup()
{
    if (GetLocalTextures().GetCount() > 0) DestroyLocalTextures();
    width = 128;
    height = 128;
    if (cTexture* rt = CreateLocalTexture("rt", TEXTUREKIND_RENDERTARGET)) rt->Prepare();
    if (cTexture* input = CreateLocalTexture("input", TEXTUREKIND_SYSTEMMEMORY)) input->Prepare();
    CreateLocalTexture("output", TEXTUREKIND_NORMAL);
    AssignLocalToStage("output", 0);

    // a second set-up starts over from black rather than keeping a buffer nobody frees
    FreeBuffer();
    const size_t bytes = size_t(width) * size_t(height) * 4;
    buffer = static_cast<uint8_t*>(cMemoryPool::Get().Alloc(bytes, "cmatBlur", 24));
    if (buffer) std::memset(buffer, 0, bytes);

    SetTwoSided(false);
    RenderStateBlock& states = GetRenderStates();
    states.zEnable = 0;
    states.zWriteEnable = 0;
    // The output is added to the screen; as Blur writes an alpha of 255, the texture's own alpha
    // does not dim it.
    states.alphaBlendEnable = 1;
    states.srcBlend = D3DBLEND_SRCALPHA;
    states.destBlend = D3DBLEND_ONE;
}

void cmatBlur::Update(float dt)
{
    if (GetLocalTextures().GetCount() > 0 && buffer) Blur();
    cMaterial::Update(dt);
}

void cmatBlur::Blur()
{
    cTexture* rt = FindLocalTexture("rt");
    cTexture* input = FindLocalTexture("input");
    cTexture* output = FindLocalTexture("output");
    IDirect3DDevice9* device = cRenderer::GetDevice();
    if (!rt || !input || !output || !device) return;
    // while the device is lost the target has no surface: the image waits for the reset
    IDirect3DSurface9* from = rt->GetSurface();
    IDirect3DSurface9* to = input->GetSurface();
    if (from && to) device->GetRenderTargetData(from, to);
    // Released before the check below, so that no reference is lost when just one of the two was
    // obtained.
    if (from) from->Release();
    if (to) to->Release();
    if (!from || !to) return;

    TextureSurface out = output->Lock(false);
    TextureSurface in = input->Lock(true);
    const bool fits = out.bits && in.bits && out.bytesPerTexel == 4 && in.bytesPerTexel == 4 &&
                      out.width >= width && out.height >= height && in.width >= width && in.height >= height;
    if (fits)
    {
        // The buffer's rows are packed, 512 bytes at a width of 128, while a locked surface has
        // its own pitch, hence the copy row by row.
        const size_t row = size_t(width) * 4;
        auto pixel = [&](const TextureSurface& s, int x, int y)
        { return s.bits + size_t(y) * s.pitch + size_t(x) * 4; };
        auto keep = [&]()
        {
            for (int y = 0; y < height; y++)
                std::memcpy(buffer + size_t(y) * row, pixel(out, 0, y), row);
        };
        auto previous = [&](int x, int y) { return buffer + size_t(y) * row + size_t(x) * 4; };

        // blend: 31 parts of the previous image to one of the new, truncated, so it settles below the input
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
            {
                uint8_t* o = pixel(out, x, y);
                const uint8_t* i = pixel(in, x, y);
                const uint8_t* b = previous(x, y);
                // Under a constant input of 255 a pixel climbs from 0 to 7 and on up to 224, where
                // (31 x 224 + 255) / 32 gives 224 again.
                for (int c = 0; c < 3; c++)
                    o[c] = uint8_t((31 * unsigned(b[c]) + unsigned(i[c])) / 32);
                o[3] = 255;
            }
        // The smoothing reads the buffer while it writes the output, so a pass never reads
        // neighbours it has already changed.
        keep();
        // then (before + 2 x centre + after) / 4 along rows, then along columns; the border lines keep the
        // blend
        auto smooth = [&](int dx, int dy)
        {
            // The margins keep both neighbours inside the image: for (1, 0), x runs from 1 to 126
            // on every row.
            for (int y = dy; y < height - dy; y++)
                for (int x = dx; x < width - dx; x++)
                {
                    uint8_t* o = pixel(out, x, y);
                    const uint8_t* before = previous(x - dx, y - dy);
                    const uint8_t* centre = previous(x, y);
                    const uint8_t* after = previous(x + dx, y + dy);
                    for (int c = 0; c < 3; c++)
                        o[c] =
                            uint8_t((unsigned(before[c]) + 2 * unsigned(centre[c]) + unsigned(after[c])) / 4);
                }
            keep();
        };
        smooth(1, 0);
        smooth(0, 1);
    }
    if (in.locked) input->Unlock();
    if (out.locked) output->Unlock();
}
