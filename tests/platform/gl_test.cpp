// The Direct3D 9 stand-in drawing with OpenGL under a real (virtual) display: known scenes are drawn through
// the platform's calls and a few pixels read back, whose colours follow from the fixed-function rules.
#include <gtest/gtest.h>

#include "platform/d3d.h"
#include "platform/win.h"
#include "tests/platform/real_backend.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

struct ScreenVertex // XYZRHW | DIFFUSE | TEX1
{
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
const DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct ColourVertex // the engine's format 1: XYZ | DIFFUSE | TEX1
{
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};
const DWORD kColourFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct LitVertex // XYZ | NORMAL
{
    float x, y, z;
    float nx, ny, nz;
};

const int kSize = 64;

int Channel(D3DCOLOR colour, int shift)
{
    return int((colour >> shift) & 0xFF);
}

::testing::AssertionResult Near(D3DCOLOR actual, D3DCOLOR expected, int tolerance = 2)
{
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance)
        {
            char text[64];
            std::snprintf(text, sizeof text, "%06X, expected %06X", actual & 0xFFFFFF, expected & 0xFFFFFF);
            return ::testing::AssertionFailure() << text;
        }
    return ::testing::AssertionSuccess();
}

class GLDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY();
        WNDCLASSW wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = L"GLTest";
        ASSERT_NE(RegisterClassW(&wc), 0);
        hwnd = CreateWindowExW(0, L"GLTest", L"GL", WS_POPUP, 0, 0, kSize, kSize, nullptr, nullptr, nullptr,
                               nullptr);
        ASSERT_NE(hwnd, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        direct3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3D, nullptr);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.Windowed = TRUE;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = D3DFMT_D24X8;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                         &parameters, &device),
                  D3D_OK);
        ASSERT_EQ(parameters.BackBufferWidth, UINT(kSize));
        ASSERT_EQ(
            device->CreateTexture(kSize, kSize, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &readBack, nullptr),
            D3D_OK);
        // unlit, untextured drawing as a start: each test sets what it shows
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }

    void TearDown() override
    {
        if (readBack) readBack->Release();
        if (device)
        {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (direct3D) direct3D->Release();
        if (hwnd) DestroyWindow(hwnd);
        UnregisterClassA("GLTest", nullptr);
    }

    // a texture of the given texels, filled as the engine fills one: locked, written row by row, unlocked
    IDirect3DTexture9* MakeTexture(UINT width, UINT height, const std::vector<D3DCOLOR>& texels,
                                   D3DFORMAT format = D3DFMT_A8R8G8B8)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        Fill(texture, width, height, texels);
        return texture;
    }

    static void Fill(IDirect3DTexture9* texture, UINT width, UINT height, const std::vector<D3DCOLOR>& texels)
    {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < height; ++y)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + size_t(y) * locked.Pitch,
                        &texels[size_t(y) * width], width * 4);
        texture->UnlockRect(0);
    }

    // the back buffer as the engine reads it: into a system-memory surface, then locked
    std::vector<D3DCOLOR> ReadBack(IDirect3DSurface9* source = nullptr, IDirect3DTexture9* into = nullptr,
                                   UINT size = kSize)
    {
        IDirect3DSurface9* back = source;
        if (!back)
        {
            EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        }
        IDirect3DTexture9* target = into ? into : readBack;
        IDirect3DSurface9* surface = nullptr;
        target->GetSurfaceLevel(0, &surface);
        EXPECT_EQ(device->GetRenderTargetData(back, surface), D3D_OK);
        surface->Release();
        if (!source) back->Release();
        std::vector<D3DCOLOR> pixels(size_t(size) * size);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(target->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (UINT y = 0; y < size; ++y)
            std::memcpy(&pixels[size_t(y) * size],
                        static_cast<BYTE*>(locked.pBits) + size_t(y) * locked.Pitch, size * 4);
        target->UnlockRect(0);
        return pixels;
    }

    void Begin(D3DCOLOR clear = 0xFF000000u)
    {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
    }

    void End() { ASSERT_EQ(device->EndScene(), D3D_OK); }

    // one scene of a white quad over every pixel, texel centres on pixel centres
    void DrawFullScreenQuad(D3DCOLOR clear = 0xFF000000u)
    {
        Begin(clear);
        ScreenQuad(-0.5f, -0.5f, kSize - 0.5f, kSize - 0.5f, 0xFFFFFFFFu);
        End();
    }

    // a screen rectangle in pixels, textured from 0 to 1
    void ScreenQuad(float left, float top, float right, float bottom, D3DCOLOR colour, float z = 0.5f)
    {
        ScreenVertex quad[4] = {{left, top, z, 1.0f, colour, 0.0f, 0.0f},
                                {right, top, z, 1.0f, colour, 1.0f, 0.0f},
                                {left, bottom, z, 1.0f, colour, 0.0f, 1.0f},
                                {right, bottom, z, 1.0f, colour, 1.0f, 1.0f}};
        device->SetFVF(kScreenFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)), D3D_OK);
    }

    // the whole view at depth z through the transforms, clockwise on screen (the platform's front face)
    void ViewQuad(float z, D3DCOLOR colour, float half = 1.0f)
    {
        ColourVertex quad[4] = {{-half, half, z, colour, 0.0f, 0.0f},
                                {half, half, z, colour, 1.0f, 0.0f},
                                {-half, -half, z, colour, 0.0f, 1.0f},
                                {half, -half, z, colour, 1.0f, 1.0f}};
        const WORD indices[6] = {0, 1, 2, 2, 1, 3};
        device->SetFVF(kColourFvf);
        ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, quad,
                                                 sizeof(ColourVertex)),
                  D3D_OK);
    }

    static D3DMATRIX Identity()
    {
        D3DMATRIX m{};
        m._11 = m._22 = m._33 = m._44 = 1.0f;
        return m;
    }

    // vertices given in clip space: projection, view and world all identity
    void IdentityTransforms()
    {
        D3DMATRIX identity = Identity();
        device->SetTransform(D3DTS_PROJECTION, &identity);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_WORLD, &identity);
    }

    // lighting on under the given ambient light, with a material of white diffuse and the given ambient
    // colour
    void LightWithWhiteDiffuse(D3DCOLOR ambient, D3DCOLORVALUE materialAmbient)
    {
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, ambient);
        D3DMATERIAL9 material{};
        material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        material.Ambient = materialAmbient;
        device->SetMaterial(&material);
    }

    // one scene of a quad from -half to half in clip space, at depth 0.5, all of whose normals are (nx, ny,
    // nz) with nz towards the eye
    void DrawNormalQuad(float half, float nx, float ny)
    {
        float nz = -std::sqrt(1.0f - nx * nx - ny * ny);
        LitVertex quad[4] = {{-half, half, 0.5f, nx, ny, nz},
                             {half, half, 0.5f, nx, ny, nz},
                             {-half, -half, 0.5f, nx, ny, nz},
                             {half, -half, 0.5f, nx, ny, nz}};
        Begin();
        device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LitVertex)), D3D_OK);
        End();
    }

    static D3DCOLOR At(const std::vector<D3DCOLOR>& pixels, int x, int y, int size = kSize)
    {
        return pixels[size_t(y) * size + x];
    }

    HWND hwnd = nullptr;
    IDirect3D9* direct3D = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* readBack = nullptr;
};

} // namespace

TEST_F(GLDevice, ClearFillsTheViewportOnly)
{
    Begin(0xFF204080u);
    End();
    D3DVIEWPORT9 viewport{16, 8, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    auto pixels = ReadBack();
    EXPECT_TRUE(Near(At(pixels, 0, 0), 0x204080u, 0));
    EXPECT_TRUE(Near(At(pixels, 16, 8), 0xFFFFFFu, 0));
    EXPECT_TRUE(Near(At(pixels, 31, 15), 0xFFFFFFu, 0));
    EXPECT_TRUE(Near(At(pixels, 32, 15), 0x204080u, 0));
    EXPECT_TRUE(Near(At(pixels, 31, 16), 0x204080u, 0));
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(GLDevice, PretransformedQuadHitsExactPixelsAndTexels)
{
    // a 10 x 10 texture of distinct texels, drawn on the 10 x 10 pixels from (10, 10): with the platform's
    // pixel centres on whole numbers, the edges at .5 put each texel centre on one pixel centre
    std::vector<D3DCOLOR> texels(100);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            texels[size_t(y) * 10 + x] = D3DCOLOR_XRGB(x * 25, y * 25, (x + y) % 2 ? 255 : 0);
    IDirect3DTexture9* texture = MakeTexture(10, 10, texels);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    Begin(0xFF800000u);
    ScreenQuad(9.5f, 9.5f, 19.5f, 19.5f, 0xFFFFFFFFu);
    End();
    auto pixels = ReadBack();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_TRUE(Near(At(pixels, 10 + x, 10 + y), texels[size_t(y) * 10 + x], 1)) << x << ", " << y;
    for (int i = 9; i <= 20; ++i)
    {
        EXPECT_TRUE(Near(At(pixels, i, 9), 0x800000u, 0)) << i;
        EXPECT_TRUE(Near(At(pixels, i, 20), 0x800000u, 0)) << i;
        EXPECT_TRUE(Near(At(pixels, 9, i), 0x800000u, 0)) << i;
        EXPECT_TRUE(Near(At(pixels, 20, i), 0x800000u, 0)) << i;
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GLDevice, TextureStagesCombineAsTheFixedFunctionRules)
{
    struct Case
    {
        const char* name;
        DWORD op;
        DWORD arg1;
        DWORD arg2;
        D3DCOLOR texel;
        D3DCOLOR diffuse;
        D3DCOLOR factor;
        D3DCOLOR expected;
    };
    const Case cases[] = {
        {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF804020u, 0xFF808080u, 0, 0x402010u},
        {"modulate 2x", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF404040u, 0xFF808080u, 0,
         0x404040u},
        {"modulate 4x", D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF202020u, 0xFF808080u, 0,
         0x404040u},
        {"add", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF400020u, 0xFF204000u, 0, 0x604020u},
        {"add saturates", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFC00000u, 0xFFC00000u, 0, 0xFF0000u},
        {"select texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF123456u, 0xFFFFFFFFu, 0,
         0x123456u},
        {"select diffuse", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF123456u, 0xFF654321u, 0,
         0x654321u},
        {"factor as argument", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, 0xFFFFFFFFu, 0xFF000000u,
         0xFF00FF80u, 0x00FF80u},
        {"complemented texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE,
         0xFF00FF40u, 0xFF000000u, 0, 0xFF00BFu},
        // arg1 x a + arg2 x (1 - a)
        {"blend texture alpha", D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x40FF0000u,
         0xFF0000FFu, 0, 0x4000BFu},
        {"blend factor alpha", D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFFF0000u,
         0xFF0000FFu, 0xC0000000u, 0xC0003Fu},
        {"blend diffuse alpha", D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFFF0000u,
         0x800000FFu, 0, 0x80007Fu},
    };
    for (const Case& c : cases)
    {
        IDirect3DTexture9* texture = MakeTexture(2, 2, std::vector<D3DCOLOR>(4, c.texel));
        device->SetTexture(0, texture);
        device->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, c.factor);
        Begin();
        ScreenQuad(-0.5f, -0.5f, kSize - 0.5f, kSize - 0.5f, c.diffuse);
        End();
        auto pixels = ReadBack();
        EXPECT_TRUE(Near(At(pixels, 32, 32), c.expected)) << c.name;
        device->SetTexture(0, nullptr);
        texture->Release();
    }
}

TEST_F(GLDevice, SecondStageWorksOnTheFirstStagesResult)
{
    IDirect3DTexture9* texture = MakeTexture(2, 2, std::vector<D3DCOLOR>(4, 0xFF808080u));
    device->SetTexture(1, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    Begin();
    ScreenQuad(-0.5f, -0.5f, kSize - 0.5f, kSize - 0.5f, 0xFFFF8000u);
    End();
    EXPECT_TRUE(Near(At(ReadBack(), 5, 5), 0x804000u));

    // a disabled stage ends the cascade: the second stage's texture no longer counts
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Begin();
    ScreenQuad(-0.5f, -0.5f, kSize - 0.5f, kSize - 0.5f, 0xFFFF8000u);
    End();
    EXPECT_TRUE(Near(At(ReadBack(), 5, 5), 0xFF8000u));
    device->SetTexture(1, nullptr);
    texture->Release();
}

TEST_F(GLDevice, AlphaBlendedQuadOverAnother)
{
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Begin();
    ScreenQuad(-0.5f, -0.5f, 31.5f, 63.5f, 0xFFFF0000u);
    ScreenQuad(15.5f, -0.5f, 47.5f, 63.5f, 0x400000FFu);
    End();
    auto pixels = ReadBack();
    EXPECT_TRUE(Near(At(pixels, 8, 8), 0xFF0000u));
    EXPECT_TRUE(Near(At(pixels, 24, 8), 0xBF0040u)); // 3/4 red under 1/4 blue
    EXPECT_TRUE(Near(At(pixels, 40, 8), 0x000040u)); // blue over the black clear colour
    EXPECT_TRUE(Near(At(pixels, 56, 8), 0x000000u));

    // alpha test: fragments below the reference are dropped
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    Begin();
    ScreenQuad(-0.5f, -0.5f, 31.5f, 63.5f, 0x7FFF0000u);
    ScreenQuad(31.5f, -0.5f, 63.5f, 63.5f, 0x8000FF00u);
    End();
    pixels = ReadBack();
    EXPECT_TRUE(Near(At(pixels, 8, 8), 0x000000u));
    EXPECT_TRUE(Near(At(pixels, 40, 8), 0x00FF00u));
}

TEST_F(GLDevice, LinearFogAtAKnownDepth)
{
    // a left-handed perspective of 90 degrees, near 1, far 101, and a black quad 50 units in front of the eye
    D3DMATRIX projection{};
    projection._11 = projection._22 = 1.0f;
    projection._33 = 1.01f;
    projection._34 = 1.0f;
    projection._43 = -1.01f;
    device->SetTransform(D3DTS_PROJECTION, &projection);
    D3DMATRIX identity = Identity();
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFFu);
    float start = 0.0f, end = 100.0f;
    DWORD bits;
    std::memcpy(&bits, &start, 4);
    device->SetRenderState(D3DRS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    device->SetRenderState(D3DRS_FOGEND, bits);
    Begin(0xFF0000FFu);
    ViewQuad(50.0f, 0xFF000000u, 25.0f); // half of the view's width at that depth
    End();
    auto pixels = ReadBack();
    EXPECT_TRUE(Near(At(pixels, 32, 32), 0x808080u, 3)); // f = (100 - 50) / 100
    EXPECT_TRUE(Near(At(pixels, 2, 2), 0x0000FFu, 0));   // outside the quad: the clear colour, unfogged
    EXPECT_TRUE(Near(At(pixels, 20, 20), 0x808080u, 3));
}

TEST_F(GLDevice, DirectionalLightOnANormal)
{
    IdentityTransforms();
    LightWithWhiteDiffuse(0xFF202020u, {1.0f, 0.0f, 0.0f, 1.0f});
    // shining into the screen and downwards at 60 degrees from the quad's normal, which faces the eye
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Direction = {0.0f, -0.8660254f, 0.5f};
    light.Range = 1000.0f;
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    LitVertex quad[4] = {
        {-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
    Begin();
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LitVertex)), D3D_OK);
    End();
    // diffuse: N.L = cos 60 = 0.5 on white; ambient: 0x20 on the material's red ambient
    EXPECT_TRUE(Near(At(ReadBack(), 32, 32), 0xA08080u, 3));

    // the light switched off leaves the ambient part alone
    device->LightEnable(0, FALSE);
    Begin();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LitVertex)), D3D_OK);
    End();
    EXPECT_TRUE(Near(At(ReadBack(), 32, 32), 0x200000u, 2));
}

TEST_F(GLDevice, ClockwiseFacesAreFrontAndDepthDecides)
{
    IdentityTransforms();
    // the same quad wound the other way round is culled by the default mode
    ColourVertex backwards[4] = {{-1, 1, 0.5f, 0xFFFF0000u, 0, 0},
                                 {-1, -1, 0.5f, 0xFFFF0000u, 0, 0},
                                 {1, 1, 0.5f, 0xFFFF0000u, 0, 0},
                                 {1, -1, 0.5f, 0xFFFF0000u, 0, 0}};
    Begin();
    device->SetFVF(kColourFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, backwards, sizeof(ColourVertex));
    End();
    EXPECT_TRUE(Near(At(ReadBack(), 32, 32), 0x000000u, 0));
    Begin();
    ViewQuad(0.5f, 0xFF00FF00u);
    End();
    EXPECT_TRUE(Near(At(ReadBack(), 32, 32), 0x00FF00u, 0));

    // depth: the nearer quad wins whatever the order
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    Begin();
    ViewQuad(0.25f, 0xFF0000FFu, 0.5f);
    ViewQuad(0.75f, 0xFFFF0000u);
    End();
    auto pixels = ReadBack();
    EXPECT_TRUE(Near(At(pixels, 32, 32), 0x0000FFu, 0));
    EXPECT_TRUE(Near(At(pixels, 4, 4), 0xFF0000u, 0));

    // wireframe: the middle of a large quad stays empty
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    Begin();
    ViewQuad(0.5f, 0xFFFFFFFFu, 0.5f);
    End();
    EXPECT_TRUE(Near(At(ReadBack(), 24, 30), 0x000000u, 0));
}

TEST_F(GLDevice, ScissorKeepsDrawingInsideItsRectangle)
{
    RECT scissor{8, 16, 24, 32};
    device->SetScissorRect(&scissor);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    DrawFullScreenQuad();
    auto pixels = ReadBack();
    EXPECT_TRUE(Near(At(pixels, 8, 16), 0xFFFFFFu, 0));
    EXPECT_TRUE(Near(At(pixels, 23, 31), 0xFFFFFFu, 0));
    EXPECT_TRUE(Near(At(pixels, 7, 16), 0x000000u, 0));
    EXPECT_TRUE(Near(At(pixels, 8, 15), 0x000000u, 0));
    EXPECT_TRUE(Near(At(pixels, 24, 31), 0x000000u, 0));
    EXPECT_TRUE(Near(At(pixels, 23, 32), 0x000000u, 0));
}

TEST_F(GLDevice, ClearStaysInsideTheScissorRectangleUntilANewTarget)
{
    Begin(0xFF800000u);
    End();
    RECT scissor{8, 16, 24, 32};
    device->SetScissorRect(&scissor);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    const D3DRECT part{16, 0, 64, 20};
    ASSERT_EQ(device->Clear(1, &part, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    auto pixels = ReadBack();
    struct Case
    {
        int x, y;
        D3DCOLOR expected;
    };
    for (Case c :
         {Case{8, 20, 0xFFFFFFu}, Case{23, 31, 0xFFFFFFu}, Case{7, 20, 0x800000u}, Case{8, 15, 0x800000u},
          Case{24, 31, 0x800000u}, Case{23, 32, 0x800000u}, Case{16, 16, 0x00FF00u}, Case{23, 19, 0x00FF00u},
          Case{15, 19, 0xFFFFFFu}, Case{16, 20, 0xFFFFFFu}, Case{40, 10, 0x800000u}})
        EXPECT_TRUE(Near(At(pixels, c.x, c.y), c.expected, 0)) << c.x << ", " << c.y;

    // setting a render target, even the same one, puts the scissor rectangle and the viewport over all of it
    D3DVIEWPORT9 viewport{0, 0, 4, 4, 0.0f, 1.0f};
    device->SetViewport(&viewport);
    IDirect3DSurface9* back = nullptr;
    device->GetRenderTarget(0, &back);
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    back->Release();
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    pixels = ReadBack();
    EXPECT_TRUE(Near(At(pixels, 0, 0), 0x0000FFu, 0));
    EXPECT_TRUE(Near(At(pixels, 63, 63), 0x0000FFu, 0));
    // and drawing covers it too, the scissor test still on
    DrawFullScreenQuad(0xFF000000u);
    EXPECT_TRUE(Near(At(ReadBack(), 60, 60), 0xFFFFFFu, 0));
}

TEST_F(GLDevice, SphereMapReflectionStageLooksUpTheNormalSeenFromTheCamera)
{
    // stage 1 of the glass and metal materials: a sphere map, doubled onto the lit colour of stage 0; the
    // map's centre shows for a surface facing the camera, its top for one turned upwards
    const D3DCOLOR kCentre = 0xFFFFFFFFu, kTop = 0xFFFF0000u, kBottom = 0xFFFFFF00u, kLeft = 0xFF00FF00u,
                   kRight = 0xFF0000FFu, kCorner = 0xFF000000u;
    IDirect3DTexture9* map =
        MakeTexture(3, 3, {kCorner, kTop, kCorner, kLeft, kCentre, kRight, kCorner, kBottom, kCorner});
    device->SetTexture(1, map);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF808080u);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_SPHEREMAP);
    IdentityTransforms();
    struct Case
    {
        const char* name;
        float nx, ny;
        D3DCOLOR expected;
    };
    const Case cases[] = {{"facing", 0.0f, 0.0f, kCentre},
                          {"turned up", 0.0f, 0.8f, kTop},
                          {"turned down", 0.0f, -0.8f, kBottom},
                          {"turned left", -0.8f, 0.0f, kLeft},
                          {"turned right", 0.8f, 0.0f, kRight}};
    for (const Case& c : cases)
    {
        // a small quad in the middle of the view, where the eye looks straight along +z
        DrawNormalQuad(0.1f, c.nx, c.ny);
        EXPECT_TRUE(Near(At(ReadBack(), 32, 32), c.expected, 3)) << c.name;
    }
    device->SetTexture(1, nullptr);
    map->Release();
}

TEST_F(GLDevice, IndexedDrawsFromBuffersFollowTheirContents)
{
    IdentityTransforms();
    // two quads in one vertex buffer, the second one drawn through a base vertex
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(8 * sizeof(ColourVertex), 0, kColourFvf, D3DPOOL_MANAGED, &vertices,
                                         nullptr),
              D3D_OK);
    ASSERT_EQ(
        device->CreateIndexBuffer(6 * sizeof(WORD), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
        D3D_OK);
    auto fill = [&](D3DCOLOR left, D3DCOLOR right)
    {
        ColourVertex quads[8] = {{-1, 1, 0.5f, left, 0, 0},  {0, 1, 0.5f, left, 0, 0},
                                 {-1, -1, 0.5f, left, 0, 0}, {0, -1, 0.5f, left, 0, 0},
                                 {0, 1, 0.5f, right, 0, 0},  {1, 1, 0.5f, right, 0, 0},
                                 {0, -1, 0.5f, right, 0, 0}, {1, -1, 0.5f, right, 0, 0}};
        void* data = nullptr;
        ASSERT_EQ(vertices->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, quads, sizeof quads);
        vertices->Unlock();
    };
    const WORD quad[6] = {0, 1, 2, 2, 1, 3};
    void* data = nullptr;
    ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, quad, sizeof quad);
    indices->Unlock();
    device->SetFVF(kColourFvf);
    ASSERT_EQ(device->SetStreamSource(0, vertices, 0, sizeof(ColourVertex)), D3D_OK);
    ASSERT_EQ(device->SetIndices(indices), D3D_OK);
    auto draw = [&]
    {
        Begin();
        ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
        ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
        End();
    };
    fill(0xFFFF0000u, 0xFF00FF00u);
    draw();
    auto pixels = ReadBack();
    EXPECT_TRUE(Near(At(pixels, 16, 32), 0xFF0000u, 0));
    EXPECT_TRUE(Near(At(pixels, 48, 32), 0x00FF00u, 0));

    // filled again: the next draw takes the new vertices
    fill(0xFF0000FFu, 0xFFFFFF00u);
    draw();
    pixels = ReadBack();
    EXPECT_TRUE(Near(At(pixels, 16, 32), 0x0000FFu, 0));
    EXPECT_TRUE(Near(At(pixels, 48, 32), 0xFFFF00u, 0));

    // an index beyond the vertices the call names draws nothing
    const WORD beyond[6] = {0, 1, 2, 2, 1, 4};
    ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, beyond, sizeof beyond);
    indices->Unlock();
    Begin();
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 5, 0, 2), D3D_OK);
    End();

    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    vertices->Release();
    indices->Release();
}

TEST_F(GLDevice, RenderTargetIsDrawnReadAndSampledTheRightWayUp)
{
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    IDirect3DSurface9* back = nullptr;
    device->GetRenderTarget(0, &back);

    // into the texture: green, with a red square in its top-left quarter
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    Begin(0xFF00FF00u);
    ScreenQuad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFF0000u);
    End();
    IDirect3DTexture9* copy = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    auto texels = ReadBack(surface, copy, 32);
    EXPECT_TRUE(Near(At(texels, 0, 0, 32), 0xFF0000u, 0));
    EXPECT_TRUE(Near(At(texels, 15, 15, 32), 0xFF0000u, 0));
    EXPECT_TRUE(Near(At(texels, 16, 15, 32), 0x00FF00u, 0));
    EXPECT_TRUE(Near(At(texels, 8, 31, 32), 0x00FF00u, 0));

    // the texture on the whole back buffer: the red quarter shows top left
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    device->SetTexture(0, target);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    DrawFullScreenQuad();
    auto pixels = ReadBack();
    EXPECT_TRUE(Near(At(pixels, 4, 4), 0xFF0000u, 0));
    EXPECT_TRUE(Near(At(pixels, 60, 4), 0x00FF00u, 0));
    EXPECT_TRUE(Near(At(pixels, 4, 60), 0x00FF00u, 0));
    device->SetTexture(0, nullptr);

    // the back buffer copied into the texture, scaled down, as a layer's copy-back does
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Begin(0xFF0000FFu);
    ScreenQuad(31.5f, 31.5f, 63.5f, 63.5f, 0xFFFFFF00u);
    End();
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    back->Release(); // GetRenderTarget's reference is still held
    ASSERT_EQ(device->StretchRect(back, nullptr, surface, nullptr, D3DTEXF_LINEAR), D3D_OK);
    texels = ReadBack(surface, copy, 32);
    EXPECT_TRUE(Near(At(texels, 4, 4, 32), 0x0000FFu, 0));
    EXPECT_TRUE(Near(At(texels, 28, 28, 32), 0xFFFF00u, 0));
    EXPECT_TRUE(Near(At(texels, 28, 4, 32), 0x0000FFu, 0));

    copy->Release();
    back->Release();
    surface->Release();
    target->Release();
}

TEST_F(GLDevice, TexturesFilledOnAnotherThreadReachTheScreenWhenDrawn)
{
    IDirect3DTexture9* texture = nullptr;
    // made and filled on a job thread, as worlds load; the GL side follows at the next draw
    std::thread job(
        [&]
        {
            device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
            Fill(texture, 4, 4, std::vector<D3DCOLOR>(16, 0xFF00FFFFu));
        });
    job.join();
    ASSERT_NE(texture, nullptr);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    DrawFullScreenQuad();
    EXPECT_TRUE(Near(At(ReadBack(), 10, 10), 0x00FFFFu, 0));

    // filled again: the next draw uploads the new texels
    Fill(texture, 4, 4, std::vector<D3DCOLOR>(16, 0xFFFF00FFu));
    DrawFullScreenQuad();
    EXPECT_TRUE(Near(At(ReadBack(), 10, 10), 0xFF00FFu, 0));

    // released on the job thread while bound nowhere: its GL side goes at the next scene
    device->SetTexture(0, nullptr);
    std::thread release([&] { texture->Release(); });
    release.join();
    Begin();
    End();
}

TEST_F(GLDevice, ATextureRefilledOnAnotherThreadIsNeverDrawnHalfFilled)
{
    // the job thread fills the whole texture with one colour after another while the main thread draws it:
    // every picture shows one colour, never the top of one fill and the bottom of the next
    const UINT kTexels = 256;
    IDirect3DTexture9* texture =
        MakeTexture(kTexels, kTexels, std::vector<D3DCOLOR>(kTexels * kTexels, 0xFF000000u));
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    std::atomic<bool> stop{false};
    std::thread job(
        [&]
        {
            for (BYTE shade = 1; !stop; shade++)
            {
                D3DLOCKED_RECT locked{};
                if (texture->LockRect(0, &locked, nullptr, 0) != D3D_OK) continue;
                // bottom row first, so that a reader going down the rows would meet the writer half way
                for (UINT y = kTexels; y-- > 0;)
                {
                    auto* row = reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(locked.pBits) +
                                                            size_t(y) * locked.Pitch);
                    for (UINT x = 0; x < kTexels; ++x)
                        row[x] = D3DCOLOR_XRGB(shade, shade, shade);
                }
                texture->UnlockRect(0);
                std::this_thread::yield(); // room for a draw's upload between two fills
            }
        });
    int torn = 0;
    for (int picture = 0; picture < 40; ++picture)
    {
        DrawFullScreenQuad();
        auto pixels = ReadBack();
        if (!Near(At(pixels, 0, 0), At(pixels, kSize - 1, kSize - 1), 0)) torn++;
    }
    stop = true;
    job.join();
    EXPECT_EQ(torn, 0);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GLDevice, VertexColoursStandForTheMaterialColoursOfTheirSource)
{
    IdentityTransforms();
    LightWithWhiteDiffuse(0xFF808080u, {0.0f, 0.0f, 1.0f, 1.0f});
    // as the renderer sets it up: the ambient colour from the vertices, the diffuse from the material
    device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    Begin();
    ViewQuad(0.5f, 0xFFFF0000u);
    End();
    EXPECT_TRUE(Near(At(ReadBack(), 32, 32), 0x800000u));

    // vertices without colours take the material's own ambient colour: the last vertex colour must not linger
    LitVertex plain[4] = {
        {-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
    Begin();
    ViewQuad(0.5f, 0xFFFF0000u);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, plain, sizeof(LitVertex)), D3D_OK);
    End();
    EXPECT_TRUE(Near(At(ReadBack(), 32, 32), 0x000080u));

    // and so do coloured vertices once the source is the material
    device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    Begin();
    ViewQuad(0.5f, 0xFFFF0000u);
    End();
    EXPECT_TRUE(Near(At(ReadBack(), 32, 32), 0x000080u));
}

TEST_F(GLDevice, TextureTransformMovesTwoCoordinatesByTheThirdRow)
{
    IDirect3DTexture9* texture = MakeTexture(2, 1, {0xFFFF0000u, 0xFF00FF00u});
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    DrawFullScreenQuad();
    auto pixels = ReadBack();
    EXPECT_TRUE(Near(At(pixels, 8, 8), 0xFF0000u, 0));
    EXPECT_TRUE(Near(At(pixels, 40, 8), 0x00FF00u, 0));

    // half a texture to the right: for two coordinates the translation is the matrix's third row
    D3DMATRIX shift = Identity();
    shift._31 = 0.5f;
    device->SetTransform(D3DTS_TEXTURE0, &shift);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    DrawFullScreenQuad();
    pixels = ReadBack();
    EXPECT_TRUE(Near(At(pixels, 8, 8), 0x00FF00u, 0));
    EXPECT_TRUE(Near(At(pixels, 40, 8), 0xFF0000u, 0)); // wrapped round
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GLDevice, ResetDeviceDrawsAgainFromTheDefaults)
{
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.BackBufferWidth = 32;
    parameters.BackBufferHeight = 32;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24X8;
    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    // the states are the platform's defaults again: lighting is on, and an unlit colour needs it off
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    Begin(0xFF00FF00u);
    ScreenQuad(-0.5f, -0.5f, 15.5f, 31.5f, 0xFFFF0000u);
    End();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    IDirect3DTexture9* small = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 32, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr),
              D3D_OK);
    auto pixels = ReadBack(nullptr, small, 32);
    EXPECT_TRUE(
        Near(At(pixels, 4, 4, 32), 0xFF0000u, 0)); // stage 0 modulates texture and diffuse: white texture
    EXPECT_TRUE(Near(At(pixels, 20, 4, 32), 0x00FF00u, 0));
    small->Release();
}

TEST_F(GLDevice, AlphaTexturesOfPaddedRowsBlendByTheirAlpha)
{
    // two texels a row, rows padded to four bytes: the upload must follow the pitch
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const BYTE rows[2][2] = {{0x00, 0xFF}, {0x80, 0x40}};
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, rows[y], 2);
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DrawFullScreenQuad(0xFFFF0000u);
    auto pixels = ReadBack();
    EXPECT_TRUE(Near(At(pixels, 16, 16), 0xFF0000u));
    EXPECT_TRUE(Near(At(pixels, 48, 16), 0xFFFFFFu));
    EXPECT_TRUE(Near(At(pixels, 16, 48), 0xFF8080u));
    EXPECT_TRUE(Near(At(pixels, 48, 48), 0xFF4040u));
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GLDevice, CameraSpaceNormalsBecomeTextureCoordinates)
{
    // the four quarters of a texture, looked up by the normal as environment maps are
    IDirect3DTexture9* texture = MakeTexture(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u});
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    // u = nx / 2 + 1/2, v = -ny / 2 + 1/2: generated coordinates keep the translation in the fourth row
    D3DMATRIX lookup = Identity();
    lookup._11 = 0.5f;
    lookup._22 = -0.5f;
    lookup._41 = 0.5f;
    lookup._42 = 0.5f;
    device->SetTransform(D3DTS_TEXTURE0, &lookup);
    IdentityTransforms();
    struct Case
    {
        float nx, ny;
        D3DCOLOR expected;
    };
    for (Case c : {Case{-0.5f, 0.5f, 0xFF0000u}, Case{0.5f, 0.5f, 0x00FF00u}, Case{-0.5f, -0.5f, 0x0000FFu},
                   Case{0.5f, -0.5f, 0xFFFF00u}})
    {
        DrawNormalQuad(1.0f, c.nx, c.ny);
        EXPECT_TRUE(Near(At(ReadBack(), 32, 32), c.expected, 0)) << c.nx << ", " << c.ny;
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}
