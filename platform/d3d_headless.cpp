// The headless Direct3D 9 backend: an adapter whose desktop and modes tests set, devices that keep every
// texture and buffer in memory, hold the states they were given and record every call, and lose themselves
// on demand. It checks what the platform checks (pools, locks, scenes, reset rules) so engine faults show.
#include "platform/d3d_headless.h"
#include "platform/win.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <set>

namespace platform::detail
{

namespace
{

// Guards gSettings and gCreateCalls together. It is not recursive and is held only for a copy or a
// small change, so no function here may call another that takes it while holding it.
std::mutex gAdapterLock;
platform::D3DAdapterSettings gSettings;
// One entry for each CreateDevice call, refused ones included, in the order they finished. Nothing
// trims it; it grows until ClearD3DCreateDeviceCalls empties it.
std::vector<platform::D3DCreateDeviceCall> gCreateCalls;

} // namespace

// Returns a copy, so a caller works with one consistent set of settings even when a test replaces
// them halfway through the call. The lock is free again on return, which lets CreateDevice log its
// result under the same lock later.
platform::D3DAdapterSettings Settings()
{
    std::lock_guard<std::mutex> hold(gAdapterLock);
    return gSettings;
}

// the record keeps the most recent calls only, so a long headless run does not grow without end
const size_t kRecordLimit = 65536;
// The second limit is needed because the number of calls says little about memory: 65536 draws
// with 10 KB of vertices each would come to 640 MB. Append drops the oldest calls when either
// limit is passed.
const size_t kRecordByteLimit = size_t(64) << 20; // vertex and index copies

// A result of 0 means the format has no known texel size, and CreateTexture refuses it for that
// reason. Adding a format here therefore also lets textures be made in it, unless it is a depth or
// index format.
UINT BytesPerPixel(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
        return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_L8:
        return 1;
    case D3DFMT_A16B16G16R16:
        return 8;
    default:
        return 0;
    }
}

// Depth formats have a size in BytesPerPixel too, so that table alone does not keep them out of
// CreateTexture. The same answer makes LockRect refuse a surface and CompleteParameters accept an
// automatic depth buffer format.
bool IsDepthFormat(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
        return true;
    default:
        return false;
    }
}

// the display format a back-buffer format is shown in; unknown for formats that cannot be back buffers
D3DFORMAT DisplayFormatOf(D3DFORMAT backBuffer)
{
    // Formats that differ only in alpha share one display format, as a screen mode has no alpha:
    // A1R5G5B5 is shown in X1R5G5B5. CompleteParameters compares full-screen modes with this value
    // and not with the back-buffer format itself.
    switch (backBuffer)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return D3DFMT_X8R8G8B8;
    case D3DFMT_R5G6B5:
        return D3DFMT_R5G6B5;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X1R5G5B5:
        return D3DFMT_X1R5G5B5;
    case D3DFMT_A2R10G10B10:
        return D3DFMT_A2R10G10B10;
    default:
        return D3DFMT_UNKNOWN;
    }
}

// Tells how many vertices a draw consumes, or how many indices when it is indexed. Four triangles
// take 12 as a list but 6 as a strip or fan. An unknown primitive type gives 0, which the draw
// calls treat as an invalid call.
UINT VerticesFor(D3DPRIMITIVETYPE type, UINT primitives)
{
    // Zero has to be caught before the switch: the strip and fan formulas would turn 0 primitives
    // into 2 vertices, and an empty draw would pass the callers' test for 0.
    if (primitives == 0) return 0;
    switch (type)
    {
    case D3DPT_POINTLIST:
        return primitives;
    case D3DPT_LINELIST:
        return primitives * 2;
    case D3DPT_LINESTRIP:
        return primitives + 1;
    case D3DPT_TRIANGLELIST:
        return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return primitives + 2;
    default:
        return 0;
    }
}

// Render states are DWORDs, and those with a float meaning hold the bit pattern of the float, not
// its rounded value: 1.0f is stored as 0x3F800000. The bytes are copied because reading a float
// through a DWORD pointer is undefined behaviour.
DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Hands out a pointer straight into texels, so writes land in the surface at once and UnlockRect
// has nothing to copy back. Only one lock may be open, even for rectangles that do not overlap.
// The flags are ignored, and out is left untouched on failure.
HRESULT cHeadlessSurface::LockRect(D3DLOCKED_RECT* out, const RECT* rect, DWORD)
{
    if (!out) return D3DERR_INVALIDCALL;
    // default-pool surfaces are lockable only when dynamic; render targets and back buffers never are
    if (desc.Pool == D3DPOOL_DEFAULT && !(desc.Usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    // Besides keeping the platform's rule, this stops render targets that were made without texels
    // from reaching the pointer arithmetic below.
    if (IsRenderTarget() || IsDepthFormat(desc.Format)) return D3DERR_INVALIDCALL;
    LONG left = 0, top = 0;
    if (rect)
    {
        // right and bottom are exclusive, so they may equal the width and height. An empty or
        // reversed rectangle is refused, not clipped.
        if (rect->left < 0 || rect->top < 0 || rect->right > LONG(desc.Width) ||
            rect->bottom > LONG(desc.Height) || rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        left = rect->left;
        top = rect->top;
    }
    std::lock_guard<std::mutex> hold(guard);
    if (locked) return D3DERR_INVALIDCALL;
    locked = true;
    out->Pitch = INT(pitch);
    // The pitch is that of the whole surface even for a partial lock, so the caller must step rows
    // by it. With a pitch of 256 and 4-byte texels, a rectangle at left 3, top 2 starts at byte 2
    // * 256 + 3 * 4 = 524.
    out->pBits = texels.data() + size_t(top) * pitch + size_t(left) * BytesPerPixel(desc.Format);
    return D3D_OK;
}

HRESULT cHeadlessSurface::UnlockRect()
{
    std::lock_guard<std::mutex> hold(guard);
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    // Counted for each unlock, whether or not anything was written, so a change of this number
    // means that the contents may have changed.
    changes++;
    return D3D_OK;
}

// A surface with a container keeps no count of its own: its references are the container's.
// Holding one level of a texture therefore keeps the whole texture alive, and HeldByDevice and
// Reset must count such a reference against the texture.
ULONG cHeadlessSurface::AddRef()
{
    if (container) return container->AddRef();
    return ++references;
}

ULONG cHeadlessSurface::Release()
{
    if (container) return container->Release();
    // The new count is kept in a local because the members are gone after delete this. For the
    // same reason nothing of the object is read after the forwarded release above.
    ULONG left = --references;
    if (left == 0) delete this;
    return left;
}

// The device keeps a list of its resources and has to strike this one off before the memory goes.
// device is null when the device was destroyed first and orphaned the texture; calling back then
// would reach a dead object. The two buffer destructors follow the same rule.
cHeadlessTexture::~cHeadlessTexture()
{
    if (device) device->Unregister(this);
}

cHeadlessVertexBuffer::~cHeadlessVertexBuffer()
{
    if (device) device->Unregister(this);
}

cHeadlessIndexBuffer::~cHeadlessIndexBuffer()
{
    if (device) device->Unregister(this);
}

namespace
{

// the smallest and largest of count indices; a loop the compiler can run on many at once
template <typename Index> void RangeOf(const void* data, UINT count, DWORD& smallest, DWORD& largest)
{
    const Index* indices = static_cast<const Index*>(data);
    // The range starts inside out, so the first index replaces both ends. With no indices it would
    // stay that way and low would be 65535 for WORD but 0xFFFFFFFF for DWORD, which is why
    // IndexRangeOf answers a count of 0 itself.
    Index low = std::numeric_limits<Index>::max(), high = 0;
    for (UINT i = 0; i < count; i++)
    {
        low = std::min(low, indices[i]);
        high = std::max(high, indices[i]);
    }
    smallest = low;
    largest = high;
}

// Any format other than D3DFMT_INDEX16 is read as 32-bit indices, so callers must have checked the
// format. CreateIndexBuffer and DrawIndexedPrimitiveUP do this at their entry.
void IndexRangeOf(const void* indices, D3DFORMAT format, UINT count, DWORD& smallest, DWORD& largest)
{
    if (count == 0)
    {
        // An empty range has its smallest above its largest and so lies inside whatever range a
        // draw names. A 16-bit index buffer of a single byte ends up here, as it holds no whole
        // index.
        smallest = ~0u;
        largest = 0;
    }
    else if (format == D3DFMT_INDEX16)
        RangeOf<WORD>(indices, count, smallest, largest);
    else
        RangeOf<DWORD>(indices, count, smallest, largest);
}

} // namespace

// Gives the range of the whole buffer, scanned once per unlock and kept, so repeated draws from an
// unchanged buffer cost no scan. rangeChanges holds the value of changes at the last scan; when
// the two differ, the kept range is out of date.
bool cHeadlessIndexBuffer::IndexRange(DWORD& smallest, DWORD& largest)
{
    // draws, the only callers, come from one thread: a range counted since the last unlock needs no guard
    if (rangeChanges == changes && !locked)
    {
        smallest = rangeSmallest;
        largest = rangeLargest;
        return true;
    }
    std::lock_guard<std::mutex> hold(guard);
    // False leaves both outputs as they were, so the caller must not read them.
    // DrawIndexedPrimitive then scans the indices of its own draw.
    if (locked) return false;
    if (rangeChanges != changes)
    {
        UINT size = format == D3DFMT_INDEX16 ? 2 : 4;
        // The division drops a trailing partial index: 7 bytes of 16-bit indices count as 3.
        // rangeChanges is updated only after the scan, once the kept values belong to it.
        IndexRangeOf(data.data(), format, UINT(data.size() / size), rangeSmallest, rangeLargest);
        rangeChanges = changes;
    }
    smallest = rangeSmallest;
    largest = rangeLargest;
    return true;
}

// Expects parameters that CompleteParameters has already filled in, since the back buffer is made
// from their size and format without further checks. The reference taken on direct3D keeps it
// alive as long as the device and is given back last in the destructor.
cHeadlessDevice::cHeadlessDevice(cHeadlessDirect3D* direct3D, HWND focusWindow, DWORD behaviour,
                                 const D3DPRESENT_PARAMETERS& parameters, bool keepsImages)
    : behaviour(behaviour), parameters(parameters), direct3D(direct3D), focusWindow(focusWindow),
      keepsImages(keepsImages)
{
    direct3D->AddRef();
    MakeBackBuffer();
    SetDefaultStates();
}

cHeadlessDevice::~cHeadlessDevice()
{
    // Bindings go before the loop over resources. A release here can destroy a resource, whose
    // destructor calls Unregister; done during the loop, that would change the container being
    // walked.
    ReleaseBindings();
    DropBackBuffer();
    // resources still held elsewhere outlive the device; they keep their memory but forget their maker
    for (cHeadlessResource* resource : resources)
        resource->Orphan();
    resources.clear();
    direct3D->Release();
}

// The new surface ends up with two references: the one it was created with, owned by backBuffer,
// and one for its role as render target. DropBackBuffer and ReleaseBindings each give back one of
// them, and the count test in Reset relies on exactly this split.
void cHeadlessDevice::MakeBackBuffer()
{
    backBuffer = new cHeadlessSurface(nullptr, parameters.BackBufferWidth, parameters.BackBufferHeight,
                                      parameters.BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                                      keepsImages);
    backBuffer->AddRef(); // the current render target's reference
    renderTarget = backBuffer;
    CoverTarget();
}

// A change of target discards the viewport and scissor set before it: a 256 by 256 target gets
// both as 0, 0 to 256, 256, with depth from 0 to 1. Code that wants a smaller viewport has to set
// it after SetRenderTarget. renderTarget must not be null here.
void cHeadlessDevice::CoverTarget()
{
    const D3DSURFACE_DESC& desc = static_cast<cHeadlessSurface*>(renderTarget)->desc;
    viewport = D3DVIEWPORT9{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
    scissor = RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
}

// Intersects the area with the viewport and, when the scissor test is on, with the scissor
// rectangle. With a viewport from 100 to 300 in x, an area from 0 to 250 becomes 100 to 250; a
// scissor from 50 to 120 cuts it to 100 to 120.
RECT cHeadlessDevice::ClearArea(RECT area) const
{
    area.left = std::max(area.left, LONG(viewport.X));
    area.top = std::max(area.top, LONG(viewport.Y));
    area.right = std::min(area.right, LONG(viewport.X + viewport.Width));
    area.bottom = std::min(area.bottom, LONG(viewport.Y + viewport.Height));
    if (renderStates[D3DRS_SCISSORTESTENABLE])
    {
        area.left = std::max(area.left, scissor.left);
        area.top = std::max(area.top, scissor.top);
        area.right = std::min(area.right, scissor.right);
        area.bottom = std::min(area.bottom, scissor.bottom);
    }
    // When nothing is left vertically the width is made 0 as well, so comparing right with left
    // alone is enough to see that the area is empty.
    if (area.bottom <= area.top) area.right = area.left;
    return area;
}

// Gives up only the device's own reference. The one held as render target belongs to
// ReleaseBindings, and a surface that someone else still holds lives on.
void cHeadlessDevice::DropBackBuffer()
{
    if (backBuffer) backBuffer->Release();
    backBuffer = nullptr;
}

// Each pointer is cleared after its release, so a second call does nothing. Afterwards there is no
// render target, and Clear, SetViewport and others use it without a test: unless the device is
// being destroyed, MakeBackBuffer must follow.
void cHeadlessDevice::ReleaseBindings()
{
    for (auto& texture : textures)
    {
        if (texture) texture->Release();
        texture = nullptr;
    }
    if (renderTarget) renderTarget->Release();
    renderTarget = nullptr;
    if (stream) stream->Release();
    stream = nullptr;
    if (indexBuffer) indexBuffer->Release();
    indexBuffer = nullptr;
}

// the documented defaults of a new or reset device, for the states the engine sets or relies on
void cHeadlessDevice::SetDefaultStates()
{
    // States that are not named below read as 0 after this, so a stale value cannot survive a
    // reset.
    std::fill(std::begin(renderStates), std::end(renderStates), 0u);
    const float one = 1.0f, zero = 0.0f, sixtyFour = 64.0f;
    // The depth test starts on only when the device has an automatic depth buffer, which is why
    // the parameters must be stored before this method runs.
    renderStates[D3DRS_ZENABLE] = parameters.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    renderStates[D3DRS_FILLMODE] = D3DFILL_SOLID;
    renderStates[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    renderStates[D3DRS_ZWRITEENABLE] = TRUE;
    renderStates[D3DRS_ALPHATESTENABLE] = FALSE;
    renderStates[D3DRS_LASTPIXEL] = TRUE;
    renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    renderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    renderStates[D3DRS_CULLMODE] = D3DCULL_CCW;
    renderStates[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    renderStates[D3DRS_ALPHAREF] = 0;
    renderStates[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    renderStates[D3DRS_DITHERENABLE] = FALSE;
    renderStates[D3DRS_ALPHABLENDENABLE] = FALSE;
    renderStates[D3DRS_FOGENABLE] = FALSE;
    renderStates[D3DRS_SPECULARENABLE] = FALSE;
    renderStates[D3DRS_FOGCOLOR] = 0;
    renderStates[D3DRS_FOGTABLEMODE] = D3DFOG_NONE;
    renderStates[D3DRS_FOGSTART] = FloatBits(zero);
    renderStates[D3DRS_FOGEND] = FloatBits(one);
    renderStates[D3DRS_FOGDENSITY] = FloatBits(one);
    renderStates[D3DRS_RANGEFOGENABLE] = FALSE;
    renderStates[D3DRS_STENCILENABLE] = FALSE;
    renderStates[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    renderStates[D3DRS_CLIPPING] = TRUE;
    renderStates[D3DRS_LIGHTING] = TRUE;
    renderStates[D3DRS_AMBIENT] = 0;
    renderStates[D3DRS_FOGVERTEXMODE] = D3DFOG_NONE;
    renderStates[D3DRS_COLORVERTEX] = TRUE;
    renderStates[D3DRS_LOCALVIEWER] = TRUE;
    renderStates[D3DRS_NORMALIZENORMALS] = FALSE;
    renderStates[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    renderStates[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    renderStates[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    renderStates[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    renderStates[D3DRS_POINTSIZE] = FloatBits(one);
    renderStates[D3DRS_POINTSIZE_MIN] = FloatBits(one);
    renderStates[D3DRS_POINTSIZE_MAX] = FloatBits(sixtyFour);
    renderStates[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    renderStates[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    renderStates[D3DRS_COLORWRITEENABLE] = 0xFu;
    renderStates[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    renderStates[D3DRS_SCISSORTESTENABLE] = FALSE;
    for (DWORD stage = 0; stage < kStages; stage++)
    {
        DWORD* states = stageStates[stage];
        std::fill(states, states + kStageStates, 0u);
        // Only stage 0 is active at first. Fixed-function texturing stops at the first stage whose
        // colour operation is disabled, so the operands set for later stages matter only once such
        // a stage is switched on.
        states[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        states[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        states[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        states[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        states[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        states[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads its own set of texture coordinates by default: stage 2 takes set 2.
        states[D3DTSS_TEXCOORDINDEX] = stage;
        states[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        states[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        states[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        states[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    for (auto& states : samplerStates)
    {
        std::fill(std::begin(states), std::end(states), 0u);
        states[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        states[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        states[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        states[D3DSAMP_BORDERCOLOR] = 0;
        states[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        states[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        states[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        states[D3DSAMP_MAXANISOTROPY] = 1;
    }
    fvf = 0;
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    world = view = projection = identity;
    for (auto& matrix : textureMatrices)
        matrix = identity;
    material = D3DMATERIAL9{};
    for (DWORD i = 0; i < 8; i++)
    {
        // Each light starts as a white directional light shining along positive z, but switched
        // off. With lighting on by default, the scene has no light until LightEnable is called.
        lights[i] = D3DLIGHT9{};
        lights[i].Type = D3DLIGHT_DIRECTIONAL;
        lights[i].Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        lights[i].Direction = {0.0f, 0.0f, 1.0f};
        lightOn[i] = false;
    }
}

void cHeadlessDevice::Append(platform::D3DCall call)
{
    // The bytes are added before the call is moved into the record, because the move takes its
    // vectors away. The loop subtracts the same two sizes, which keeps recordBytes equal to what
    // the record holds.
    recordBytes += call.vertices.size() + call.indices.size();
    record.push_back(std::move(call));
    // The newest call stays even when it alone is above the byte limit, so a test can still read
    // it. A single draw of 100 MB is kept until the next call is appended and is then dropped as
    // the oldest.
    while (record.size() > kRecordLimit || (recordBytes > kRecordByteLimit && record.size() > 1))
    {
        recordBytes -= record.front().vertices.size() + record.front().indices.size();
        record.pop_front();
    }
}

// how many of a resource's references the device's own bindings account for
ULONG cHeadlessDevice::HeldByDevice(cHeadlessResource* resource)
{
    // A texture bound to two stages counts twice, as SetTexture takes a reference for each. The
    // interface pointers need dynamic_cast because cHeadlessResource is a separate base of the
    // object, and comparing addresses directly could fail.
    ULONG held = 0;
    for (auto* texture : textures)
        if (texture && dynamic_cast<cHeadlessResource*>(texture) == resource) held++;
    if (renderTarget)
    {
        // A texture level used as render target has put its reference on the texture, so it is
        // counted there. The back buffer has no container and is handled by a separate count in
        // Reset.
        auto* surface = static_cast<cHeadlessSurface*>(renderTarget);
        if (surface->container && static_cast<cHeadlessResource*>(surface->container) == resource) held++;
    }
    if (stream && dynamic_cast<cHeadlessResource*>(stream) == resource) held++;
    if (indexBuffer && dynamic_cast<cHeadlessResource*>(indexBuffer) == resource) held++;
    return held;
}

// Lost means that Reset is still refused and the caller has to wait; NotReset means that it may be
// tried. A failed Reset also ends in NotReset, even when the device was operational before.
HRESULT cHeadlessDevice::TestCooperativeLevel()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    switch (state)
    {
    case DeviceState::Lost:
        return D3DERR_DEVICELOST;
    case DeviceState::NotReset:
        return D3DERR_DEVICENOTRESET;
    default:
        return D3D_OK;
    }
}

// Works on a copy of the parameters and checks everything before it releases anything. A refused
// reset therefore leaves the caller's structure, the bindings and the back buffer as they were,
// and only the state changes.
HRESULT cHeadlessDevice::Reset(D3DPRESENT_PARAMETERS* given)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!given) return D3DERR_INVALIDCALL;
    if (state == DeviceState::Lost) return D3DERR_DEVICELOST;
    // A failure asked for by a test is used once and then cleared, so the next attempt can
    // succeed. It comes after the Lost test, so a reset tried too early does not use it up.
    if (failNextReset != D3D_OK)
    {
        HRESULT result = failNextReset;
        failNextReset = D3D_OK;
        state = DeviceState::NotReset;
        return result;
    }
    D3DPRESENT_PARAMETERS completed = *given;
    HRESULT result = cHeadlessDirect3D::CompleteParameters(completed, focusWindow);
    // every default-pool resource and every back-buffer reference must be given up first; a failed reset
    // leaves the device waiting for another
    bool held = backBuffer->references > (renderTarget == backBuffer ? 2u : 1u);
    // References held by the device's own bindings do not block a reset, since ReleaseBindings
    // gives them up. A default-pool texture held by its creator and bound to one stage has 2
    // references against 1 and blocks; once the creator releases it, 1 against 1 passes.
    for (cHeadlessResource* resource : resources)
        if (resource->GetPool() == D3DPOOL_DEFAULT && resource->GetReferences() > HeldByDevice(resource))
            held = true;
    if (SUCCEEDED(result) && held) result = D3DERR_INVALIDCALL;
    if (FAILED(result))
    {
        state = DeviceState::NotReset;
        return result;
    }
    // The order matters. Bindings and the old back buffer go first, then the new parameters are
    // stored, because MakeBackBuffer takes its size and format from them and SetDefaultStates its
    // depth setting.
    ReleaseBindings();
    DropBackBuffer();
    *given = completed;
    parameters = completed;
    MakeBackBuffer();
    SetDefaultStates();
    inScene = false;
    state = DeviceState::Operational;
    // Called only when the new back buffer and the default states are in place, so the hook finds
    // the device as it will be used.
    OnReset();
    Record(platform::D3DCallKind::Reset, [](platform::D3DCall&) {});
    return D3D_OK;
}

// The rectangles, window and region are ignored. Every state other than operational is reported as
// lost, so the caller has to ask TestCooperativeLevel whether a reset is possible yet. Only
// presents that succeed are counted.
HRESULT cHeadlessDevice::Present(const RECT*, const RECT*, HWND, const RGNDATA*)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (state != DeviceState::Operational) return D3DERR_DEVICELOST;
    if (inScene) return D3DERR_INVALIDCALL;
    presents++;
    OnPresent();
    Record(platform::D3DCallKind::Present, [](platform::D3DCall&) {});
    return D3D_OK;
}

// The index is still checked against the count, so asking for buffer 1 of a chain of one fails as
// it should. The caller gets a reference of its own and must release it, or the next Reset is
// refused.
HRESULT cHeadlessDevice::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                       IDirect3DSurface9** out)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!out || swapChain != 0 || index >= parameters.BackBufferCount || type != D3DBACKBUFFER_TYPE_MONO)
        return D3DERR_INVALIDCALL;
    // the chain's buffers are one buffer here: nothing is shown
    backBuffer->AddRef();
    *out = backBuffer;
    return D3D_OK;
}

HRESULT cHeadlessDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture9** out, HANDLE* shared)
{
    if (!out || shared) return D3DERR_INVALIDCALL;
    *out = nullptr;
    platform::D3DAdapterSettings settings = Settings();
    if (width == 0 || height == 0 || width > settings.maxTextureSize || height > settings.maxTextureSize)
        return D3DERR_INVALIDCALL;
    if (BytesPerPixel(format) == 0 || IsDepthFormat(format) || format == D3DFMT_INDEX16 ||
        format == D3DFMT_INDEX32)
        return D3DERR_INVALIDCALL;
    if (pool == D3DPOOL_SCRATCH || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    // render targets and dynamic textures live in the default pool only
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)) && pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && (usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) && pool == D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    // Counts the levels down to 1 by 1, with the shorter side staying at 1 once it gets there. 256
    // by 64 gives 9 levels; 5 by 3 goes to 2 by 1 and then 1 by 1, which makes 3.
    UINT fullChain = 1;
    for (UINT w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
        fullChain++;
    // Zero asks for the full chain. Textures with generated levels get the full chain whatever
    // number was given, so the limit below can refuse only an explicit number.
    if (levels == 0 || (usage & D3DUSAGE_AUTOGENMIPMAP)) levels = fullChain;
    if (levels > fullChain) return D3DERR_INVALIDCALL;
    // Render targets cannot be locked, so their texels are worth the memory only on a device that
    // keeps images. Other textures get them in any case, because the caller writes through
    // LockRect.
    bool withTexels = keepsImages || !(usage & D3DUSAGE_RENDERTARGET);
    // Registering makes the texture visible to the check in Reset and to the device's clean-up at
    // its end. The reference from creation passes to the caller.
    auto* texture = new cHeadlessTexture(this, width, height, levels, usage, format, pool, withTexels);
    Register(texture);
    *out = texture;
    return D3D_OK;
}

// Pools beyond system memory are refused, which rules out scratch, and dynamic buffers may not be
// managed. Unlike CreateTexture, this leaves *out untouched when it fails.
HRESULT cHeadlessDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD vertexFormat, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** out, HANDLE* shared)
{
    if (!out || shared || length == 0 || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    auto* buffer = new cHeadlessVertexBuffer(this, length, usage, vertexFormat, pool);
    Register(buffer);
    *out = buffer;
    return D3D_OK;
}

HRESULT cHeadlessDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer9** out, HANDLE* shared)
{
    if (!out || shared || length == 0 || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    // This check is what lets the rest of the code treat any index buffer that is not 16-bit as
    // holding 4-byte indices.
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    auto* buffer = new cHeadlessIndexBuffer(this, length, usage, format, pool);
    Register(buffer);
    *out = buffer;
    return D3D_OK;
}

// A plain copy of all texels is enough because GetRenderTargetData has already made sure that size
// and format are equal.
HRESULT cHeadlessDevice::ReadImage(cHeadlessSurface* source, cHeadlessSurface* dest)
{
    dest->texels = source->texels;
    return D3D_OK;
}

HRESULT cHeadlessDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto* source = static_cast<cHeadlessSurface*>(renderTarget);
    auto* dest = static_cast<cHeadlessSurface*>(destination);
    if (!source || !dest || !source->IsRenderTarget() || dest->desc.Pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    // Nothing is scaled or converted, so size and format must match exactly. A locked destination
    // is refused because the copy would change memory that the lock has handed out.
    if (source->desc.Width != dest->desc.Width || source->desc.Height != dest->desc.Height ||
        source->desc.Format != dest->desc.Format || dest->locked)
        return D3DERR_INVALIDCALL;
    HRESULT result = ReadImage(source, dest);
    if (FAILED(result)) return result;
    Record(platform::D3DCallKind::GetRenderTargetData,
           [&](platform::D3DCall& call)
           {
               call.surface = renderTarget;
               call.destination = destination;
           });
    return D3D_OK;
}

// Each destination texel looks up its source by scaling its position and rounding down: going from
// 4 texels to 8, x = 5 reads 5 * 4 / 8 = 2. As x stays below the destination width, the result
// stays below the source width. The caller must rule out empty rectangles, which would divide by
// zero.
HRESULT cHeadlessDevice::CopyImage(cHeadlessSurface* source, const RECT& from, cHeadlessSurface* dest,
                                   const RECT& to, D3DTEXTUREFILTERTYPE)
{
    // nearest texel whatever the filter: nothing is shown, and the copy only has to carry the contents
    UINT size = BytesPerPixel(source->desc.Format);
    LONG fromWidth = from.right - from.left, fromHeight = from.bottom - from.top;
    LONG toWidth = to.right - to.left, toHeight = to.bottom - to.top;
    for (LONG y = 0; y < toHeight; y++)
    {
        LONG sy = from.top + LONG(int64_t(y) * fromHeight / toHeight);
        for (LONG x = 0; x < toWidth; x++)
        {
            LONG sx = from.left + LONG(int64_t(x) * fromWidth / toWidth);
            std::memcpy(&dest->texels[size_t(to.top + y) * dest->pitch + size_t(to.left + x) * size],
                        &source->texels[size_t(sy) * source->pitch + size_t(sx) * size], size);
        }
    }
    return D3D_OK;
}

HRESULT cHeadlessDevice::StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                                     IDirect3DSurface9* destSurface, const RECT* destRect,
                                     D3DTEXTUREFILTERTYPE filter)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto* source = static_cast<cHeadlessSurface*>(sourceSurface);
    auto* dest = static_cast<cHeadlessSurface*>(destSurface);
    // both in the default pool, the destination a render target, the same texel size
    if (!source || !dest || source == dest || source->desc.Pool != D3DPOOL_DEFAULT || !dest->IsRenderTarget())
        return D3DERR_INVALIDCALL;
    UINT size = BytesPerPixel(source->desc.Format);
    // CopyImage moves texels as raw bytes, so both formats must have the same texel size. The call
    // is also refused between BeginScene and EndScene.
    if (size != BytesPerPixel(dest->desc.Format) || inScene) return D3DERR_INVALIDCALL;
    RECT from = sourceRect ? *sourceRect : RECT{0, 0, LONG(source->desc.Width), LONG(source->desc.Height)};
    RECT to = destRect ? *destRect : RECT{0, 0, LONG(dest->desc.Width), LONG(dest->desc.Height)};
    auto inside = [](const RECT& r, const D3DSURFACE_DESC& d)
    {
        return r.left >= 0 && r.top >= 0 && r.right <= LONG(d.Width) && r.bottom <= LONG(d.Height) &&
               r.left < r.right && r.top < r.bottom;
    };
    // CopyImage does no clipping and divides by the destination's width and height, so both
    // rectangles must lie fully inside their surfaces and must not be empty.
    if (!inside(from, source->desc) || !inside(to, dest->desc)) return D3DERR_INVALIDCALL;
    HRESULT result = CopyImage(source, from, dest, to, filter);
    if (FAILED(result)) return result;
    Record(platform::D3DCallKind::StretchRect,
           [&](platform::D3DCall& call)
           {
               call.surface = sourceSurface;
               call.destination = destSurface;
               call.value = filter;
           });
    return D3D_OK;
}

HRESULT cHeadlessDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* target)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    // one render target at a time; target 0 can never be none
    if (index != 0 || !target || !static_cast<cHeadlessSurface*>(target)->IsRenderTarget())
        return D3DERR_INVALIDCALL;
    // The new target gets its reference before the old one loses its own. When both are the same
    // surface, the opposite order could destroy it in between.
    target->AddRef();
    renderTarget->Release();
    renderTarget = target;
    CoverTarget();
    OnTargetChanged();
    Record(platform::D3DCallKind::RenderTarget,
           [&](platform::D3DCall& call)
           {
               call.stage = index;
               call.surface = target;
           });
    return D3D_OK;
}

// The caller receives a reference and must release it. While it holds one on the back buffer or on
// a default-pool texture, Reset is refused.
HRESULT cHeadlessDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** out)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!out || index != 0) return D3DERR_INVALIDCALL;
    renderTarget->AddRef();
    *out = renderTarget;
    return D3D_OK;
}

// Scenes do not nest. Draws are refused outside one and Present inside one, and a successful Reset
// closes an open scene. The device's state is not looked at, so a lost device still accepts scenes
// and the loss shows at Present.
HRESULT cHeadlessDevice::BeginScene()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (inScene) return D3DERR_INVALIDCALL;
    inScene = true;
    OnBeginScene();
    Record(platform::D3DCallKind::BeginScene, [](platform::D3DCall&) {});
    return D3D_OK;
}

HRESULT cHeadlessDevice::EndScene()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!inScene) return D3DERR_INVALIDCALL;
    inScene = false;
    Record(platform::D3DCallKind::EndScene, [](platform::D3DCall&) {});
    return D3D_OK;
}

// Only the colour is written, and only in 4-byte formats, where colour is stored byte for byte as
// given. For other formats, or a target without texels, the image is left alone, but Clear still
// succeeds and is recorded. Depth and stencil have no memory to fill here.
void cHeadlessDevice::ClearImage(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float,
                                 DWORD)
{
    auto* target = static_cast<cHeadlessSurface*>(renderTarget);
    if (!(flags & D3DCLEAR_TARGET) || BytesPerPixel(target->desc.Format) != 4 || target->texels.empty())
        return;
    // the viewport, or the rectangles inside it, and only inside the scissor rectangle while the test is on
    auto fill = [&](RECT area)
    {
        // This clipping is also what keeps the writes in bounds. The caller's rectangles may reach
        // outside the target, but the viewport cannot, as SetViewport and CoverTarget keep it
        // inside, and the scissor can only shrink the area further.
        area = ClearArea(area);
        for (LONG y = area.top; y < area.bottom; y++)
            for (LONG x = area.left; x < area.right; x++)
                std::memcpy(&target->texels[size_t(y) * target->pitch + size_t(x) * 4], &colour, 4);
    };
    if (count == 0) fill(RECT{0, 0, LONG(target->desc.Width), LONG(target->desc.Height)});
    for (DWORD i = 0; i < count; i++)
        fill(RECT{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2});
}

HRESULT cHeadlessDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                               DWORD stencil)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if ((count != 0 && !rects) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ||
        flags == 0)
        return D3DERR_INVALIDCALL;
    // The automatic depth buffer is the only one taken into account, so clearing depth on a device
    // made without it is an invalid call.
    if ((flags & D3DCLEAR_ZBUFFER) && !parameters.EnableAutoDepthStencil) return D3DERR_INVALIDCALL;
    ClearImage(count, rects, flags, colour, z, stencil);
    Record(platform::D3DCallKind::Clear,
           [&](platform::D3DCall& call)
           {
               call.value = flags;
               call.colour = colour;
               call.z = z;
               call.stencil = stencil;
               // The number of rectangles travels in primitiveCount, and only the first rectangle
               // is recorded. A count of 0 means that the whole viewport was cleared and leaves
               // rect unset.
               call.primitiveCount = count;
               if (count > 0) call.rect = RECT{rects[0].x1, rects[0].y1, rects[0].x2, rects[0].y2};
               call.surface = renderTarget;
           });
    return D3D_OK;
}

// Transforms of a type not listed here are accepted too: they are not kept in a member, but they
// still go to the hook and into the record. D3DTS_TEXTURE2 lands in textureMatrices[2].
HRESULT cHeadlessDevice::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!matrix) return D3DERR_INVALIDCALL;
    if (type == D3DTS_WORLD)
        world = *matrix;
    else if (type == D3DTS_VIEW)
        view = *matrix;
    else if (type == D3DTS_PROJECTION)
        projection = *matrix;
    else if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7)
        textureMatrices[type - D3DTS_TEXTURE0] = *matrix;
    OnTransform(type, *matrix);
    Record(platform::D3DCallKind::Transform,
           [&](platform::D3DCall& call)
           {
               call.id = type;
               call.matrix = *matrix;
           });
    return D3D_OK;
}

HRESULT cHeadlessDevice::SetViewport(const D3DVIEWPORT9* given)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!given) return D3DERR_INVALIDCALL;
    auto* target = static_cast<cHeadlessSurface*>(renderTarget);
    // Keeps the viewport inside the current target, which ClearImage relies on for its writes. On
    // a target 640 wide, X 600 with Width 40 is accepted and with Width 41 is refused.
    if (given->X + given->Width > target->desc.Width || given->Y + given->Height > target->desc.Height)
        return D3DERR_INVALIDCALL;
    viewport = *given;
    OnViewport();
    Record(platform::D3DCallKind::Viewport, [&](platform::D3DCall& call) { call.viewport = *given; });
    return D3D_OK;
}

HRESULT cHeadlessDevice::SetMaterial(const D3DMATERIAL9* given)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!given) return D3DERR_INVALIDCALL;
    material = *given;
    OnMaterial();
    Record(platform::D3DCallKind::Material, [&](platform::D3DCall& call) { call.material = *given; });
    return D3D_OK;
}

// Lights from index 8 on are accepted and recorded, but they are neither kept nor passed to the
// hook. Eight is also the number of active lights that GetDeviceCaps reports.
HRESULT cHeadlessDevice::SetLight(DWORD index, const D3DLIGHT9* light)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    if (index < 8)
    {
        lights[index] = *light;
        OnLight(index);
    }
    Record(platform::D3DCallKind::Light,
           [&](platform::D3DCall& call)
           {
               call.stage = index;
               call.light = *light;
           });
    return D3D_OK;
}

HRESULT cHeadlessDevice::LightEnable(DWORD index, BOOL enable)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Any nonzero value counts as on, so enabling a light with 1 and then with 2 is no change and
    // does not call the hook. The record below keeps the raw value.
    if (index < 8 && lightOn[index] != (enable != FALSE))
    {
        lightOn[index] = enable != FALSE;
        OnLight(index);
    }
    Record(platform::D3DCallKind::LightEnable,
           [&](platform::D3DCall& call)
           {
               call.stage = index;
               call.value = DWORD(enable);
           });
    return D3D_OK;
}

// The hook is called only when the value really changes, while every call is recorded, so a test
// can also see the redundant ones. A type outside the table is recorded without being kept.
HRESULT cHeadlessDevice::SetRenderState(D3DRENDERSTATETYPE type, DWORD value)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (type < kRenderStates && renderStates[type] != value)
    {
        renderStates[type] = value;
        OnRenderState(type);
    }
    Record(platform::D3DCallKind::RenderState,
           [&](platform::D3DCall& call)
           {
               call.id = type;
               call.value = value;
           });
    return D3D_OK;
}

HRESULT cHeadlessDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (stage >= kSamplers) return D3DERR_INVALIDCALL;
    // Taking the new reference first keeps the texture alive when it is already bound to this
    // stage and the device holds the last reference. SetStreamSource and SetIndices use the same
    // order.
    if (texture) texture->AddRef();
    if (textures[stage]) textures[stage]->Release();
    textures[stage] = texture;
    Record(platform::D3DCallKind::Texture,
           [&](platform::D3DCall& call)
           {
               call.stage = stage;
               call.texture = texture;
           });
    return D3D_OK;
}

// a state of a texture stage or a sampler: kept, handed to the drawing backend when it changed, recorded
HRESULT cHeadlessDevice::SetUnitState(platform::D3DCallKind kind, DWORD* states, DWORD units, DWORD count,
                                      DWORD unit, DWORD type, DWORD value)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (unit >= units) return D3DERR_INVALIDCALL;
    // Both state tables are passed in as one flat run of rows with count entries each, so unit 2
    // in a table of 10 states per unit starts at entry 20. A unit out of range is refused; a type
    // out of range is only recorded.
    DWORD* row = states + size_t(unit) * count;
    if (type < count && row[type] != value)
    {
        row[type] = value;
        if (kind == platform::D3DCallKind::TextureStageState)
            OnStageState(unit, type);
        else
            OnSamplerState(unit, type);
    }
    Record(kind,
           [&](platform::D3DCall& call)
           {
               call.stage = unit;
               call.id = type;
               call.value = value;
           });
    return D3D_OK;
}

HRESULT cHeadlessDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    return SetUnitState(platform::D3DCallKind::TextureStageState, &stageStates[0][0], kStages, kStageStates,
                        stage, type, value);
}

HRESULT cHeadlessDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    return SetUnitState(platform::D3DCallKind::SamplerState, &samplerStates[0][0], kSamplers, kSamplerStates,
                        sampler, type, value);
}

// The rectangle is kept without a bounds check, which works because ClearArea intersects it with
// the viewport. It affects clears only while the scissor test state is on.
HRESULT cHeadlessDevice::SetScissorRect(const RECT* rect)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!rect) return D3DERR_INVALIDCALL;
    scissor = *rect;
    OnScissorRect();
    Record(platform::D3DCallKind::ScissorRect, [&](platform::D3DCall& call) { call.rect = *rect; });
    return D3D_OK;
}

// the draw's record and the drawing backend's turn, once the checks of the call have passed
HRESULT cHeadlessDevice::Draw(DrawArguments& draw, bool userPointers)
{
    // The hook runs first, on the caller's arguments. The record then copies the vertices and
    // indices at once, since the memory behind the pointers may hold something else by the time a
    // test reads it.
    OnDraw(draw);
    Record(platform::D3DCallKind::Draw,
           [&](platform::D3DCall& call)
           {
               call.indexed = draw.indices != nullptr;
               call.userPointers = userPointers;
               call.primitive = draw.type;
               call.primitiveCount = draw.primitiveCount;
               call.stride = draw.stride;
               call.fvf = fvf;
               for (DWORD stage = 0; stage < 8; stage++)
                   call.textures[stage] = textures[stage];
               if (!call.indexed)
               {
                   // A draw without indices carries its number of vertices in indexCount, as
                   // DrawPrimitiveUP sets it. The missing indices pointer is what marks such a
                   // draw.
                   call.vertexCount = draw.indexCount;
                   call.vertices.assign(draw.vertices, draw.vertices + size_t(draw.indexCount) * draw.stride);
                   return;
               }
               call.indexFormat = draw.indexFormat;
               UINT indexSize = draw.indexFormat == D3DFMT_INDEX16 ? 2 : 4;
               const BYTE* indexBytes = static_cast<const BYTE*>(draw.indices);
               call.indices.assign(indexBytes, indexBytes + size_t(draw.indexCount) * indexSize);
               call.minIndex = draw.minIndex;
               // vertexEnd is counted from index 0, so the difference is the vertex count that the
               // call named: a minimum of 10 and an end of 30 give 20.
               call.vertexCount = draw.vertexEnd - draw.minIndex;
               if (userPointers)
                   // the vertices from index 0, so the recorded indices address them as the call did
                   call.vertices.assign(draw.vertices, draw.vertices + size_t(draw.vertexEnd) * draw.stride);
               else
               {
                   // the vertices the call names, from its minimum index on
                   call.vertexBuffer = stream;
                   call.indexBuffer = indexBuffer;
                   call.startIndex = UINT(draw.indexOffset / indexSize);
                   // Undoes the sum made in DrawIndexedPrimitive. With a stream offset of 64 and a
                   // stride of 32, base vertex 3 gave offset 160, and (160 - 64) / 32 is 3 again.
                   // The division is signed, so a negative base vertex comes back as well.
                   call.baseVertex = INT((draw.vertexOffset - int64_t(streamOffset)) / int64_t(streamStride));
                   // The recorded vertices start at the minimum index, so index i is found at
                   // position i - minIndex: with a minimum of 10, index 12 is the third vertex.
                   // This differs from the user-pointer case above, where index i is at position
                   // i.
                   const BYTE* first = draw.vertices + size_t(draw.minIndex) * draw.stride;
                   call.vertices.assign(first, first + size_t(call.vertexCount) * draw.stride);
               }
           });
    return D3D_OK;
}

// Draws from the caller's memory and leaves the bound stream out of it. The length of that memory
// cannot be checked: the caller must supply the full vertex count times the stride, and all of it
// is copied into the record.
HRESULT cHeadlessDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                         UINT stride)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    UINT vertexCount = VerticesFor(type, primitiveCount);
    if (!inScene || !vertices || stride == 0 || vertexCount == 0) return D3DERR_INVALIDCALL;
    DrawArguments draw;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.indexCount = vertexCount;
    draw.vertices = static_cast<const BYTE*>(vertices);
    draw.vertexEnd = vertexCount;
    draw.stride = stride;
    return Draw(draw, true);
}

// Checks that the drawn indices and the vertices the call names lie inside the bound buffers
// before any pointer is handed on. The hook and the record read through those pointers without
// further tests.
HRESULT cHeadlessDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex,
                                              UINT vertexCount, UINT startIndex, UINT primitiveCount)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    UINT indexCount = VerticesFor(type, primitiveCount);
    if (!inScene || !stream || !indexBuffer || indexCount == 0 || streamStride == 0 || vertexCount == 0)
        return D3DERR_INVALIDCALL;
    auto* vertexData = static_cast<cHeadlessVertexBuffer*>(stream);
    auto* indexData = static_cast<cHeadlessIndexBuffer*>(indexBuffer);
    UINT indexSize = indexData->format == D3DFMT_INDEX16 ? 2 : 4;
    if (size_t(startIndex + indexCount) * indexSize > indexData->data.size()) return D3DERR_INVALIDCALL;
    int64_t base = int64_t(streamOffset) + int64_t(baseVertex) * streamStride;
    // Only the first vertex the call names has to lie in the buffer; base itself may be negative.
    // With offset 0, stride 32, base vertex -4 and minimum index 10, base is -128 but first is
    // 192, which is valid. The sums are signed and 64-bit for this reason.
    int64_t first = base + int64_t(minIndex) * streamStride;
    int64_t end = first + int64_t(vertexCount) * streamStride;
    if (first < 0 || end > int64_t(vertexData->data.size())) return D3DERR_INVALIDCALL;
    // every index must name one of the vertices the call names: the whole buffer's range is counted once per
    // change, the drawn part only when that range goes beyond
    DWORD smallest = 0, largest = 0;
    const BYTE* indices = indexData->data.data() + size_t(startIndex) * indexSize;
    // If the whole buffer's range fits, so does any part of it, and no scan is needed. A buffer
    // shared by several meshes often does not fit: with indices 0 to 99 in it, a draw that names
    // vertices 0 to 49 has its own indices scanned.
    if (!indexData->IndexRange(smallest, largest) || smallest < minIndex || largest >= minIndex + vertexCount)
    {
        IndexRangeOf(indices, indexData->format, indexCount, smallest, largest);
        if (smallest < minIndex || largest >= minIndex + vertexCount) return D3DERR_INVALIDCALL;
    }
    DrawArguments draw;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.indexCount = indexCount;
    draw.vertices = vertexData->data.data() + base;
    // This is the end of the vertices counted from index 0, not their number, because
    // draw.vertices points at vertex 0 of the call and not at the minimum index.
    draw.vertexEnd = minIndex + vertexCount;
    draw.minIndex = minIndex;
    draw.stride = streamStride;
    draw.indices = indices;
    draw.indexFormat = indexData->format;
    draw.vertexBuffer = vertexData;
    draw.indexBuffer = indexData;
    // Both offsets are in bytes from the start of their buffers. They say the same as the pointers
    // above, but in a form that Draw can turn back into a base vertex and a start index.
    draw.vertexOffset = base;
    draw.indexOffset = size_t(startIndex) * indexSize;
    return Draw(draw, false);
}

// The vertex pointer stands for index 0, not for the minimum index. A call with minimum 10 and
// count 20 therefore needs 30 vertices in memory, and the record copies all 30.
HRESULT cHeadlessDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT vertexCount,
                                                UINT primitiveCount, const void* indices,
                                                D3DFORMAT indexFormat, const void* vertices, UINT stride)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    UINT indexCount = VerticesFor(type, primitiveCount);
    if (!inScene || !indices || !vertices || stride == 0 || vertexCount == 0 || indexCount == 0)
        return D3DERR_INVALIDCALL;
    if (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    // every index must name one of the vertices the call hands over
    DWORD smallest = 0, largest = 0;
    // The indices are scanned on every call, because nothing tells whether the caller's memory has
    // changed since the last one.
    IndexRangeOf(indices, indexFormat, indexCount, smallest, largest);
    if (smallest < minVertexIndex || largest >= minVertexIndex + vertexCount) return D3DERR_INVALIDCALL;
    DrawArguments draw;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.indexCount = indexCount;
    draw.vertices = static_cast<const BYTE*>(vertices);
    draw.vertexEnd = minVertexIndex + vertexCount;
    draw.minIndex = minVertexIndex;
    draw.stride = stride;
    draw.indices = indices;
    draw.indexFormat = indexFormat;
    return Draw(draw, true);
}

// The code is kept unchecked, and each later draw is recorded with it.
HRESULT cHeadlessDevice::SetFVF(DWORD code)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    fvf = code;
    Record(platform::D3DCallKind::FVF, [&](platform::D3DCall& call) { call.value = code; });
    return D3D_OK;
}

// Offset and stride are stored without checks, even for a null buffer. They are tested when
// DrawIndexedPrimitive uses them, which refuses a stride of 0 and any range outside the buffer.
HRESULT cHeadlessDevice::SetStreamSource(UINT number, IDirect3DVertexBuffer9* buffer, UINT offset,
                                         UINT stride)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (number != 0) return D3DERR_INVALIDCALL;
    if (buffer) buffer->AddRef();
    if (stream) stream->Release();
    stream = buffer;
    streamOffset = offset;
    streamStride = stride;
    Record(platform::D3DCallKind::StreamSource,
           [&](platform::D3DCall& call)
           {
               call.vertexBuffer = buffer;
               call.value = offset;
               call.stride = stride;
           });
    return D3D_OK;
}

HRESULT cHeadlessDevice::SetIndices(IDirect3DIndexBuffer9* indices)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (indices) indices->AddRef();
    if (indexBuffer) indexBuffer->Release();
    indexBuffer = indices;
    Record(platform::D3DCallKind::Indices, [&](platform::D3DCall& call) { call.indexBuffer = indices; });
    return D3D_OK;
}

// The size comes from the system metrics, and only the refresh rate and format come from the
// adapter settings, so a test that wants another desktop size has to change the metrics.
HRESULT cHeadlessDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    if (adapter != D3DADAPTER_DEFAULT || !mode) return D3DERR_INVALIDCALL;
    platform::D3DAdapterSettings settings = Settings();
    mode->Width = UINT(GetSystemMetrics(SM_CXSCREEN));
    mode->Height = UINT(GetSystemMetrics(SM_CYSCREEN));
    mode->RefreshRate = settings.refreshRate;
    mode->Format = settings.desktopFormat;
    return D3D_OK;
}

UINT cHeadlessDirect3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    if (adapter != D3DADAPTER_DEFAULT) return 0;
    // alpha is ignored: A8R8G8B8 asks for the X8R8G8B8 modes, as the platform enumerates them
    D3DFORMAT display = DisplayFormatOf(format);
    if (display == D3DFMT_UNKNOWN) return 0;
    platform::D3DAdapterSettings settings = Settings();
    return UINT(std::count_if(settings.modes.begin(), settings.modes.end(),
                              [display](const D3DDISPLAYMODE& mode) { return mode.Format == display; }));
}

// Counts the index down over the matching modes only, so index 2 is the third mode with this
// display format, in the order of the settings. The filter must stay the same as in
// GetAdapterModeCount, or a caller looping up to that count would miss modes or run into an error.
HRESULT cHeadlessDirect3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode)
{
    if (adapter != D3DADAPTER_DEFAULT || !mode) return D3DERR_INVALIDCALL;
    D3DFORMAT display = DisplayFormatOf(format);
    platform::D3DAdapterSettings settings = Settings();
    for (const D3DDISPLAYMODE& candidate : settings.modes)
    {
        if (display == D3DFMT_UNKNOWN || candidate.Format != display) continue;
        if (index == 0)
        {
            *mode = candidate;
            return D3D_OK;
        }
        index--;
    }
    return D3DERR_INVALIDCALL;
}

// Caps that are not set here read as 0. The hardware transform flag comes from the same setting
// that CreateDevice checks, so what is reported and what is accepted agree.
HRESULT cHeadlessDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps)
{
    if (adapter != D3DADAPTER_DEFAULT || !caps) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    platform::D3DAdapterSettings settings = Settings();
    *caps = D3DCAPS9{};
    caps->DeviceType = type;
    caps->AdapterOrdinal = adapter;
    caps->DevCaps = settings.hardwareTnL ? D3DDEVCAPS_HWTRANSFORMANDLIGHT : 0;
    caps->MaxTextureWidth = settings.maxTextureSize;
    caps->MaxTextureHeight = settings.maxTextureSize;
    caps->MaxTextureBlendStages = settings.maxTextureBlendStages;
    caps->MaxSimultaneousTextures = settings.maxSimultaneousTextures;
    caps->VertexProcessingCaps =
        D3DVTXPCAPS_TEXGEN | (settings.sphereMapTexGen ? D3DVTXPCAPS_TEXGEN_SPHEREMAP : 0);
    caps->MaxActiveLights = 8;
    return D3D_OK;
}

// Checks and fills in presentation parameters for both CreateDevice and Reset. It changes them in
// place and may have changed some before it fails, which is why both callers pass a copy and write
// it back only on success.
HRESULT cHeadlessDirect3D::CompleteParameters(D3DPRESENT_PARAMETERS& parameters, HWND focusWindow)
{
    platform::D3DAdapterSettings settings = Settings();
    HWND window = parameters.hDeviceWindow ? parameters.hDeviceWindow : focusWindow;
    if (!window) return D3DERR_INVALIDCALL;
    if (parameters.BackBufferCount > 3 || parameters.SwapEffect < D3DSWAPEFFECT_DISCARD ||
        parameters.SwapEffect > D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;
    if (parameters.EnableAutoDepthStencil && !IsDepthFormat(parameters.AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    if (parameters.Windowed)
    {
        if (parameters.BackBufferFormat == D3DFMT_UNKNOWN)
            parameters.BackBufferFormat = settings.desktopFormat;
        // A windowed device may use a back-buffer format other than the desktop's, as long as it
        // can be shown at all, but it must not ask for a refresh rate.
        if (DisplayFormatOf(parameters.BackBufferFormat) == D3DFMT_UNKNOWN ||
            parameters.FullScreen_RefreshRateInHz)
            return D3DERR_INVALIDCALL;
        // a size of 0 is the client area of the window the device presents into
        if (parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0)
        {
            // a window of another process (the outside editor's panel) has no size known here: the focus
            // window's client area stands in for it
            RECT client = {};
            if (!GetClientRect(window, &client) &&
                (window == focusWindow || !GetClientRect(focusWindow, &client)))
                return D3DERR_INVALIDCALL;
            // Width and height are filled in separately: 800 by 0 keeps its 800. At least 1 is
            // used, so a window without any client area gives a valid 1 by 1 buffer.
            if (parameters.BackBufferWidth == 0)
                parameters.BackBufferWidth = UINT(std::max<LONG>(1, client.right - client.left));
            if (parameters.BackBufferHeight == 0)
                parameters.BackBufferHeight = UINT(std::max<LONG>(1, client.bottom - client.top));
        }
    }
    else
    {
        D3DFORMAT display = DisplayFormatOf(parameters.BackBufferFormat);
        if (display == D3DFMT_UNKNOWN || parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0)
            return D3DERR_INVALIDCALL;
        bool found = false;
        // A refresh rate of 0 matches any mode of the right size and format. With the default
        // modes, 800 by 600 passes with 0, 60 or 75 and is refused with 85.
        for (const D3DDISPLAYMODE& mode : settings.modes)
            if (mode.Format == display && mode.Width == parameters.BackBufferWidth &&
                mode.Height == parameters.BackBufferHeight &&
                (parameters.FullScreen_RefreshRateInHz == 0 ||
                 parameters.FullScreen_RefreshRateInHz == mode.RefreshRate))
                found = true;
        if (!found) return D3DERR_INVALIDCALL;
    }
    // Tested last, when sizes taken from the window are known too. It gives an error of its own,
    // so a caller can tell a size that is too large from a wrong parameter.
    if (parameters.BackBufferWidth > 16384 || parameters.BackBufferHeight > 16384)
        return D3DERR_OUTOFVIDEOMEMORY;
    if (parameters.BackBufferCount == 0) parameters.BackBufferCount = 1;
    return D3D_OK;
}

HRESULT cHeadlessDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                                        D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out)
{
    platform::D3DAdapterSettings settings = Settings();
    // Taken before anything is checked or completed, so the log shows the parameters as the caller
    // passed them. A null pointer is logged as a zeroed structure.
    platform::D3DCreateDeviceCall call = {behaviour, parameters ? *parameters : D3DPRESENT_PARAMETERS{},
                                          focusWindow, D3D_OK};
    // Every return goes through here, so refused attempts are logged with their error as well. It
    // takes gAdapterLock and must not be called with that lock held.
    auto finish = [&call](HRESULT result)
    {
        call.result = result;
        std::lock_guard<std::mutex> hold(gAdapterLock);
        gCreateCalls.push_back(call);
        return result;
    };
    if (out) *out = nullptr;
    if (adapter != D3DADAPTER_DEFAULT || !parameters || !out || !focusWindow)
        return finish(D3DERR_INVALIDCALL);
    if (type != D3DDEVTYPE_HAL) return finish(D3DERR_NOTAVAILABLE);
    DWORD processing = behaviour & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one kind of vertex processing must be chosen: none, or two combined, equals none of
    // the three values and is refused. Mixed processing needs hardware support just as hardware
    // processing does.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_HARDWARE_VERTEXPROCESSING && processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return finish(D3DERR_INVALIDCALL);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !settings.hardwareTnL)
        return finish(D3DERR_NOTAVAILABLE);
    D3DPRESENT_PARAMETERS completed = *parameters;
    HRESULT result = CompleteParameters(completed, focusWindow);
    if (FAILED(result)) return finish(result);
    // The filter sees the completed parameters and can refuse the device with an error of its own.
    // It runs on the copied settings without the lock, so it may read or change the adapter
    // settings itself.
    if (settings.deviceFilter)
    {
        result = settings.deviceFilter(completed, behaviour);
        if (FAILED(result)) return finish(result);
    }
    *parameters = completed;
    *out = MakeDevice(focusWindow, behaviour, completed);
    // By this point the caller's parameters have already been completed, even though no device is
    // returned.
    if (!*out) return finish(D3DERR_NOTAVAILABLE);
    return finish(D3D_OK);
}

cHeadlessDevice* cHeadlessDirect3D::MakeDevice(HWND focusWindow, DWORD behaviour,
                                               const D3DPRESENT_PARAMETERS& parameters)
{
    return new cHeadlessDevice(this, focusWindow, behaviour, parameters);
}

// Gives null for a null pointer and for a device of another kind. The functions for tests below
// rely on this and then do nothing or return an empty value.
cHeadlessDevice* Headless(IDirect3DDevice9* device)
{
    return dynamic_cast<cHeadlessDevice*>(device);
}

} // namespace platform::detail

using platform::detail::cHeadlessDevice;
using platform::detail::gAdapterLock;
using platform::detail::gCreateCalls;
using platform::detail::gSettings;
using platform::detail::Headless;
using platform::detail::Settings;

// every backend choice gets the headless adapter until a drawing backend is built in
IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    // Both tests come before the choice of backend, so a test that sets createFails also stops the
    // drawing one. A failed creation is reported as null, as with the platform's own function.
    if (sdkVersion != D3D_SDK_VERSION || Settings().createFails) return nullptr;
    // the real backend draws with OpenGL on the windows of the SDL backend
    if (!platform::IsHeadless()) return platform::detail::NewGLDirect3D();
    return new platform::detail::cHeadlessDirect3D;
}

namespace platform
{

// Makes 64 modes: 2 formats, 16 sizes and 2 refresh rates. The nesting sets the order in which
// EnumAdapterModes reports them: for X8R8G8B8, index 0 is 640 by 480 at 60 Hz, index 1 the same
// size at 75 Hz, and index 2 is 800 by 600 at 60 Hz.
D3DAdapterSettings::D3DAdapterSettings()
{
    static const UINT common[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},
                                     {1280, 720},  {1280, 768},  {1280, 800},  {1280, 960},
                                     {1280, 1024}, {1360, 768},  {1366, 768},  {1440, 900},
                                     {1600, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080}};
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (const auto& size : common)
            for (UINT refresh : {60u, 75u})
                modes.push_back({size[0], size[1], refresh, format});
}

D3DAdapterSettings GetD3DAdapterSettings()
{
    return Settings();
}

// Existing devices are affected too, because the settings are read again on each call: a new
// texture size limit holds for the next CreateTexture, and new modes for the next Reset.
void SetD3DAdapterSettings(const D3DAdapterSettings& settings)
{
    std::lock_guard<std::mutex> hold(gAdapterLock);
    gSettings = settings;
}

// Restores the settings only; the log of device creations stays.
void ResetD3DAdapterSettings()
{
    SetD3DAdapterSettings(D3DAdapterSettings());
}

std::vector<D3DCreateDeviceCall> GetD3DCreateDeviceCalls()
{
    std::lock_guard<std::mutex> hold(gAdapterLock);
    return gCreateCalls;
}

void ClearD3DCreateDeviceCalls()
{
    std::lock_guard<std::mutex> hold(gAdapterLock);
    gCreateCalls.clear();
}

// An empty result means either that nothing is recorded or that the device is not a headless one.
std::vector<D3DCall> GetD3DRecord(IDirect3DDevice9* device)
{
    cHeadlessDevice* headless = Headless(device);
    return headless ? headless->GetRecord() : std::vector<D3DCall>();
}

void ClearD3DRecord(IDirect3DDevice9* device)
{
    if (cHeadlessDevice* headless = Headless(device)) headless->ClearRecord();
}

// The 0 for a device of another kind looks the same as a state whose value is 0, so a test should
// be sure of its device first.
DWORD GetD3DRenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state)
{
    cHeadlessDevice* headless = Headless(device);
    return headless ? headless->GetRenderStateValue(state) : 0;
}

DWORD GetD3DTextureStageState(IDirect3DDevice9* device, DWORD stage, D3DTEXTURESTAGESTATETYPE type)
{
    cHeadlessDevice* headless = Headless(device);
    return headless ? headless->GetStageState(stage, type) : 0;
}

DWORD GetD3DSamplerState(IDirect3DDevice9* device, DWORD sampler, D3DSAMPLERSTATETYPE type)
{
    cHeadlessDevice* headless = Headless(device);
    return headless ? headless->GetSamplerStateValue(sampler, type) : 0;
}

IDirect3DBaseTexture9* GetD3DTexture(IDirect3DDevice9* device, DWORD stage)
{
    cHeadlessDevice* headless = Headless(device);
    return headless ? headless->GetBoundTexture(stage) : nullptr;
}

DWORD GetD3DBehaviour(IDirect3DDevice9* device)
{
    cHeadlessDevice* headless = Headless(device);
    return headless ? headless->behaviour : 0;
}

D3DPRESENT_PARAMETERS GetD3DPresentParameters(IDirect3DDevice9* device)
{
    cHeadlessDevice* headless = Headless(device);
    return headless ? headless->parameters : D3DPRESENT_PARAMETERS{};
}

// Counts the presents that succeeded since the device was made; Reset does not set it back to 0.
UINT GetD3DPresentCount(IDirect3DDevice9* device)
{
    cHeadlessDevice* headless = Headless(device);
    return headless ? headless->presents : 0;
}

UINT GetD3DLiveResourceCount(IDirect3DDevice9* device, D3DPOOL pool)
{
    cHeadlessDevice* headless = Headless(device);
    return headless ? headless->CountLive(pool) : 0;
}

// A test plays through a loss by calling this, then MakeD3DDeviceResettable and then Reset, which
// is refused for as long as the device is lost.
void LoseD3DDevice(IDirect3DDevice9* device)
{
    if (cHeadlessDevice* headless = Headless(device)) headless->Lose();
}

void MakeD3DDeviceResettable(IDirect3DDevice9* device)
{
    if (cHeadlessDevice* headless = Headless(device)) headless->MakeResettable();
}

// The result is handed out by the next Reset that gets past the test for a lost device. D3D_OK
// stands for no failure waiting, so passing it asks for nothing.
void FailNextD3DReset(IDirect3DDevice9* device, HRESULT result)
{
    if (cHeadlessDevice* headless = Headless(device)) headless->FailNextReset(result);
}

// Release returns the count that is left, and after the AddRef just before it this is the count
// the object had at the start. The caller must hold a reference. For a level of a texture the
// answer is the texture's count.
ULONG GetD3DReferenceCount(IUnknown* object)
{
    if (!object) return 0;
    object->AddRef();
    return object->Release();
}

} // namespace platform
