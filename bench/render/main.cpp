// One frame of 2,000 textured, lit model slots, drawn the way the renderer draws them (per slot: texture,
// cull mode, world transform, vertex format, then the draw) through the Direct3D 9 stand-in on OpenGL, both
// ways the renderer draws: from the caller's memory (DrawIndexedPrimitiveUP, system-memory models) and from
// managed vertex and index buffers (DrawIndexedPrimitive, hardware-mode models). The peers draw the same
// triangles with plain GL in a context of their own on the same window: with client vertex arrays, and with
// buffer objects. Frames of the four alternate one by one; the median frame times and their ratios are
// printed. The peers are raw GL by design, so this file calls GL and SDL itself.
#include "platform/d3d.h"
#include "platform/sdl/sdl_window.h"
#include "platform/win.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <string>
#include <vector>

namespace
{

// The window size, also used for the GL viewport, the read-back in Drawn and the aspect ratio of
// the projection. The slot layout in MakeScene holds fixed numbers chosen for 4:3, so another
// shape here needs new spacing there.
const int kWidth = 800;
const int kHeight = 600;
// MakeScene lays the slots in rows of 50, so 2,000 of them give 40 rows. A larger number adds rows
// below the bottom edge of the view.
const int kSlots = 2000;
const int kGrid = 8; // each slot a grid of 8 x 8 cells: 81 vertices, 128 triangles
const int kTextures = 8;
// Frames drawn but left out of the times. The warm-up is run anew for each of the two scenes.
const int kWarmUp = 10;
const int kFrames = 100;
const int kQuickFrames = 10; // RENDER_BENCH_QUICK: a look, not a measure

// The field order has to follow kFvf: position, normal, diffuse colour, one pair of texture
// coordinates. Nine 4-byte fields make 36 bytes without padding, and sizeof(Vertex) is the stride
// on both sides.
struct Vertex // the engine's vertex format 4
{
    float x, y, z;
    float nx, ny, nz;
    // D3DCOLOR is 0xAARRGGBB, which lies in little-endian memory as B, G, R, A; PlainGL therefore
    // describes this field as GL_BGRA.
    D3DCOLOR colour;
    float u, v;
};
const DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The input shared by the four variants. One mesh is drawn once per entry of worlds, and the
// matrices follow Direct3D's convention: row vectors, with the translation in the fourth row.
struct Scene
{
    std::vector<Vertex> vertices;
    // 16-bit indices suffice for 81 vertices. Their width is repeated as D3DFMT_INDEX16 and
    // GL_UNSIGNED_SHORT in the draw calls, so a change of type must be made there too.
    std::vector<WORD> indices;
    std::vector<D3DMATRIX> worlds;
    std::vector<std::vector<D3DCOLOR>> texels; // 64 x 64 each
    D3DMATRIX view;
    D3DMATRIX projection;
};

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Plain row-by-column product. With row vectors the left matrix acts first, so world times view
// takes a point from the model to the eye.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    // Left uninitialised because the loops below write each of the 16 elements.
    D3DMATRIX out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] =
                a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
    return out;
}

// scale: the slots' size; at 1 they tile the view, far smaller they leave the rasterizer little to fill, so
// the cost of the calls shows
Scene MakeScene(float scale)
{
    Scene scene;
    // a gently curved patch, facing the eye
    for (int y = 0; y <= kGrid; ++y)
        for (int x = 0; x <= kGrid; ++x)
        {
            // The grid spans 0 to 1 in both directions; at x = 4 of 8, u is 0.5 and px is 0, the
            // middle of the patch.
            float u = float(x) / kGrid, v = float(y) / kGrid;
            // v grows downwards while y grows upwards, so the first row of texels lands on the top
            // edge.
            float px = u - 0.5f, py = 0.5f - v;
            // The centre has depth 0 and a corner 0.2 * (0.25 + 0.25) = 0.1, so the rim bends away
            // from the eye.
            float pz = 0.2f * (px * px + py * py);
            // The slopes of pz are 0.4 * px and 0.4 * py, so the normal towards the eye is (0.4
            // px, 0.4 py, -1). This is its length, by which the vertex below divides it.
            float length = std::sqrt(0.16f * px * px + 0.16f * py * py + 1.0f);
            scene.vertices.push_back(
                {px, py, pz, 0.4f * px / length, 0.4f * py / length, -1.0f / length, 0xFFFFFFFFu, u, v});
        }
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x)
        {
            // The corners of one cell: a top left, b top right, c bottom left, d bottom right.
            // Cell (0, 0) has 0, 1, 9 and 10 and yields the triangles 0 1 9 and 9 1 10. Both run
            // clockwise as the eye sees them, which the cull modes of both sides rely on.
            WORD a = WORD(y * (kGrid + 1) + x), b = WORD(a + 1), c = WORD(a + kGrid + 1), d = WORD(c + 1);
            for (WORD i : {a, b, c, c, b, d})
                scene.indices.push_back(i);
        }
    // 50 x 40 slots across the view, 6 units in front of the eye
    for (int i = 0; i < kSlots; ++i)
    {
        D3DMATRIX world = Identity();
        // The patch is one unit wide, so at scale 1 a slot measures 0.18: it fills the row spacing
        // of 0.18 and leaves a gap of 0.01 between columns. At 0.1 it shrinks to 0.018 on the same
        // spacing.
        world._11 = world._22 = world._33 = 0.18f * scale;
        // Column i % 50 and row i / 50: slot 51 sits at x = -4.41, y = 3.32. The centres run from
        // -4.6 to 4.71 and from 3.5 to -3.52, while the view at this distance reaches about 4.62
        // and 3.46 either way, so the outermost slots are partly cut off.
        world._41 = -4.6f + 0.19f * float(i % 50);
        world._42 = 3.5f - 0.18f * float(i / 50);
        world._43 = 0.0f;
        scene.worlds.push_back(world);
    }
    for (int t = 0; t < kTextures; ++t)
    {
        // The red channel is shifted by 30 per texture, so the eight differ: at x = 10, texture 0
        // has 40 and texture 2 has 100. The masks wrap values above 255.
        std::vector<D3DCOLOR> texels(64 * 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                texels[size_t(y) * 64 + x] =
                    D3DCOLOR_XRGB((x * 4 + t * 30) & 0xFF, (y * 4) & 0xFF, ((x ^ y) * 4) & 0xFF);
        scene.texels.push_back(std::move(texels));
    }
    scene.view = Identity();
    // Moving the world 6 units along z puts the eye at z = -6, looking towards positive z.
    scene.view._43 = 6.0f;
    // left-handed perspective, 60 degrees, 4:3, near 1, far 1000
    float ct = 1.0f / std::tan(3.14159265f / 6.0f), q = 1000.0f / 999.0f;
    // The terms not set below must be zero. With _34 = 1, w becomes the view depth z, and the
    // depth after division is q * (z - 1) / z: 0 at z = 1 and 1 at z = 1000, Direct3D's range.
    // PlainGL converts this to GL's range.
    scene.projection = D3DMATRIX{};
    scene.projection._11 = ct / (float(kWidth) / kHeight);
    scene.projection._22 = ct;
    scene.projection._33 = q;
    scene.projection._34 = 1.0f;
    scene.projection._43 = -q;
    return scene;
}

// Takes a copy, since sorting would disturb the caller's order. The list must not be empty; for an
// even count this is the upper of the two middle values, the 51st of 100.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// the mean colour of a frame drawn and not yet shown, read from where it was drawn: the columns must agree
std::string Drawn()
{
    std::vector<BYTE> pixels(size_t(kWidth) * kHeight * 4);
    // Reads from the context that is current, so a call belongs directly after the frame it is to
    // measure, before another variant draws. Rows of 800 four-byte pixels need no padding under
    // GL's default pack alignment.
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    double sum[3] = {};
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            sum[c] += pixels[i + c];
    char text[64];
    double n = double(kWidth) * kHeight;
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", sum[0] / n, sum[1] / n, sum[2] / n);
    return text;
}

// Milliseconds from a clock that never runs backwards. Its starting point is arbitrary, so just
// the difference of two calls means anything.
double Now()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// the stand-in, driven as the renderer drives it
class StandIn
{
public:
    // The flag is fixed for the object's life: Open makes the two buffers for it and Frame picks
    // the draw call by it.
    explicit StandIn(bool buffers) : buffers(buffers) {}

    // Creates the device and uploads what stays the same from frame to frame. Frame and Close use
    // the device without a check, so they may follow only a successful Open.
    bool Open(HWND hwnd, const Scene& scene)
    {
        direct3D = Direct3DCreate9(D3D_SDK_VERSION);
        if (!direct3D) return false;
        D3DPRESENT_PARAMETERS parameters{};
        parameters.Windowed = TRUE;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = D3DFMT_D24X8;
        // Present must not wait for the display's refresh, or the wait would cover up the cost of
        // the calls. PlainGL does the same with a swap interval of 0.
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (FAILED(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd,
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                          &parameters, &device)))
            return false;
        for (const auto& texels : scene.texels)
        {
            // A single level is filled by hand; the smaller ones come from D3DUSAGE_AUTOGENMIPMAP,
            // the counterpart of GL_GENERATE_MIPMAP in PlainGL.
            IDirect3DTexture9* texture = nullptr;
            device->CreateTexture(64, 64, 1, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                  &texture, nullptr);
            D3DLOCKED_RECT locked{};
            texture->LockRect(0, &locked, nullptr, 0);
            // Copied row by row because Pitch, the distance between rows in the locked memory, may
            // be larger than the 256 bytes of a row.
            for (int y = 0; y < 64; ++y)
                std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, &texels[size_t(y) * 64],
                            64 * 4);
            texture->UnlockRect(0);
            textures.push_back(texture);
        }
        if (buffers)
        {
            // 81 vertices of 36 bytes make 2,916 bytes; the 384 indices below make 768.
            UINT vertexBytes = UINT(scene.vertices.size() * sizeof(Vertex));
            UINT indexBytes = UINT(scene.indices.size() * sizeof(WORD));
            void* data = nullptr;
            if (FAILED(device->CreateVertexBuffer(vertexBytes, 0, kFvf, D3DPOOL_MANAGED, &vertexBuffer,
                                                  nullptr)) ||
                FAILED(device->CreateIndexBuffer(indexBytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indexBuffer,
                                                 nullptr)))
                return false;
            vertexBuffer->Lock(0, vertexBytes, &data, 0);
            std::memcpy(data, scene.vertices.data(), vertexBytes);
            vertexBuffer->Unlock();
            indexBuffer->Lock(0, indexBytes, &data, 0);
            std::memcpy(data, scene.indices.data(), indexBytes);
            indexBuffer->Unlock();
        }
        // the renderer's default states
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        // 0x30 is 48 of 255, about 0.19, the ambient level PlainGL sets.
        device->SetRenderState(D3DRS_AMBIENT, 0xFF303030u);
        // Diffuse light takes its colour from the material, ambient light from the vertex colour.
        // PlainGL gets the same split by letting the vertex colour drive GL_AMBIENT alone.
        device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
        device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
        // The lit colour is multiplied by the texel, as GL_MODULATE does in PlainGL.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        return true;
    }

    // With show false the picture is left unpresented, so that Drawn can read it.
    void Frame(const Scene& scene, bool show = true)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0);
        device->BeginScene();
        device->SetTransform(D3DTS_PROJECTION, &scene.projection);
        device->SetTransform(D3DTS_VIEW, &scene.view);
        // Direction is the way the light travels. GL wants the vector towards the light, so the
        // peer has the same numbers with their signs turned.
        D3DLIGHT9 sun{};
        sun.Type = D3DLIGHT_DIRECTIONAL;
        sun.Diffuse = sun.Specular = {0.8f, 0.8f, 0.7f, 1.0f};
        sun.Direction = {0.3f, -0.5f, 0.8f};
        sun.Range = 1000.0f;
        device->SetLight(0, &sun);
        device->LightEnable(0, TRUE);
        // The light falls off as 1 / (1 + 0.02 d²): about 0.93 at a distance of 2, where the
        // nearest slots are. The zeroed structure would leave Attenuation0 at 0, whereas GL starts
        // with a constant term of 1, so it is set here.
        D3DLIGHT9 lamp{};
        lamp.Type = D3DLIGHT_POINT;
        lamp.Diffuse = lamp.Specular = {0.5f, 0.4f, 0.3f, 1.0f};
        lamp.Position = {0.0f, 0.0f, -2.0f};
        lamp.Range = 300.0f;
        lamp.Attenuation0 = 1.0f;
        lamp.Attenuation2 = 0.02f;
        device->SetLight(1, &lamp);
        device->LightEnable(1, TRUE);
        D3DMATERIAL9 material{};
        material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        device->SetMaterial(&material);
        // Each state is set again for each slot even where it has not changed, because the cost of
        // these calls is what the benchmark is after. The textures go round in turn: slot 9 uses
        // texture 1.
        for (int i = 0; i < kSlots; ++i)
        {
            device->SetTexture(0, textures[size_t(i) % textures.size()]);
            // Drops triangles that run counter-clockwise on screen; the patches run clockwise and
            // stay.
            device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
            device->SetTransform(D3DTS_WORLD, &scene.worlds[size_t(i)]);
            device->SetFVF(kFvf);
            if (buffers)
            {
                device->SetStreamSource(0, vertexBuffer, 0, sizeof(Vertex));
                device->SetIndices(indexBuffer);
                // Base vertex, lowest index and first index are 0, as the buffers hold this one
                // mesh: 81 vertices and 128 triangles.
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(scene.vertices.size()), 0,
                                             UINT(scene.indices.size() / 3));
            }
            else
                device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(scene.vertices.size()),
                                               UINT(scene.indices.size() / 3), scene.indices.data(),
                                               D3DFMT_INDEX16, scene.vertices.data(), sizeof(Vertex));
        }
        device->EndScene();
        if (show) device->Present(nullptr, nullptr, nullptr, nullptr);
    }

    // The device's bindings are cleared first so that it no longer refers to the resources being
    // released. The device then goes before the Direct3D object that made it.
    void Close()
    {
        device->SetTexture(0, nullptr);
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        for (IDirect3DTexture9* texture : textures)
            texture->Release();
        if (vertexBuffer) vertexBuffer->Release();
        if (indexBuffer) indexBuffer->Release();
        device->Release();
        direct3D->Release();
    }

private:
    bool buffers;
    IDirect3D9* direct3D = nullptr;
    IDirect3DDevice9* device = nullptr;
    // Holds one reference per texture from CreateTexture, given up in Close.
    std::vector<IDirect3DTexture9*> textures;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
};

// the same frame in plain GL, into the window's own framebuffer: from client arrays, or from buffer objects
class PlainGL
{
public:
    explicit PlainGL(bool buffers) : buffers(buffers) {}

    // SDL makes a new context current, so the calls that follow set up this object's own context.
    // State that does not vary between slots is set once here and stays with that context.
    bool Open(SDL_Window* window, const Scene& scene)
    {
        this->window = window;
        context = SDL_GL_CreateContext(window);
        if (!context) return false;
        SDL_GL_SetSwapInterval(0);
        for (const auto& texels : scene.texels)
        {
            GLuint name = 0;
            glGenTextures(1, &name);
            glBindTexture(GL_TEXTURE_2D, name);
            // Has to be set before glTexImage2D, as the upload of level 0 is what triggers the
            // building of the smaller levels.
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // GL_BGRA matches the byte order of D3DCOLOR, and GL_RGB8 drops alpha as
            // D3DFMT_X8R8G8B8 ignores it.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
            textures.push_back(name);
        }
        glViewport(0, 0, kWidth, kHeight);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        // Clockwise triangles count as front faces, so GL_BACK in Frame removes the
        // counter-clockwise ones, like D3DCULL_CCW.
        glFrontFace(GL_CW);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_LIGHTING);
        glEnable(GL_COLOR_MATERIAL);
        // Limits the vertex colour to the ambient term; the diffuse colour then stays as
        // glMaterialfv sets it in Frame.
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT);
        float ambient[4] = {0.19f, 0.19f, 0.19f, 1.0f};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        D3DMATRIX clip = Identity();
        // Turns Direct3D's depth range of 0 to w into GL's -w to w by z' = 2z - w. It stands on
        // the right of the product because it acts after the projection.
        clip._33 = 2.0f;
        clip._43 = -1.0f;
        projection = Multiply(scene.projection, clip);
        if (buffers)
        {
            // The buffer functions are looked up at run time, which needs the current context made
            // above.
            genBuffers = reinterpret_cast<PFNGLGENBUFFERSPROC>(SDL_GL_GetProcAddress("glGenBuffers"));
            bindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(SDL_GL_GetProcAddress("glBindBuffer"));
            bufferData = reinterpret_cast<PFNGLBUFFERDATAPROC>(SDL_GL_GetProcAddress("glBufferData"));
            deleteBuffers =
                reinterpret_cast<PFNGLDELETEBUFFERSPROC>(SDL_GL_GetProcAddress("glDeleteBuffers"));
            if (!genBuffers || !bindBuffer || !bufferData || !deleteBuffers) return false;
            genBuffers(2, names);
            bindBuffer(GL_ARRAY_BUFFER, names[0]);
            bufferData(GL_ARRAY_BUFFER, GLsizeiptr(scene.vertices.size() * sizeof(Vertex)),
                       scene.vertices.data(), GL_STATIC_DRAW);
            // Both buffers stay bound in this context. Frame relies on that: it passes offsets and
            // binds nothing itself.
            bindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[1]);
            bufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(scene.indices.size() * sizeof(WORD)),
                       scene.indices.data(), GL_STATIC_DRAW);
        }
        return true;
    }

    // Draws into whichever context is current, so MakeCurrent must come first.
    void Frame(const Scene& scene, bool show = true)
    {
        glClearColor(0.06f, 0.12f, 0.19f, 1.0f);
        // stencil bits, where the window has them, go with the depth, so the buffer is cleared whole, as the
        // stand-in clears it for a depth format without stencil
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        // No transposing is needed: a row-vector matrix stored by rows has the same memory layout
        // as GL's column-vector matrix stored by columns.
        glLoadMatrixf(&projection._11);
        glMatrixMode(GL_MODELVIEW);
        // Must be loaded before the lights, since GL transforms a light's position by the
        // model-view matrix in force when it is set. With the view alone loaded, the positions
        // below are in world space.
        glLoadMatrixf(&scene.view._11);
        // A fourth component of 0 makes this a directional light; the lamp's 1 makes that one a
        // point.
        float sun[4] = {-0.3f, 0.5f, -0.8f, 0.0f}, sunColour[4] = {0.8f, 0.8f, 0.7f, 1.0f};
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, sun);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, sunColour);
        glLightfv(GL_LIGHT0, GL_SPECULAR, sunColour);
        float lamp[4] = {0.0f, 0.0f, -2.0f, 1.0f}, lampColour[4] = {0.5f, 0.4f, 0.3f, 1.0f};
        glEnable(GL_LIGHT1);
        glLightfv(GL_LIGHT1, GL_POSITION, lamp);
        glLightfv(GL_LIGHT1, GL_DIFFUSE, lampColour);
        glLightfv(GL_LIGHT1, GL_SPECULAR, lampColour);
        glLightf(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, 0.02f);
        float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
        // from a buffer object the pointers are offsets into it
        const Vertex* v = buffers ? nullptr : scene.vertices.data();
        const void* indices = buffers ? nullptr : scene.indices.data();
        for (int i = 0; i < kSlots; ++i)
        {
            glBindTexture(GL_TEXTURE_2D, textures[size_t(i) % textures.size()]);
            glCullFace(GL_BACK);
            // GL has one matrix for world and view together, so the product is worked out on the
            // CPU for each slot and is part of the measured time.
            D3DMATRIX modelView = Multiply(scene.worlds[size_t(i)], scene.view);
            glLoadMatrixf(&modelView._11);
            glVertexPointer(3, GL_FLOAT, sizeof(Vertex), Field(v, offsetof(Vertex, x)));
            glNormalPointer(GL_FLOAT, sizeof(Vertex), Field(v, offsetof(Vertex, nx)));
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex), Field(v, offsetof(Vertex, colour)));
            glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), Field(v, offsetof(Vertex, u)));
            glDrawElements(GL_TRIANGLES, GLsizei(scene.indices.size()), GL_UNSIGNED_SHORT, indices);
        }
        if (show) SDL_GL_SwapWindow(window);
    }

    void MakeCurrent() { SDL_GL_MakeCurrent(window, context); }

    // Texture and buffer names belong to a context, so its own must be current while they are
    // deleted. deleteBuffers is loaded just for the buffer variant, hence the condition.
    void Close()
    {
        MakeCurrent();
        glDeleteTextures(GLsizei(textures.size()), textures.data());
        if (buffers) deleteBuffers(2, names);
        SDL_GL_DeleteContext(context);
    }

    // what the column ran on: the renderer of its own context
    const char* Renderer() { return reinterpret_cast<const char*>(glGetString(GL_RENDERER)); }

private:
    // a field of the vertex at the start of the client array, or its offset into the buffer object
    static const void* Field(const Vertex* base, size_t offset)
    {
        // For the normal, at offset 12, this gives the address 12 bytes into the first vertex, or
        // the bare number 12 when base is null.
        return base ? static_cast<const void*>(reinterpret_cast<const BYTE*>(base) + offset)
                    : reinterpret_cast<const void*>(offset);
    }

    bool buffers;
    // Vertices in the first, indices in the second.
    GLuint names[2] = {};
    PFNGLGENBUFFERSPROC genBuffers = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    PFNGLBUFFERDATAPROC bufferData = nullptr;
    PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::vector<GLuint> textures;
    // Made in Open from that scene's projection, and used by Frame in place of the one in the
    // scene it is given.
    D3DMATRIX projection;
};

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

int main()
{
    setenv("OSTRA_PLATFORM", "sdl", 1);
    if (platform::IsHeadless())
    {
        std::fprintf(stderr, "render_bench: needs a display (run it under xvfb-run)\n");
        return 1;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = L"RenderBench";
    RegisterClassW(&wc);
    // A borderless popup, so the drawing area is the full 800 x 600.
    HWND hwnd = CreateWindowExW(0, L"RenderBench", L"render_bench", WS_POPUP, 0, 0, kWidth, kHeight, nullptr,
                                nullptr, nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    SDL_Window* window = platform::detail::SdlWindowOf(hwnd);
    Scene scene = MakeScene(1.0f);
    // Differs from the first scene in its world matrices alone. The variants are opened with the
    // first scene and later draw both, so vertices, indices, texels and projection must stay equal
    // between the two.
    Scene small = MakeScene(0.1f);
    // each variant has a context of its own on the one window; the stand-ins make theirs in CreateDevice
    PlainGL arrays(false), objects(true);
    StandIn fromMemory(false), fromBuffers(true);
    if (!window || !arrays.Open(window, scene) || !objects.Open(window, scene))
    {
        std::fprintf(stderr, "render_bench: no GL context\n");
        return 1;
    }
    if (!fromMemory.Open(hwnd, scene) || !fromBuffers.Open(hwnd, scene))
    {
        std::fprintf(stderr, "render_bench: no device\n");
        return 1;
    }
    // the columns' own contexts say what they run on, so no other GL can stand in for one of them unseen
    std::string standInRenderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    arrays.MakeCurrent();
    std::string arraysRenderer = arrays.Renderer();
    objects.MakeCurrent();
    std::string objectsRenderer = objects.Renderer();
    GLint depthBits = 0, stencilBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    std::printf("%d slots of %zu triangles, %dx%d, window depth %d bits, stencil %d bits\n", kSlots,
                scene.indices.size() / 3, kWidth, kHeight, depthBits, stencilBits);
    std::printf("stand-in on: %s\nplain GL arrays on: %s\nplain GL buffer objects on: %s\n",
                standInRenderer.c_str(), arraysRenderer.c_str(), objectsRenderer.c_str());
    // frames alternate one by one after a warm-up, so all see the same load of a shared machine
    int frames = std::getenv("RENDER_BENCH_QUICK") ? kQuickFrames : kFrames;
    for (const Scene* measured : {&scene, &small})
    {
        std::vector<double> times[4];
        for (int frame = 0; frame < kWarmUp + frames; ++frame)
        {
            // Five marks bound four spans; column i is t[i + 1] - t[i].
            double t[5];
            t[0] = Now();
            fromMemory.Frame(*measured);
            // Waits until the drawing is done, so that work still under way is not charged to the
            // next column.
            glFinish();
            t[1] = Now();
            fromBuffers.Frame(*measured);
            glFinish();
            t[2] = Now();
            // The switch of context lies inside the timed span, so the peers' columns include it.
            arrays.MakeCurrent();
            arrays.Frame(*measured);
            glFinish();
            t[3] = Now();
            objects.MakeCurrent();
            objects.Frame(*measured);
            glFinish();
            t[4] = Now();
            if (frame >= kWarmUp)
                for (int i = 0; i < 4; ++i)
                    times[i].push_back(t[i + 1] - t[i]);
            // Messages are handled after the last mark and so do not count in a column.
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
        }
        // one more frame of each, to see that they draw the same
        std::string drawn[4];
        fromMemory.Frame(*measured, false);
        drawn[0] = Drawn();
        fromBuffers.Frame(*measured, false);
        drawn[1] = Drawn();
        arrays.MakeCurrent();
        arrays.Frame(*measured, false);
        drawn[2] = Drawn();
        objects.MakeCurrent();
        objects.Frame(*measured, false);
        drawn[3] = Drawn();
        std::printf(
            "mean colour drawn (r g b): stand-in UP %s, stand-in buffers %s, arrays %s, buffer objects %s\n",
            drawn[0].c_str(), drawn[1].c_str(), drawn[2].c_str(), drawn[3].c_str());
        double memory = Median(times[0]), buffers = Median(times[1]), plainArrays = Median(times[2]),
               plainObjects = Median(times[3]);
        // With UP at 3.0 ms, arrays at 2.0 and buffer objects at 1.5, UP / arrays is 1.5 and UP /
        // faster peer is 2.0.
        double fasterPeer = std::min(plainArrays, plainObjects);
        std::printf("%s slots, ms per frame: stand-in UP %.2f, stand-in buffers %.2f, plain GL arrays %.2f, "
                    "plain GL buffer objects %.2f\n",
                    measured == &scene ? "view-filling" : "small", memory, buffers, plainArrays,
                    plainObjects);
        std::printf("  ratios: UP / arrays %.3f, buffers / buffer objects %.3f, UP / faster peer %.3f, "
                    "buffers / faster peer %.3f\n",
                    memory / plainArrays, buffers / plainObjects, memory / fasterPeer, buffers / fasterPeer);
    }
    fromMemory.Close();
    fromBuffers.Close();
    arrays.Close();
    objects.Close();
    // The window goes last, after the contexts that were made on it.
    DestroyWindow(hwnd);
    return 0;
}
