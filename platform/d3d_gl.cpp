// The drawing backend of the Direct3D 9 stand-in: OpenGL 2.1 fixed function (compatibility profile, any
// driver, Mesa's software rasterizer included) on the SDL window the device presents into. It builds on the
// headless device, which keeps the states, the texels of the textures and the checks; this file adds only the
// GL calls, each state group sent again only when one of its states changed.
//
// The back buffer is the window's own framebuffer whenever it matches it (size, depth, alpha), so Present
// only swaps; otherwise it is a framebuffer object blitted into the window. GL keeps the window's rows bottom
// first, the platform top first: drawing into the window flips y in the projection, the viewport, the scissor
// rectangle, and read-backs and copies turn the rows round. A render-target texture is a framebuffer object
// whose GL row r is the platform's row r (top row first), so its texels are sampled as they were drawn;
// drawing into it flips instead, by the projection's y. The projection also maps GL's clip depth of -1..1 and
// the platform's pixel centres, which lie half a pixel from GL's.
//
// Vertex and index buffers become GL buffer objects, uploaded when drawn after a change; the caller's memory
// of the UP draws goes to GL as client arrays, with the range of vertices it uses.
//
// Textures and buffers are made, locked and filled on the job thread too; the GL context belongs to the main
// thread, so GL objects are created or re-uploaded lazily when a draw needs them, under the lock of what they
// copy, and deleted on the main thread later.
#include "platform/d3d_headless.h"
#include "platform/sdl/sdl_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace platform::detail
{

namespace
{

// the GL entry points beyond 1.1, found at context creation
struct GLFunctions
{
    PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTexture = nullptr;
    PFNGLBLENDEQUATIONPROC BlendEquation = nullptr;
    PFNGLBLENDCOLORPROC BlendColor = nullptr;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;
    PFNGLGENBUFFERSPROC GenBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC BindBuffer = nullptr;
    PFNGLBUFFERDATAPROC BufferData = nullptr;
    PFNGLBUFFERSUBDATAPROC BufferSubData = nullptr;
    PFNGLDRAWRANGEELEMENTSPROC DrawRangeElements = nullptr;
    bool bgraColours = false; // colour arrays may be given in the platform's byte order
};

template <typename T> bool Load(T& function, const char* name, const char* extensionName = nullptr)
{
    function = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    if (!function && extensionName) function = reinterpret_cast<T>(SDL_GL_GetProcAddress(extensionName));
    return function != nullptr;
}

bool LoadFunctions(GLFunctions& gl)
{
    bool ok = Load(gl.ActiveTexture, "glActiveTexture", "glActiveTextureARB") &&
              Load(gl.ClientActiveTexture, "glClientActiveTexture", "glClientActiveTextureARB") &&
              Load(gl.BlendEquation, "glBlendEquation", "glBlendEquationEXT") &&
              Load(gl.BlendColor, "glBlendColor", "glBlendColorEXT") &&
              Load(gl.GenFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT") &&
              Load(gl.DeleteFramebuffers, "glDeleteFramebuffers", "glDeleteFramebuffersEXT") &&
              Load(gl.BindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT") &&
              Load(gl.FramebufferTexture2D, "glFramebufferTexture2D", "glFramebufferTexture2DEXT") &&
              Load(gl.GenRenderbuffers, "glGenRenderbuffers", "glGenRenderbuffersEXT") &&
              Load(gl.DeleteRenderbuffers, "glDeleteRenderbuffers", "glDeleteRenderbuffersEXT") &&
              Load(gl.BindRenderbuffer, "glBindRenderbuffer", "glBindRenderbufferEXT") &&
              Load(gl.RenderbufferStorage, "glRenderbufferStorage", "glRenderbufferStorageEXT") &&
              Load(gl.FramebufferRenderbuffer, "glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT") &&
              Load(gl.CheckFramebufferStatus, "glCheckFramebufferStatus", "glCheckFramebufferStatusEXT") &&
              Load(gl.BlitFramebuffer, "glBlitFramebuffer", "glBlitFramebufferEXT") &&
              Load(gl.GenBuffers, "glGenBuffers", "glGenBuffersARB") &&
              Load(gl.DeleteBuffers, "glDeleteBuffers", "glDeleteBuffersARB") &&
              Load(gl.BindBuffer, "glBindBuffer", "glBindBufferARB") &&
              Load(gl.BufferData, "glBufferData", "glBufferDataARB") &&
              Load(gl.BufferSubData, "glBufferSubData", "glBufferSubDataARB") &&
              Load(gl.DrawRangeElements, "glDrawRangeElements", "glDrawRangeElementsEXT");
    gl.bgraColours = SDL_GL_ExtensionSupported("GL_ARB_vertex_array_bgra") ||
                     SDL_GL_ExtensionSupported("GL_EXT_vertex_array_bgra");
    return ok;
}

float FloatOf(DWORD bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void ColourOf(D3DCOLOR colour, float out[4])
{
    out[0] = float((colour >> 16) & 0xFF) / 255.0f;
    out[1] = float((colour >> 8) & 0xFF) / 255.0f;
    out[2] = float(colour & 0xFF) / 255.0f;
    out[3] = float((colour >> 24) & 0xFF) / 255.0f;
}

void ColourOf(const D3DCOLORVALUE& colour, float out[4])
{
    out[0] = colour.r;
    out[1] = colour.g;
    out[2] = colour.b;
    out[3] = colour.a;
}

// row-vector product, as the platform's matrices multiply; the memory layout is GL's column-major one
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] =
                a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
    return out;
}

D3DMATRIX Identity()
{
    D3DMATRIX out = {};
    out._11 = out._22 = out._33 = out._44 = 1.0f;
    return out;
}

// GL's eye looks down -z, the platform's camera down +z. The modelview GL is given ends in this mirror, so
// that what GL computes in its eye space (sphere maps, the direction of a distant viewer) sees the camera as
// GL expects; the projection takes the mirror back out first, and the generated coordinates of the
// camera-space modes take it out in their texture matrix.
D3DMATRIX MirrorZ()
{
    D3DMATRIX out = Identity();
    out._33 = -1.0f;
    return out;
}

GLenum CompareOf(DWORD func)
{
    switch (func)
    {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

GLenum BlendOf(DWORD blend)
{
    switch (blend)
    {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

GLenum AddressOf(DWORD address)
{
    switch (address)
    {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        return GL_MIRRORED_REPEAT;
    default:
        return GL_REPEAT;
    }
}

GLenum PrimitiveOf(D3DPRIMITIVETYPE type)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

// how texels of a format go to GL; false for formats that cannot be sampled here
bool PixelFormatOf(D3DFORMAT format, GLenum& internal, GLenum& layout, GLenum& type)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
        internal = GL_RGBA8;
        layout = GL_BGRA;
        type = GL_UNSIGNED_BYTE;
        return true;
    case D3DFMT_X8R8G8B8:
        internal = GL_RGB8;
        layout = GL_BGRA;
        type = GL_UNSIGNED_BYTE;
        return true;
    case D3DFMT_A8:
        internal = GL_ALPHA8;
        layout = GL_ALPHA;
        type = GL_UNSIGNED_BYTE;
        return true;
    case D3DFMT_L8:
        internal = GL_LUMINANCE8;
        layout = GL_LUMINANCE;
        type = GL_UNSIGNED_BYTE;
        return true;
    case D3DFMT_A8L8:
        internal = GL_LUMINANCE8_ALPHA8;
        layout = GL_LUMINANCE_ALPHA;
        type = GL_UNSIGNED_BYTE;
        return true;
    case D3DFMT_R5G6B5:
        internal = GL_RGB5;
        layout = GL_RGB;
        type = GL_UNSIGNED_SHORT_5_6_5;
        return true;
    case D3DFMT_X1R5G5B5:
        internal = GL_RGB5;
        layout = GL_BGRA;
        type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
        return true;
    case D3DFMT_A1R5G5B5:
        internal = GL_RGB5_A1;
        layout = GL_BGRA;
        type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
        return true;
    case D3DFMT_A4R4G4B4:
        internal = GL_RGBA4;
        layout = GL_BGRA;
        type = GL_UNSIGNED_SHORT_4_4_4_4_REV;
        return true;
    case D3DFMT_X4R4G4B4:
        internal = GL_RGB4;
        layout = GL_BGRA;
        type = GL_UNSIGNED_SHORT_4_4_4_4_REV;
        return true;
    default:
        return false;
    }
}

// one texture's GL side, kept by the device
struct GLTexture
{
    GLuint name = 0;
    std::vector<unsigned>
        uploaded;           // per level: the surface's change count when last uploaded; ~0u: no image yet
    bool storage = false;   // a render target's image exists
    GLuint framebuffer = 0; // render targets only
    GLuint depth = 0;
    // the sampler states last given to the texture object
    GLint wrapS = -1, wrapT = -1, minFilter = -1, magFilter = -1;
    D3DCOLOR border = 0;
};

// one vertex or index buffer's GL side
struct GLBuffer
{
    GLuint name = 0;
    unsigned uploaded = ~0u; // the buffer's change count when last uploaded; ~0u: never
};

// where the parts of a vertex of one format lie
struct VertexLayout
{
    DWORD fvf = ~0u;
    bool drawable = false; // positions of one of the kinds drawn here
    bool pretransformed = false;
    int normal = -1, diffuse = -1;
    UINT sets = 0;
    UINT setOffset[8] = {}, setSize[8] = {};
};

VertexLayout LayoutOf(DWORD fvf)
{
    VertexLayout layout;
    layout.fvf = fvf;
    DWORD position = fvf & D3DFVF_POSITION_MASK;
    layout.drawable = position == D3DFVF_XYZ || position == D3DFVF_XYZRHW; // blended positions are not drawn
    layout.pretransformed = position == D3DFVF_XYZRHW;
    UINT offset = layout.pretransformed ? 16 : 12;
    if (fvf & D3DFVF_NORMAL)
    {
        layout.normal = int(offset);
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) offset += 4;
    if (fvf & D3DFVF_DIFFUSE)
    {
        layout.diffuse = int(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) offset += 4;
    layout.sets = std::min<UINT>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (UINT set = 0; set < layout.sets; ++set)
    {
        static const UINT kSizes[4] = {2, 3, 4, 1};
        layout.setSize[set] = kSizes[(fvf >> (16 + set * 2)) & 3];
        layout.setOffset[set] = offset;
        offset += layout.setSize[set] * 4;
    }
    return layout;
}

// the groups of render states that are sent to GL together
enum StateGroup : unsigned
{
    kBlend = 1u << 0,
    kAlphaTest = 1u << 1,
    kDepth = 1u << 2,
    kColourWrite = 1u << 3,
    kCull = 1u << 4,
    kFill = 1u << 5,
    kShade = 1u << 6,
    kScissor = 1u << 7,
    kFog = 1u << 8,
    kLightModel = 1u << 9,
    kMaterial = 1u << 10,
    kAllGroups = (1u << 11) - 1,
};

// the group a render state belongs to; 0 for states read at every draw or not drawn here
unsigned GroupOf(DWORD state)
{
    switch (state)
    {
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_BLENDOP:
    case D3DRS_BLENDFACTOR:
        return kBlend;
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_ALPHAREF:
        return kAlphaTest;
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC:
        return kDepth;
    case D3DRS_COLORWRITEENABLE:
        return kColourWrite;
    case D3DRS_CULLMODE:
        return kCull;
    case D3DRS_FILLMODE:
        return kFill;
    case D3DRS_SHADEMODE:
        return kShade;
    case D3DRS_SCISSORTESTENABLE:
        return kScissor;
    case D3DRS_FOGENABLE:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_FOGCOLOR:
        return kFog;
    case D3DRS_AMBIENT:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
        return kLightModel;
    case D3DRS_SPECULARENABLE:
        return kMaterial;
    default:
        return 0;
    }
}

class cGLDirect3D;

class cGLDevice : public cHeadlessDevice
{
public:
    cGLDevice(cHeadlessDirect3D* direct3D, HWND focusWindow, DWORD behaviour,
              const D3DPRESENT_PARAMETERS& parameters, SDL_Window* window, SDL_GLContext context,
              const GLFunctions& gl);
    ~cGLDevice() override;

    bool Ready() const { return ready; }

protected:
    void OnReset() override;
    void OnPresent() override;
    void OnBeginScene() override;
    void OnTargetChanged() override;
    void OnViewport() override;
    void OnScissorRect() override { dirtyGroups |= kScissor; }
    void OnTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX& matrix) override;
    void OnMaterial() override { materialDirty = true; }
    void OnLight(DWORD) override { lightsDirty = true; }
    void OnRenderState(DWORD state) override;
    void OnStageState(DWORD stage, DWORD) override { stagesDirty[stage] = true; }
    void OnDraw(const DrawArguments& draw) override;
    void Forget(cHeadlessResource* resource) override;
    void ClearImage(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                    DWORD stencil) override;
    HRESULT ReadImage(cHeadlessSurface* source, cHeadlessSurface* destination) override;
    HRESULT CopyImage(cHeadlessSurface* source, const RECT& from, cHeadlessSurface* destination,
                      const RECT& to, D3DTEXTUREFILTERTYPE filter) override;

private:
    void ForgetGLState();
    void ApplyAllStates();
    bool MakeBackBuffer();
    void DeleteBackBuffer();
    void DeletePending();
    GLTexture* TextureOf(cHeadlessTexture* texture);
    GLBuffer* BufferOf(cHeadlessBuffer* buffer, GLenum kind);
    bool PrepareTexture(cHeadlessTexture* texture, GLTexture& gl);
    bool FramebufferOf(cHeadlessSurface* surface, GLuint& framebuffer, UINT& width, UINT& height,
                       bool& window);
    void BindTarget();
    void BindTexture(GLuint name);
    void SelectUnit(DWORD unit);
    void SelectClientUnit(DWORD unit);
    void ApplySamplers(DWORD stage, cHeadlessTexture* texture, GLTexture& gl);
    void ApplyStage(DWORD stage);
    void ApplyCombiner(DWORD stage, bool alpha);
    void ApplyTexGen(DWORD stage);
    void ApplyRenderStates(unsigned groups);
    void ApplyMaterial();
    void ApplyLights();
    void ApplyTransforms(bool pretransformed);
    void ClientArray(GLenum array, bool& enabled, bool on);
    // a rectangle of the current target in GL's rows: the window's run bottom first
    GLint GLY(LONG top, LONG bottom) const { return targetIsWindow ? GLint(targetHeight) - bottom : top; }
    bool Current();

    SDL_Window* window;
    SDL_GLContext context;
    GLFunctions gl;
    bool ready = false;

    bool direct = false;         // the back buffer is the window's framebuffer
    bool targetIsWindow = false; // the current target is the window's framebuffer
    GLuint backFramebuffer = 0;  // 0 while drawing straight into the window
    GLuint backColour = 0;
    GLuint backDepth = 0;
    GLuint whiteTexture = 0; // stands in for a missing texture so a stage still combines
    std::unordered_map<const cHeadlessResource*, GLTexture> glTextures;
    std::unordered_map<const cHeadlessResource*, GLBuffer> glBuffers;
    std::pair<const cHeadlessResource*, GLBuffer*> lastVertexBuffer{}, lastIndexBuffer{}; // found last
    std::vector<GLuint> doomedTextures, doomedFramebuffers, doomedRenderbuffers, doomedBuffers;
    UINT targetWidth = 0, targetHeight = 0;

    // what GL holds now, so that only changes are sent
    unsigned dirtyGroups = kAllGroups;
    bool materialDirty = true;
    bool lightsDirty = true;
    bool projectionDirty = true, modelViewDirty = true,
         screenDirty = true; // screen: the pretransformed projection
    bool stagesDirty[kStages] = {};
    bool fogWanted = false, fogOn = false;
    GLenum colourMaterialMode = 0; // what the vertex colours stand for in GL now, 0 for nothing
    int lightingOn = -1;
    int lastPretransformed = -1;
    DWORD enabledUnits = 0;
    DWORD unit = ~0u, clientUnit = ~0u;
    GLuint boundTextures[kStages] = {};
    bool vertexArray = false, normalArray = false, colourArray = false, texCoordArrays[kStages] = {};
    GLuint arrayBuffer = 0, elementBuffer = 0;
    GLint maxUnits = 1;
    VertexLayout layout;
    // where the arrays of the last draw came from
    struct ArraySource
    {
        const BYTE* vertices;
        GLuint buffer;
        UINT stride;
        DWORD fvf;
        bool operator==(const ArraySource&) const = default;
    };
    ArraySource lastArrays{};
    bool arraysKnown = false;
    DWORD texCoordSets[kStages] = {}; // per unit: the coordinate set its array points at, ~0u for none
    std::vector<float> scratch;       // converted positions
    std::vector<BYTE> colours;        // converted colours
};

class cGLDirect3D : public cHeadlessDirect3D
{
protected:
    cHeadlessDevice* MakeDevice(HWND focusWindow, DWORD behaviour,
                                const D3DPRESENT_PARAMETERS& parameters) override;
};

cHeadlessDevice* cGLDirect3D::MakeDevice(HWND focusWindow, DWORD behaviour,
                                         const D3DPRESENT_PARAMETERS& parameters)
{
    SDL_Window* window = SdlWindowOf(parameters.hDeviceWindow);
    if (!window)
        window = SdlWindowOf(focusWindow); // a window of another process cannot be drawn into: the own one is
    if (!window)
    {
        std::fprintf(stderr, "Direct3D: no real window to draw into for 'device'\n");
        return nullptr;
    }
    if (!parameters.Windowed)
    {
        SDL_DisplayMode mode{SDL_PIXELFORMAT_RGB888, int(parameters.BackBufferWidth),
                             int(parameters.BackBufferHeight), int(parameters.FullScreen_RefreshRateInHz),
                             nullptr};
        SDL_SetWindowDisplayMode(window, &mode);
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
    {
        std::fprintf(stderr, "Direct3D: no OpenGL context for 'device': %s\n", SDL_GetError());
        return nullptr;
    }
    GLFunctions gl;
    if (!LoadFunctions(gl))
    {
        std::fprintf(stderr, "Direct3D: OpenGL of 'device' lacks framebuffer or buffer objects\n");
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    SDL_GL_SetSwapInterval(parameters.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    auto* device = new cGLDevice(this, focusWindow, behaviour, parameters, window, context, gl);
    if (!device->Ready())
    {
        device->Release();
        return nullptr;
    }
    return device;
}

cGLDevice::cGLDevice(cHeadlessDirect3D* direct3D, HWND focusWindow, DWORD behaviour,
                     const D3DPRESENT_PARAMETERS& parameters, SDL_Window* window, SDL_GLContext context,
                     const GLFunctions& functions)
    : cHeadlessDevice(direct3D, focusWindow, behaviour, parameters, false), window(window), context(context),
      gl(functions)
{
    recording = false;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &maxUnits);
    glGenTextures(1, &whiteTexture);
    glBindTexture(GL_TEXTURE_2D, whiteTexture);
    const BYTE white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    ready = MakeBackBuffer();
    ApplyAllStates();
}

cGLDevice::~cGLDevice()
{
    if (!Current()) return;
    DeletePending();
    for (auto& [resource, texture] : glTextures)
    {
        glDeleteTextures(1, &texture.name);
        if (texture.framebuffer) gl.DeleteFramebuffers(1, &texture.framebuffer);
        if (texture.depth) gl.DeleteRenderbuffers(1, &texture.depth);
    }
    glTextures.clear();
    for (auto& [resource, buffer] : glBuffers)
        gl.DeleteBuffers(1, &buffer.name);
    glBuffers.clear();
    lastVertexBuffer = lastIndexBuffer = {nullptr, nullptr};
    glDeleteTextures(1, &whiteTexture);
    DeleteBackBuffer();
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
}

bool cGLDevice::Current()
{
    if (SDL_GL_GetCurrentContext() == context) return true;
    return SDL_GL_MakeCurrent(window, context) == 0;
}

bool cGLDevice::MakeBackBuffer()
{
    targetWidth = parameters.BackBufferWidth;
    targetHeight = parameters.BackBufferHeight;
    // the window's framebuffer serves when it is the back buffer's size and has what the back buffer has
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint depthBits = 0, stencilBits = 0, alphaBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    bool alpha = parameters.BackBufferFormat == D3DFMT_A8R8G8B8 ||
                 parameters.BackBufferFormat == D3DFMT_A1R5G5B5 ||
                 parameters.BackBufferFormat == D3DFMT_A2R10G10B10;
    direct = UINT(width) == parameters.BackBufferWidth && UINT(height) == parameters.BackBufferHeight &&
             (!alpha || alphaBits >= 8) &&
             (!parameters.EnableAutoDepthStencil ||
              (depthBits >= 24 && (stencilBits >= 8 || parameters.AutoDepthStencilFormat != D3DFMT_D24S8)));
    if (direct) return true;
    gl.GenFramebuffers(1, &backFramebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, backFramebuffer);
    gl.GenRenderbuffers(1, &backColour);
    gl.BindRenderbuffer(GL_RENDERBUFFER, backColour);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(targetWidth), GLsizei(targetHeight));
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backColour);
    if (parameters.EnableAutoDepthStencil)
    {
        gl.GenRenderbuffers(1, &backDepth);
        gl.BindRenderbuffer(GL_RENDERBUFFER, backDepth);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(targetWidth),
                               GLsizei(targetHeight));
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, backDepth);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, backDepth);
    }
    GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        std::fprintf(stderr, "Direct3D: back buffer of 'device' is not complete (0x%x)\n", status);
        return false;
    }
    return true;
}

void cGLDevice::DeleteBackBuffer()
{
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (backFramebuffer) gl.DeleteFramebuffers(1, &backFramebuffer);
    if (backColour) gl.DeleteRenderbuffers(1, &backColour);
    if (backDepth) gl.DeleteRenderbuffers(1, &backDepth);
    backFramebuffer = backColour = backDepth = 0;
}

// nothing of what GL holds is known any more: everything goes again at the next draw
void cGLDevice::ForgetGLState()
{
    dirtyGroups = kAllGroups;
    materialDirty = lightsDirty = projectionDirty = modelViewDirty = screenDirty = true;
    for (bool& dirty : stagesDirty)
        dirty = true;
    lastPretransformed = -1;
    lightingOn = -1;
    if (colourMaterialMode) glDisable(GL_COLOR_MATERIAL);
    colourMaterialMode = 0;
    glDisable(GL_FOG);
    fogOn = false;
    for (DWORD stage = 0; stage < kStages && stage < DWORD(maxUnits); ++stage)
    {
        gl.ActiveTexture(GLenum(GL_TEXTURE0 + stage));
        gl.ClientActiveTexture(GLenum(GL_TEXTURE0 + stage));
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glBindTexture(GL_TEXTURE_2D, 0);
        boundTextures[stage] = 0;
        texCoordArrays[stage] = false;
        texCoordSets[stage] = ~0u;
    }
    gl.ActiveTexture(GL_TEXTURE0);
    gl.ClientActiveTexture(GL_TEXTURE0);
    unit = clientUnit = 0;
    enabledUnits = 0;
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    vertexArray = normalArray = colourArray = false;
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    arrayBuffer = elementBuffer = 0;
    arraysKnown = false;
}

void cGLDevice::ApplyAllStates()
{
    if (!Current()) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glHint(GL_FOG_HINT, GL_NICEST);
    ForgetGLState();
    BindTarget();
    ApplyRenderStates(kAllGroups);
}

void cGLDevice::BindTarget()
{
    GLuint framebuffer = backFramebuffer;
    UINT width = parameters.BackBufferWidth, height = parameters.BackBufferHeight;
    bool toWindow = direct;
    if (renderTarget)
        FramebufferOf(static_cast<cHeadlessSurface*>(renderTarget), framebuffer, width, height, toWindow);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    targetWidth = width;
    targetHeight = height;
    targetIsWindow = toWindow;
    OnViewport();
    // culling, the scissor rectangle and the depth test depend on the target
    dirtyGroups |= kCull | kScissor | kDepth;
}

void cGLDevice::OnViewport()
{
    if (!Current()) return;
    glViewport(GLint(viewport.X), GLY(LONG(viewport.Y), LONG(viewport.Y + viewport.Height)),
               GLsizei(viewport.Width), GLsizei(viewport.Height));
    glDepthRange(viewport.MinZ, viewport.MaxZ);
    projectionDirty = screenDirty = true;
}

void cGLDevice::DeletePending()
{
    if (!doomedTextures.empty()) glDeleteTextures(GLsizei(doomedTextures.size()), doomedTextures.data());
    if (!doomedFramebuffers.empty())
        gl.DeleteFramebuffers(GLsizei(doomedFramebuffers.size()), doomedFramebuffers.data());
    if (!doomedRenderbuffers.empty())
        gl.DeleteRenderbuffers(GLsizei(doomedRenderbuffers.size()), doomedRenderbuffers.data());
    if (!doomedBuffers.empty()) gl.DeleteBuffers(GLsizei(doomedBuffers.size()), doomedBuffers.data());
    // a name deleted may come back for a new object: nothing bound is known any more
    if (!doomedTextures.empty())
        for (GLuint& bound : boundTextures)
            bound = ~0u;
    if (!doomedBuffers.empty())
    {
        // a deleted buffer object leaves the arrays that pointed into it
        arrayBuffer = elementBuffer = ~0u;
        arraysKnown = false;
    }
    doomedTextures.clear();
    doomedFramebuffers.clear();
    doomedRenderbuffers.clear();
    doomedBuffers.clear();
}

void cGLDevice::Forget(cHeadlessResource* resource)
{
    // any thread may let a resource go; its GL objects go on the main thread, at the next scene or present
    auto found = glTextures.find(resource);
    if (found != glTextures.end())
    {
        doomedTextures.push_back(found->second.name);
        if (found->second.framebuffer) doomedFramebuffers.push_back(found->second.framebuffer);
        if (found->second.depth) doomedRenderbuffers.push_back(found->second.depth);
        glTextures.erase(found);
    }
    auto buffer = glBuffers.find(resource);
    if (buffer != glBuffers.end())
    {
        lastVertexBuffer = lastIndexBuffer = {nullptr, nullptr};
        doomedBuffers.push_back(buffer->second.name);
        glBuffers.erase(buffer);
    }
}

GLTexture* cGLDevice::TextureOf(cHeadlessTexture* texture)
{
    auto found = glTextures.find(texture);
    if (found != glTextures.end()) return &found->second;
    GLTexture created;
    glGenTextures(1, &created.name);
    created.uploaded.assign(texture->surfaces.size(), ~0u);
    return &glTextures.emplace(texture, created).first->second;
}

void cGLDevice::SelectUnit(DWORD which)
{
    if (unit != which) gl.ActiveTexture(GLenum(GL_TEXTURE0 + (unit = which)));
}

void cGLDevice::SelectClientUnit(DWORD which)
{
    if (clientUnit != which) gl.ClientActiveTexture(GLenum(GL_TEXTURE0 + (clientUnit = which)));
}

void cGLDevice::BindTexture(GLuint name)
{
    if (unit < kStages && boundTextures[unit] == name) return;
    glBindTexture(GL_TEXTURE_2D, name);
    if (unit < kStages) boundTextures[unit] = name;
}

// brings the GL texture up to the texels: levels that changed since their last upload go again, each read
// under its surface's guard and never while it is locked
bool cGLDevice::PrepareTexture(cHeadlessTexture* texture, GLTexture& object)
{
    const D3DSURFACE_DESC& desc = texture->surfaces[0]->desc;
    GLenum internal, layout, type;
    if (!PixelFormatOf(desc.Format, internal, layout, type)) return false;
    BindTexture(object.name);
    if (texture->usage & D3DUSAGE_RENDERTARGET)
    {
        // drawn by GL: its image lives in GL only
        if (!object.storage)
        {
            glTexImage2D(GL_TEXTURE_2D, 0, internal, GLsizei(desc.Width), GLsizei(desc.Height), 0, layout,
                         type, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            object.storage = true;
        }
        return true;
    }
    bool generated = (texture->usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
    size_t levels = texture->surfaces.size();
    for (size_t level = 0; level < levels; ++level)
    {
        cHeadlessSurface* surface = texture->surfaces[level].get();
        if (surface->changes == object.uploaded[level]) continue;
        std::lock_guard<std::mutex> hold(surface->guard);
        // a level being filled right now keeps its old image until a draw after its unlock
        if (surface->locked) continue;
        unsigned changes = surface->changes;
        bool first = object.uploaded[level] == ~0u;
        if (first && level == 0)
        {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, generated ? 1000 : GLint(levels - 1));
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, generated ? GL_TRUE : GL_FALSE);
        }
        UINT bytes = BytesPerPixel(desc.Format);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, bytes ? GLint(surface->pitch / bytes) : 0);
        if (first)
            glTexImage2D(GL_TEXTURE_2D, GLint(level), internal, GLsizei(surface->desc.Width),
                         GLsizei(surface->desc.Height), 0, layout, type, surface->texels.data());
        else
            glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, GLsizei(surface->desc.Width),
                            GLsizei(surface->desc.Height), layout, type, surface->texels.data());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        object.uploaded[level] = changes;
    }
    return true;
}

// the GL buffer object of a vertex or index buffer, brought up to its data; null while it has none to give
GLBuffer* cGLDevice::BufferOf(cHeadlessBuffer* buffer, GLenum kind)
{
    // the buffers of the last draw are those of the next one, mostly
    auto& last = kind == GL_ARRAY_BUFFER ? lastVertexBuffer : lastIndexBuffer;
    if (last.first != buffer)
    {
        auto found = glBuffers.find(buffer);
        if (found == glBuffers.end())
        {
            GLBuffer created;
            gl.GenBuffers(1, &created.name);
            found = glBuffers.emplace(buffer, created).first;
        }
        last = {buffer, &found->second};
    }
    GLBuffer& object = *last.second;
    GLuint& bound = kind == GL_ARRAY_BUFFER ? arrayBuffer : elementBuffer;
    if (buffer->changes != object.uploaded)
    {
        std::lock_guard<std::mutex> hold(buffer->guard);
        if (!buffer->locked)
        {
            gl.BindBuffer(kind, bound = object.name);
            if (object.uploaded == ~0u)
                gl.BufferData(kind, GLsizeiptr(buffer->data.size()), buffer->data.data(), GL_STATIC_DRAW);
            else
                gl.BufferSubData(kind, 0, GLsizeiptr(buffer->data.size()), buffer->data.data());
            object.uploaded = buffer->changes;
        }
    }
    if (object.uploaded == ~0u) return nullptr;
    if (bound != object.name) gl.BindBuffer(kind, bound = object.name);
    return &object;
}

bool cGLDevice::FramebufferOf(cHeadlessSurface* surface, GLuint& framebuffer, UINT& width, UINT& height,
                              bool& toWindow)
{
    width = surface->desc.Width;
    height = surface->desc.Height;
    if (surface == backBuffer || !surface->container)
    {
        framebuffer = backFramebuffer;
        toWindow = direct;
        return true;
    }
    toWindow = false;
    cHeadlessTexture* texture = surface->container;
    GLTexture* object = TextureOf(texture);
    if (!PrepareTexture(texture, *object)) return false;
    if (!object->framebuffer)
    {
        gl.GenFramebuffers(1, &object->framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, object->framebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, object->name, 0);
        gl.GenRenderbuffers(1, &object->depth);
        gl.BindRenderbuffer(GL_RENDERBUFFER, object->depth);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, object->depth);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, object->depth);
        if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            std::fprintf(stderr, "Direct3D: render target of 'device' is not complete\n");
    }
    framebuffer = object->framebuffer;
    return true;
}

void cGLDevice::OnReset()
{
    if (!Current()) return;
    DeleteBackBuffer();
    MakeBackBuffer();
    ApplyAllStates();
}

void cGLDevice::OnPresent()
{
    if (!Current()) return;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    if (!direct)
    {
        // the back buffer's top row is GL's bottom one: the window gets it upside down, stretched to its size
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, backFramebuffer);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        gl.BlitFramebuffer(
            0, 0, GLint(parameters.BackBufferWidth), GLint(parameters.BackBufferHeight), 0, height, width, 0,
            GL_COLOR_BUFFER_BIT,
            (UINT(width) == parameters.BackBufferWidth && UINT(height) == parameters.BackBufferHeight)
                ? GL_NEAREST
                : GL_LINEAR);
        dirtyGroups |= kScissor;
    }
    SDL_GL_SwapWindow(window);
    DeletePending();
    // a window that changed its size no longer holds the back buffer: from now on it is an image of its own,
    // stretched into the window
    if (direct && (UINT(width) != parameters.BackBufferWidth || UINT(height) != parameters.BackBufferHeight))
        MakeBackBuffer();
    BindTarget();
}

HRESULT cGLDevice::ReadImage(cHeadlessSurface* source, cHeadlessSurface* dest)
{
    if (!Current()) return D3D_OK;
    GLenum internal, layout, type;
    GLuint framebuffer;
    UINT width, height;
    bool fromWindow;
    if (!PixelFormatOf(dest->desc.Format, internal, layout, type) ||
        !FramebufferOf(source, framebuffer, width, height, fromWindow))
        return D3DERR_INVALIDCALL;
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    UINT bytes = BytesPerPixel(dest->desc.Format);
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(dest->pitch / bytes));
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), layout, type, dest->texels.data());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (fromWindow)
    {
        // the window's rows come bottom first
        std::vector<BYTE> row(dest->pitch);
        for (UINT y = 0; y < height / 2; ++y)
        {
            BYTE* top = dest->texels.data() + size_t(y) * dest->pitch;
            BYTE* bottom = dest->texels.data() + size_t(height - 1 - y) * dest->pitch;
            std::memcpy(row.data(), top, dest->pitch);
            std::memcpy(top, bottom, dest->pitch);
            std::memcpy(bottom, row.data(), dest->pitch);
        }
    }
    if (dest->desc.Format == D3DFMT_X8R8G8B8)
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x)
                dest->texels[size_t(y) * dest->pitch + size_t(x) * 4 + 3] = 0xFF;
    dest->changes++;
    BindTarget();
    return D3D_OK;
}

HRESULT cGLDevice::CopyImage(cHeadlessSurface* source, const RECT& a, cHeadlessSurface* dest, const RECT& b,
                             D3DTEXTUREFILTERTYPE filter)
{
    if (!Current()) return D3D_OK;
    GLuint from, to;
    UINT fromWidth, fromHeight, toWidth, toHeight;
    bool fromWindow, toWindow;
    if (!FramebufferOf(source, from, fromWidth, fromHeight, fromWindow) ||
        !FramebufferOf(dest, to, toWidth, toHeight, toWindow))
        return D3DERR_INVALIDCALL;
    // the window's rows run the other way: its rectangles turn round
    GLint fromTop = fromWindow ? GLint(fromHeight) - a.top : a.top;
    GLint fromBottom = fromWindow ? GLint(fromHeight) - a.bottom : a.bottom;
    GLint toTop = toWindow ? GLint(toHeight) - b.top : b.top;
    GLint toBottom = toWindow ? GLint(toHeight) - b.bottom : b.bottom;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, from);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glDisable(GL_SCISSOR_TEST);
    gl.BlitFramebuffer(a.left, fromTop, a.right, fromBottom, b.left, toTop, b.right, toBottom,
                       GL_COLOR_BUFFER_BIT,
                       filter == D3DTEXF_POINT || filter == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR);
    BindTarget();
    return D3D_OK;
}

void cGLDevice::OnTargetChanged()
{
    if (Current()) BindTarget();
}

void cGLDevice::OnBeginScene()
{
    if (Current()) DeletePending();
}

void cGLDevice::ClearImage(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                           DWORD stencil)
{
    if (!Current()) return;
    float c[4];
    ColourOf(colour, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClearDepth(z);
    glClearStencil(GLint(stencil));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & D3DCLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
    // a depth format without stencil leaves GL's stencil bits unused: clearing them too clears the buffer
    // whole instead of around them
    if ((flags & D3DCLEAR_STENCIL) ||
        ((flags & D3DCLEAR_ZBUFFER) && parameters.AutoDepthStencilFormat != D3DFMT_D24S8 &&
         parameters.AutoDepthStencilFormat != D3DFMT_D15S1 &&
         parameters.AutoDepthStencilFormat != D3DFMT_D24X4S4))
        mask |= GL_STENCIL_BUFFER_BIT;
    // the platform clears the viewport, or the given rectangles inside it, within the scissor rectangle while
    // the scissor test is on
    glEnable(GL_SCISSOR_TEST);
    auto clearInside = [&](RECT area)
    {
        area = ClearArea(area);
        if (area.right <= area.left) return;
        glScissor(area.left, GLY(area.top, area.bottom), area.right - area.left, area.bottom - area.top);
        glClear(mask);
    };
    if (count == 0) clearInside(RECT{0, 0, LONG(targetWidth), LONG(targetHeight)});
    for (DWORD i = 0; i < count; ++i)
        clearInside(RECT{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2});
    dirtyGroups |= kScissor | kColourWrite | kDepth;
}

void cGLDevice::OnTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX&)
{
    if (type == D3DTS_WORLD)
        modelViewDirty = true;
    else if (type == D3DTS_VIEW)
    {
        modelViewDirty = true;
        lightsDirty = true;
    }
    else if (type == D3DTS_PROJECTION)
        projectionDirty = true;
    else if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7)
        stagesDirty[type - D3DTS_TEXTURE0] = true;
}

void cGLDevice::OnRenderState(DWORD state)
{
    dirtyGroups |= GroupOf(state);
    if (state == D3DRS_TEXTUREFACTOR)
        for (bool& dirty : stagesDirty)
            dirty = true;
}

void cGLDevice::ApplyRenderStates(unsigned groups)
{
    const DWORD* rs = renderStates;
    if (groups & kBlend)
    {
        if (rs[D3DRS_ALPHABLENDENABLE])
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        GLenum source = BlendOf(rs[D3DRS_SRCBLEND]), dest = BlendOf(rs[D3DRS_DESTBLEND]);
        if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA)
        {
            source = GL_SRC_ALPHA;
            dest = GL_ONE_MINUS_SRC_ALPHA;
        }
        else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA)
        {
            source = GL_ONE_MINUS_SRC_ALPHA;
            dest = GL_SRC_ALPHA;
        }
        glBlendFunc(source, dest);
        switch (rs[D3DRS_BLENDOP])
        {
        case D3DBLENDOP_SUBTRACT:
            gl.BlendEquation(GL_FUNC_SUBTRACT);
            break;
        case D3DBLENDOP_REVSUBTRACT:
            gl.BlendEquation(GL_FUNC_REVERSE_SUBTRACT);
            break;
        case D3DBLENDOP_MIN:
            gl.BlendEquation(GL_MIN);
            break;
        case D3DBLENDOP_MAX:
            gl.BlendEquation(GL_MAX);
            break;
        default:
            gl.BlendEquation(GL_FUNC_ADD);
            break;
        }
        float factor[4];
        ColourOf(rs[D3DRS_BLENDFACTOR], factor);
        gl.BlendColor(factor[0], factor[1], factor[2], factor[3]);
    }
    if (groups & kAlphaTest)
    {
        if (rs[D3DRS_ALPHATESTENABLE])
            glEnable(GL_ALPHA_TEST);
        else
            glDisable(GL_ALPHA_TEST);
        glAlphaFunc(CompareOf(rs[D3DRS_ALPHAFUNC]), float(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
    }
    if (groups & kDepth)
    {
        if (rs[D3DRS_ZENABLE] && (parameters.EnableAutoDepthStencil || renderTarget != backBuffer))
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        glDepthFunc(CompareOf(rs[D3DRS_ZFUNC]));
    }
    if (groups & kColourWrite)
    {
        DWORD write = rs[D3DRS_COLORWRITEENABLE];
        glColorMask(write & 1 ? GL_TRUE : GL_FALSE, write & 2 ? GL_TRUE : GL_FALSE,
                    write & 4 ? GL_TRUE : GL_FALSE, write & 8 ? GL_TRUE : GL_FALSE);
    }
    if (groups & kCull)
    {
        // the platform's front faces are clockwise on screen: so they are in the window, and
        // counter-clockwise in the flipped framebuffers of the textures
        glFrontFace(targetIsWindow ? GL_CW : GL_CCW);
        switch (rs[D3DRS_CULLMODE])
        {
        case D3DCULL_NONE:
            glDisable(GL_CULL_FACE);
            break;
        case D3DCULL_CW:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            break;
        default:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            break;
        }
    }
    if (groups & kFill)
        glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                         : rs[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                                 : GL_FILL);
    if (groups & kShade) glShadeModel(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    if (groups & kScissor)
    {
        if (rs[D3DRS_SCISSORTESTENABLE])
        {
            glEnable(GL_SCISSOR_TEST);
            glScissor(scissor.left, GLY(scissor.top, scissor.bottom),
                      std::max<LONG>(0, scissor.right - scissor.left),
                      std::max<LONG>(0, scissor.bottom - scissor.top));
        }
        else
            glDisable(GL_SCISSOR_TEST);
    }
    if (groups & kFog)
    {
        // the pixel (table) mode wins over the vertex mode; both use the distance along the eye's view.
        // Whether GL fogs is decided at each draw: the vertices of the screen carry their own fog, which is
        // not drawn.
        DWORD mode = rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE] : rs[D3DRS_FOGVERTEXMODE];
        fogWanted = rs[D3DRS_FOGENABLE] && mode != D3DFOG_NONE;
        if (fogWanted)
        {
            glFogi(GL_FOG_MODE, mode == D3DFOG_LINEAR ? GL_LINEAR : mode == D3DFOG_EXP ? GL_EXP : GL_EXP2);
            glFogf(GL_FOG_START, FloatOf(rs[D3DRS_FOGSTART]));
            glFogf(GL_FOG_END, FloatOf(rs[D3DRS_FOGEND]));
            glFogf(GL_FOG_DENSITY, FloatOf(rs[D3DRS_FOGDENSITY]));
            float colour[4];
            ColourOf(rs[D3DRS_FOGCOLOR], colour);
            glFogfv(GL_FOG_COLOR, colour);
        }
    }
    if (groups & kLightModel)
    {
        float ambient[4];
        ColourOf(rs[D3DRS_AMBIENT], ambient);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, rs[D3DRS_LOCALVIEWER] ? GL_TRUE : GL_FALSE);
        if (rs[D3DRS_NORMALIZENORMALS])
            glEnable(GL_NORMALIZE);
        else
            glDisable(GL_NORMALIZE);
    }
    if (groups & kMaterial) materialDirty = true;
    dirtyGroups &= ~groups;
}

void cGLDevice::ApplyMaterial()
{
    float colour[4];
    ColourOf(material.Diffuse, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
    ColourOf(material.Ambient, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, colour);
    ColourOf(material.Emissive, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, colour);
    ColourOf(material.Specular, colour);
    if (!renderStates[D3DRS_SPECULARENABLE]) colour[0] = colour[1] = colour[2] = 0.0f;
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, colour);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material.Power, 0.0f, 128.0f));
    materialDirty = false;
}

void cGLDevice::ApplyLights()
{
    // the platform's lights are in world space; GL takes them through the modelview at the time they are
    // given
    glMatrixMode(GL_MODELVIEW);
    D3DMATRIX eye = Multiply(view, MirrorZ());
    glLoadMatrixf(&eye._11);
    for (int i = 0; i < 8; ++i)
    {
        GLenum id = GLenum(GL_LIGHT0 + i);
        if (!lightOn[i])
        {
            glDisable(id);
            continue;
        }
        const D3DLIGHT9& light = lights[i];
        glEnable(id);
        float colour[4];
        ColourOf(light.Diffuse, colour);
        glLightfv(id, GL_DIFFUSE, colour);
        ColourOf(light.Specular, colour);
        glLightfv(id, GL_SPECULAR, colour);
        ColourOf(light.Ambient, colour);
        glLightfv(id, GL_AMBIENT, colour);
        if (light.Type == D3DLIGHT_DIRECTIONAL)
        {
            // towards the light, the opposite of where it shines
            float direction[4] = {-light.Direction.x, -light.Direction.y, -light.Direction.z, 0.0f};
            glLightfv(id, GL_POSITION, direction);
            glLightf(id, GL_SPOT_CUTOFF, 180.0f);
            glLightf(id, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(id, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(id, GL_QUADRATIC_ATTENUATION, 0.0f);
            continue;
        }
        float position[4] = {light.Position.x, light.Position.y, light.Position.z, 1.0f};
        glLightfv(id, GL_POSITION, position);
        glLightf(id, GL_CONSTANT_ATTENUATION, light.Attenuation0);
        glLightf(id, GL_LINEAR_ATTENUATION, light.Attenuation1);
        glLightf(id, GL_QUADRATIC_ATTENUATION, light.Attenuation2);
        if (light.Type == D3DLIGHT_SPOT)
        {
            float direction[3] = {light.Direction.x, light.Direction.y, light.Direction.z};
            glLightfv(id, GL_SPOT_DIRECTION, direction);
            // the outer cone's half angle; the falloff between the cones becomes GL's exponent
            glLightf(id, GL_SPOT_CUTOFF, std::clamp(light.Phi * 0.5f * 57.29578f, 0.0f, 90.0f));
            glLightf(id, GL_SPOT_EXPONENT, std::clamp(light.Falloff, 0.0f, 128.0f));
        }
        else
            glLightf(id, GL_SPOT_CUTOFF, 180.0f);
    }
    lightsDirty = false;
    modelViewDirty = true;
}

void cGLDevice::ApplyTransforms(bool pretransformed)
{
    float w = float(std::max<DWORD>(1, viewport.Width)), h = float(std::max<DWORD>(1, viewport.Height));
    // rows run downwards in the textures' framebuffers, upwards in the window's
    float down = targetIsWindow ? -1.0f : 1.0f;
    if (pretransformed)
    {
        if (screenDirty || lastPretransformed != 1)
        {
            // positions are pixels of the target with the platform's centres on whole numbers, GL's half a
            // pixel on; depth is already in the viewport's range
            float depth = viewport.MaxZ - viewport.MinZ;
            D3DMATRIX screen = Identity();
            screen._11 = 2.0f / w;
            screen._22 = down * 2.0f / h;
            screen._33 = depth != 0.0f ? 2.0f / depth : 0.0f;
            screen._41 = (0.5f - float(viewport.X)) * 2.0f / w - 1.0f;
            screen._42 = down * ((0.5f - float(viewport.Y)) * 2.0f / h - 1.0f);
            screen._43 = depth != 0.0f ? -2.0f * viewport.MinZ / depth - 1.0f : 0.0f;
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(&screen._11);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            screenDirty = false;
        }
        lastPretransformed = 1;
        return;
    }
    if (projectionDirty || lastPretransformed != 0)
    {
        // clip space of the platform to GL's: z from 0..w to -w..w, y flipped for the textures' row order,
        // and half a pixel towards the bottom right, where the platform's pixel centres lie: x' = x + w /
        // width, y' = down (-y + w / height), z' = 2z - w, w' = w; the eye's mirror comes out first
        D3DMATRIX clip = Identity();
        clip._22 = -down;
        clip._33 = 2.0f;
        clip._43 = -1.0f;
        clip._41 = 1.0f / w;
        clip._42 = down / h;
        D3DMATRIX full = Multiply(MirrorZ(), Multiply(projection, clip));
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(&full._11);
        glMatrixMode(GL_MODELVIEW);
        projectionDirty = false;
    }
    if (modelViewDirty || lastPretransformed != 0)
    {
        D3DMATRIX modelView = Multiply(Multiply(world, view), MirrorZ());
        glLoadMatrixf(&modelView._11);
        modelViewDirty = false;
    }
    lastPretransformed = 0;
}

void ArgumentOf(DWORD argument, bool alpha, GLint& source, GLint& operand)
{
    switch (argument & D3DTA_SELECTMASK)
    {
    case D3DTA_DIFFUSE:
    case D3DTA_SPECULAR:
        source = GL_PRIMARY_COLOR;
        break;
    case D3DTA_TEXTURE:
        source = GL_TEXTURE;
        break;
    case D3DTA_TFACTOR:
    case D3DTA_CONSTANT:
        source = GL_CONSTANT;
        break;
    default:
        source = GL_PREVIOUS;
        break;
    }
    bool complement = argument & D3DTA_COMPLEMENT;
    if (alpha || (argument & D3DTA_ALPHAREPLICATE))
        operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// one half (colour or alpha) of a stage on GL's texture combiner
void cGLDevice::ApplyCombiner(DWORD stage, bool alpha)
{
    const DWORD* v = stageStates[stage];
    DWORD op = v[alpha ? D3DTSS_ALPHAOP : D3DTSS_COLOROP];
    DWORD arg0 = v[alpha ? D3DTSS_ALPHAARG0 : D3DTSS_COLORARG0];
    DWORD arg1 = v[alpha ? D3DTSS_ALPHAARG1 : D3DTSS_COLORARG1];
    DWORD arg2 = v[alpha ? D3DTSS_ALPHAARG2 : D3DTSS_COLORARG2];
    if (op == D3DTOP_DISABLE)
    {
        // alpha switched off while colour runs: the alpha so far goes on
        op = D3DTOP_SELECTARG1;
        arg1 = D3DTA_CURRENT;
    }
    GLint combine = GL_MODULATE;
    float scale = 1.0f;
    DWORD sources[3] = {arg1, arg2, D3DTA_CURRENT};
    bool thirdIsAlpha = true;
    switch (op)
    {
    case D3DTOP_SELECTARG1:
        combine = GL_REPLACE;
        break;
    case D3DTOP_SELECTARG2:
        combine = GL_REPLACE;
        sources[0] = arg2;
        break;
    case D3DTOP_MODULATE2X:
        scale = 2.0f;
        break;
    case D3DTOP_MODULATE4X:
        scale = 4.0f;
        break;
    case D3DTOP_ADD:
        combine = GL_ADD;
        break;
    case D3DTOP_ADDSIGNED:
        combine = GL_ADD_SIGNED;
        break;
    case D3DTOP_ADDSIGNED2X:
        combine = GL_ADD_SIGNED;
        scale = 2.0f;
        break;
    case D3DTOP_SUBTRACT:
        combine = GL_SUBTRACT;
        break;
    // arg1 × a + arg2 × (1 − a), with a the alpha of the blend's source
    case D3DTOP_BLENDDIFFUSEALPHA:
        combine = GL_INTERPOLATE;
        sources[2] = D3DTA_DIFFUSE;
        break;
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM:
        combine = GL_INTERPOLATE;
        sources[2] = D3DTA_TEXTURE;
        break;
    case D3DTOP_BLENDFACTORALPHA:
        combine = GL_INTERPOLATE;
        sources[2] = D3DTA_TFACTOR;
        break;
    case D3DTOP_BLENDCURRENTALPHA:
        combine = GL_INTERPOLATE;
        sources[2] = D3DTA_CURRENT;
        break;
    case D3DTOP_LERP:
        combine = GL_INTERPOLATE;
        sources[2] = arg0;
        thirdIsAlpha = false;
        break;
    case D3DTOP_DOTPRODUCT3:
        if (!alpha) combine = GL_DOT3_RGBA;
        break;
    default:
        break; // the rarer operations modulate
    }
    static const GLenum kSource[2][3] = {{GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB},
                                         {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA}};
    static const GLenum kOperand[2][3] = {{GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB},
                                          {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA}};
    glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, combine);
    for (int i = 0; i < 3; ++i)
    {
        GLint source, operand;
        ArgumentOf(sources[i], alpha || (i == 2 && thirdIsAlpha), source, operand);
        glTexEnvi(GL_TEXTURE_ENV, kSource[alpha][i], source);
        glTexEnvi(GL_TEXTURE_ENV, kOperand[alpha][i], operand);
    }
    glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
}

void cGLDevice::ApplyTexGen(DWORD stage)
{
    DWORD generation = stageStates[stage][D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u;
    const GLenum coordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
    const GLenum switches[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    for (GLenum s : switches)
        glDisable(s);
    auto generate = [&](int count, GLint mode)
    {
        for (int i = 0; i < count; ++i)
        {
            glTexGeni(coordinates[i], GL_TEXTURE_GEN_MODE, mode);
            glEnable(switches[i]);
        }
    };
    if (generation != D3DTSS_TCI_PASSTHRU)
    {
        // the coordinates GL does not generate would come from a current value left undefined by the arrays:
        // r is 0 and q is 1, as generated ones
        const float zero[4] = {0, 0, 0, 0}, one[4] = {0, 0, 0, 1};
        glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGenfv(GL_R, GL_OBJECT_PLANE, zero);
        glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGenfv(GL_Q, GL_OBJECT_PLANE, one);
        glEnable(GL_TEXTURE_GEN_R);
        glEnable(GL_TEXTURE_GEN_Q);
    }
    switch (generation)
    {
    case D3DTSS_TCI_CAMERASPACENORMAL:
        generate(3, GL_NORMAL_MAP);
        break;
    case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR:
        generate(3, GL_REFLECTION_MAP);
        break;
    case D3DTSS_TCI_SPHEREMAP:
        generate(2, GL_SPHERE_MAP);
        break;
    case D3DTSS_TCI_CAMERASPACEPOSITION:
    {
        // eye planes are taken through the modelview of the moment: identity gives the position in GL's eye
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        const float planes[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        for (int i = 0; i < 3; ++i)
            glTexGenfv(coordinates[i], GL_EYE_PLANE, planes[i]);
        glPopMatrix();
        generate(3, GL_EYE_LINEAR);
        break;
    }
    default:
        break;
    }

    // generated coordinates of GL's mirrored eye space become the platform's camera space again: z turns for
    // the camera-space modes; a sphere map's t runs upwards where the platform's v runs down
    D3DMATRIX generated = Identity();
    if (generation == D3DTSS_TCI_SPHEREMAP)
    {
        generated._22 = -1.0f;
        generated._42 = 1.0f;
    }
    else if (generation != D3DTSS_TCI_PASSTHRU)
        generated = MirrorZ();

    // the texture transform: the platform pads two coordinates as (u, v, 1, 0), GL as (s, t, 0, 1), so the
    // third and fourth rows trade places for them; without projection the last component stays 1
    DWORD flags = stageStates[stage][D3DTSS_TEXTURETRANSFORMFLAGS];
    DWORD count = flags & 0xFF;
    glMatrixMode(GL_TEXTURE);
    if (count == D3DTTFF_DISABLE)
        glLoadMatrixf(&generated._11);
    else
    {
        D3DMATRIX m = textureMatrices[stage];
        if (generation == D3DTSS_TCI_PASSTHRU)
            for (int c = 0; c < 4; ++c)
                std::swap(m.m[2][c], m.m[3][c]);
        if (flags & D3DTTFF_PROJECTED)
        {
            if (count < 4)
                for (int r = 0; r < 4; ++r)
                    m.m[r][3] = m.m[r][count - 1];
        }
        else
            for (int r = 0; r < 4; ++r)
                m.m[r][3] = r == 3 ? 1.0f : 0.0f;
        m = Multiply(generated, m);
        glLoadMatrixf(&m._11);
    }
    glMatrixMode(GL_MODELVIEW);
}

void cGLDevice::ApplyStage(DWORD stage)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    ApplyCombiner(stage, false);
    ApplyCombiner(stage, true);
    float factor[4];
    ColourOf(renderStates[D3DRS_TEXTUREFACTOR], factor);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
    ApplyTexGen(stage);
    stagesDirty[stage] = false;
}

void cGLDevice::ApplySamplers(DWORD stage, cHeadlessTexture* texture, GLTexture& object)
{
    const DWORD* s = samplerStates[stage];
    GLint wrapS = GLint(AddressOf(s[D3DSAMP_ADDRESSU]));
    GLint wrapT = GLint(AddressOf(s[D3DSAMP_ADDRESSV]));
    GLint magFilter = s[D3DSAMP_MAGFILTER] == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR;
    bool point = s[D3DSAMP_MINFILTER] == D3DTEXF_POINT;
    bool mipmapped = (texture->usage & D3DUSAGE_AUTOGENMIPMAP) || texture->surfaces.size() > 1;
    if (texture->usage & D3DUSAGE_RENDERTARGET) mipmapped = false;
    GLint minFilter = point ? GL_NEAREST : GL_LINEAR;
    // a texture of one level would be incomplete with a mip filter
    if (mipmapped && s[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)
        minFilter = point ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
    else if (mipmapped && s[D3DSAMP_MIPFILTER] != D3DTEXF_NONE)
        minFilter = point ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
    if (wrapS != object.wrapS) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, object.wrapS = wrapS);
    if (wrapT != object.wrapT) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, object.wrapT = wrapT);
    if (magFilter != object.magFilter)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, object.magFilter = magFilter);
    if (minFilter != object.minFilter)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, object.minFilter = minFilter);
    if ((wrapS == GL_CLAMP_TO_BORDER || wrapT == GL_CLAMP_TO_BORDER) &&
        s[D3DSAMP_BORDERCOLOR] != object.border)
    {
        float colour[4];
        ColourOf(object.border = s[D3DSAMP_BORDERCOLOR], colour);
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, colour);
    }
}

void cGLDevice::ClientArray(GLenum array, bool& enabled, bool on)
{
    if (enabled == on) return;
    if (on)
        glEnableClientState(array);
    else
        glDisableClientState(array);
    enabled = on;
}

void cGLDevice::OnDraw(const DrawArguments& draw)
{
    if (!Current()) return;
    if (layout.fvf != fvf) layout = LayoutOf(fvf);
    if (!layout.drawable) return;
    bool pretransformed = layout.pretransformed;
    const DWORD* rs = renderStates;

    if (dirtyGroups) ApplyRenderStates(dirtyGroups);
    if (materialDirty) ApplyMaterial();
    bool lit = rs[D3DRS_LIGHTING] && !pretransformed;
    if (int(lit) != lightingOn)
    {
        if (lit)
            glEnable(GL_LIGHTING);
        else
            glDisable(GL_LIGHTING);
        lightingOn = int(lit);
    }
    if (lit && lightsDirty) ApplyLights();
    bool fog = fogWanted && !pretransformed;
    if (fog != fogOn)
    {
        if (fog)
            glEnable(GL_FOG);
        else
            glDisable(GL_FOG);
        fogOn = fog;
    }

    // vertex colours stand for the material colours whose source is the first vertex colour
    GLenum colourMaterial = 0;
    if (lit && layout.diffuse >= 0 && rs[D3DRS_COLORVERTEX])
    {
        bool diffuse = rs[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
        bool ambient = rs[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
        colourMaterial = diffuse && ambient                                  ? GL_AMBIENT_AND_DIFFUSE
                         : diffuse                                           ? GL_DIFFUSE
                         : ambient                                           ? GL_AMBIENT
                         : rs[D3DRS_EMISSIVEMATERIALSOURCE] == D3DMCS_COLOR1 ? GL_EMISSION
                         : rs[D3DRS_SPECULARMATERIALSOURCE] == D3DMCS_COLOR1 && rs[D3DRS_SPECULARENABLE]
                             ? GL_SPECULAR
                             : 0;
    }
    if (colourMaterial != colourMaterialMode)
    {
        // GL keeps the last vertex colour in the material it stood for: the material is given again
        if (colourMaterialMode)
        {
            glDisable(GL_COLOR_MATERIAL);
            ApplyMaterial();
        }
        if (colourMaterial)
        {
            glColorMaterial(GL_FRONT_AND_BACK, colourMaterial);
            glEnable(GL_COLOR_MATERIAL);
        }
        colourMaterialMode = colourMaterial;
    }

    ApplyTransforms(pretransformed);

    // where the vertices come from: a buffer object of the vertex buffer, or the caller's memory
    const BYTE* vertices = draw.vertices;
    GLBuffer* vertexObject = nullptr;
    if (draw.vertexBuffer && !pretransformed && draw.vertexOffset >= 0)
        vertexObject = BufferOf(draw.vertexBuffer, GL_ARRAY_BUFFER);
    if (vertexObject)
        vertices =
            reinterpret_cast<const BYTE*>(uintptr_t(draw.vertexOffset)); // offsets into the buffer object
    else if (arrayBuffer != 0)
        gl.BindBuffer(GL_ARRAY_BUFFER, arrayBuffer = 0);
    const void* indices = draw.indices;
    GLBuffer* indexObject = nullptr;
    if (draw.indexBuffer && vertexObject) indexObject = BufferOf(draw.indexBuffer, GL_ELEMENT_ARRAY_BUFFER);
    if (indexObject)
        indices = reinterpret_cast<const BYTE*>(uintptr_t(draw.indexOffset));
    else if (elementBuffer != 0)
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer = 0);
    UINT stride = draw.stride;

    // positions of the screen become homogeneous ones, so texture coordinates keep their perspective
    // the arrays of the last draw serve again when they come from the same place in the same layout: GL reads
    // them only when it draws
    ArraySource source{vertices, arrayBuffer, stride, fvf};
    bool sameArrays = !pretransformed && gl.bgraColours && arraysKnown && source == lastArrays;
    arraysKnown = !pretransformed && gl.bgraColours;
    lastArrays = source;
    ClientArray(GL_VERTEX_ARRAY, vertexArray, true);
    if (sameArrays)
        ;
    else if (pretransformed)
    {
        scratch.resize(size_t(draw.vertexEnd) * 4);
        for (UINT i = draw.minIndex; i < draw.vertexEnd; ++i)
        {
            float p[4];
            std::memcpy(p, vertices + size_t(i) * stride, 16);
            float w = p[3] != 0.0f ? 1.0f / p[3] : 1.0f;
            scratch[i * 4 + 0] = p[0] * w;
            scratch[i * 4 + 1] = p[1] * w;
            scratch[i * 4 + 2] = p[2] * w;
            scratch[i * 4 + 3] = w;
        }
        glVertexPointer(4, GL_FLOAT, 16, scratch.data());
    }
    else
        glVertexPointer(3, GL_FLOAT, GLsizei(stride), vertices);
    ClientArray(GL_NORMAL_ARRAY, normalArray, layout.normal >= 0);
    if (sameArrays)
        ;
    else if (layout.normal >= 0)
        glNormalPointer(GL_FLOAT, GLsizei(stride), vertices + layout.normal);
    else
        glNormal3f(0.0f, 0.0f, 0.0f);
    ClientArray(GL_COLOR_ARRAY, colourArray, layout.diffuse >= 0);
    if (sameArrays)
        ;
    else if (layout.diffuse >= 0)
    {
        if (gl.bgraColours)
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), vertices + layout.diffuse);
        else
        {
            if (vertexObject) gl.BindBuffer(GL_ARRAY_BUFFER, arrayBuffer = 0);
            colours.resize(size_t(draw.vertexEnd) * 4);
            for (UINT i = draw.minIndex; i < draw.vertexEnd; ++i)
            {
                const BYTE* c = draw.vertices + size_t(i) * stride + layout.diffuse;
                colours[i * 4 + 0] = c[2];
                colours[i * 4 + 1] = c[1];
                colours[i * 4 + 2] = c[0];
                colours[i * 4 + 3] = c[3];
            }
            glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours.data());
            if (vertexObject) gl.BindBuffer(GL_ARRAY_BUFFER, arrayBuffer = vertexObject->name);
        }
    }
    else
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    // the stages up to the first one switched off
    DWORD active = 0;
    while (active < kStages && active < DWORD(maxUnits) &&
           stageStates[active][D3DTSS_COLOROP] != D3DTOP_DISABLE)
        ++active;
    for (DWORD stage = 0; stage < active; ++stage)
    {
        SelectUnit(stage);
        if (stage >= enabledUnits) glEnable(GL_TEXTURE_2D);
        auto* texture = static_cast<cHeadlessTexture*>(static_cast<IDirect3DTexture9*>(textures[stage]));
        GLTexture* object = texture ? TextureOf(texture) : nullptr;
        if (object && PrepareTexture(texture, *object))
            ApplySamplers(stage, texture, *object);
        else
            BindTexture(whiteTexture);
        if (stagesDirty[stage]) ApplyStage(stage);
        DWORD index = stageStates[stage][D3DTSS_TEXCOORDINDEX];
        DWORD set = index & 0xFFFF;
        bool coordinates = (index & 0xFFFF0000u) == D3DTSS_TCI_PASSTHRU && set < layout.sets;
        DWORD from = coordinates ? set : ~0u;
        if (sameArrays && texCoordSets[stage] == from) continue;
        texCoordSets[stage] = from;
        if (coordinates || texCoordArrays[stage]) SelectClientUnit(stage);
        ClientArray(GL_TEXTURE_COORD_ARRAY, texCoordArrays[stage], coordinates);
        if (coordinates)
            glTexCoordPointer(GLint(layout.setSize[set]), GL_FLOAT, GLsizei(stride),
                              vertices + layout.setOffset[set]);
    }
    for (DWORD stage = active; stage < enabledUnits; ++stage)
    {
        SelectUnit(stage);
        glDisable(GL_TEXTURE_2D);
        texCoordSets[stage] = ~0u;
        if (texCoordArrays[stage])
        {
            SelectClientUnit(stage);
            ClientArray(GL_TEXTURE_COORD_ARRAY, texCoordArrays[stage], false);
        }
    }
    enabledUnits = active;

    GLenum primitive = PrimitiveOf(draw.type);
    GLsizei count = GLsizei(draw.indexCount);
    if (draw.indices) // an offset of 0 into an index buffer object is a null pointer
        gl.DrawRangeElements(primitive, draw.minIndex, draw.vertexEnd - 1, count,
                             draw.indexFormat == D3DFMT_INDEX16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                             indices);
    else
        glDrawArrays(primitive, 0, count);
}

} // namespace

IDirect3D9* NewGLDirect3D()
{
    return new cGLDirect3D;
}

} // namespace platform::detail
