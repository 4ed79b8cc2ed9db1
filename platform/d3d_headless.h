// The headless Direct3D 9 backend's classes, shared with the drawing backend (d3d_gl.cpp), which builds on
// their bookkeeping: textures in memory, the state and resource records, the checks and the reset rules.
// Only the platform's backends include this; the engine calls the interfaces of platform/d3d.h.
#pragma once

#include "platform/d3d.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace platform::detail
{

UINT BytesPerPixel(D3DFORMAT format); // 0 for formats that cannot hold texels here
bool IsDepthFormat(D3DFORMAT format);
UINT VerticesFor(D3DPRIMITIVETYPE type, UINT primitives);
D3DAdapterSettings Settings();

class cHeadlessDevice;

// what the device tracks of the resources it made: the pool, for the reset rule, and the way to forget it
class cHeadlessResource
{
public:
    virtual ~cHeadlessResource() = default;
    virtual D3DPOOL GetPool() const = 0;
    virtual ULONG GetReferences() const = 0;
    void Orphan() { device = nullptr; } // the device went first
    cHeadlessDevice* device = nullptr;  // not owned
};

class cHeadlessTexture;

class cHeadlessSurface : public IDirect3DSurface9
{
public:
    // a drawing backend keeps no texels for the images it draws itself (render targets, the back buffer)
    cHeadlessSurface(cHeadlessTexture* container, UINT width, UINT height, D3DFORMAT format, DWORD usage,
                     D3DPOOL pool, bool withTexels = true)
        : container(container)
    {
        desc.Format = format;
        desc.Type = D3DRTYPE_SURFACE;
        desc.Usage = usage;
        desc.Pool = pool;
        desc.MultiSampleType = D3DMULTISAMPLE_NONE;
        desc.MultiSampleQuality = 0;
        desc.Width = width;
        desc.Height = height;
        // rows are padded to 4 bytes, as drivers pad them; code that assumes pitch = width shows here
        pitch = (width * BytesPerPixel(format) + 3) & ~3u;
        if (withTexels) texels.assign(size_t(pitch) * height, 0);
    }

    ULONG AddRef() override;
    ULONG Release() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* out) override
    {
        if (!out) return D3DERR_INVALIDCALL;
        *out = desc;
        return D3D_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    bool IsRenderTarget() const { return (desc.Usage & D3DUSAGE_RENDERTARGET) != 0; }

    cHeadlessTexture* container;      // the texture whose level this is, or null for a standalone surface
    std::atomic<ULONG> references{1}; // standalone surfaces only
    D3DSURFACE_DESC desc = {};
    UINT pitch = 0;
    std::vector<BYTE> texels;
    // taken while a lock starts or ends, and by a drawing backend for as long as it reads the texels, so no
    // lock can begin during an upload and no upload reads a level being filled
    std::mutex guard;
    std::atomic<bool> locked{false};
    std::atomic<unsigned> changes{0}; // counts the unlocks, so a drawing backend sees new texels
};

class cHeadlessTexture : public cCounted<IDirect3DTexture9>, public cHeadlessResource
{
public:
    cHeadlessTexture(cHeadlessDevice* owner, UINT width, UINT height, UINT levels, DWORD usage,
                     D3DFORMAT format, D3DPOOL pool, bool withTexels)
        : usage(usage), pool(pool)
    {
        device = owner;
        // generated levels are made from level 0 by whoever draws: only level 0 is kept
        if (usage & D3DUSAGE_AUTOGENMIPMAP) levels = 1;
        UINT w = width, h = height;
        for (UINT level = 0; level < levels; level++)
        {
            surfaces.push_back(
                std::make_unique<cHeadlessSurface>(this, w, h, format, usage, pool, withTexels));
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    }
    ~cHeadlessTexture() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return DWORD(surfaces.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override
    {
        if (level >= GetLevelCount()) return D3DERR_INVALIDCALL;
        return surfaces[level]->GetDesc(desc);
    }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** out) override
    {
        if (!out || level >= GetLevelCount()) return D3DERR_INVALIDCALL;
        AddRef();
        *out = surfaces[level].get();
        return D3D_OK;
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override
    {
        if (level >= GetLevelCount()) return D3DERR_INVALIDCALL;
        return surfaces[level]->LockRect(locked, rect, flags);
    }
    HRESULT UnlockRect(UINT level) override
    {
        if (level >= GetLevelCount()) return D3DERR_INVALIDCALL;
        return surfaces[level]->UnlockRect();
    }
    D3DPOOL GetPool() const override { return pool; }
    ULONG GetReferences() const override { return references; }

    DWORD usage;
    D3DPOOL pool;
    std::vector<std::unique_ptr<cHeadlessSurface>> surfaces;
};

class cHeadlessBuffer : public cHeadlessResource
{
public:
    cHeadlessBuffer(cHeadlessDevice* owner, UINT length, DWORD usage, D3DPOOL pool) : usage(usage), pool(pool)
    {
        device = owner;
        data.assign(length, 0);
    }
    HRESULT LockRange(UINT offset, UINT size, void** out)
    {
        if (!out || offset > data.size() || (size != 0 && size > data.size() - offset))
            return D3DERR_INVALIDCALL;
        std::lock_guard<std::mutex> hold(guard);
        if (locked) return D3DERR_INVALIDCALL;
        locked = true;
        *out = data.data() + offset;
        return D3D_OK;
    }
    HRESULT UnlockRange()
    {
        std::lock_guard<std::mutex> hold(guard);
        if (!locked) return D3DERR_INVALIDCALL;
        locked = false;
        changes++;
        return D3D_OK;
    }
    D3DPOOL GetPool() const override { return pool; }

    DWORD usage;
    D3DPOOL pool;
    std::vector<BYTE> data;
    std::mutex guard; // as a surface's: around lock changes and a drawing backend's reads
    std::atomic<bool> locked{false};
    std::atomic<unsigned> changes{0}; // counts the unlocks
};

class cHeadlessVertexBuffer : public cCounted<IDirect3DVertexBuffer9>, public cHeadlessBuffer
{
public:
    cHeadlessVertexBuffer(cHeadlessDevice* owner, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
        : cHeadlessBuffer(owner, length, usage, pool), fvf(fvf)
    {
    }
    ~cHeadlessVertexBuffer() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** out, DWORD) override { return LockRange(offset, size, out); }
    HRESULT Unlock() override { return UnlockRange(); }
    ULONG GetReferences() const override { return references; }
    DWORD fvf;
};

class cHeadlessIndexBuffer : public cCounted<IDirect3DIndexBuffer9>, public cHeadlessBuffer
{
public:
    cHeadlessIndexBuffer(cHeadlessDevice* owner, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : cHeadlessBuffer(owner, length, usage, pool), format(format)
    {
    }
    ~cHeadlessIndexBuffer() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** out, DWORD) override { return LockRange(offset, size, out); }
    HRESULT Unlock() override { return UnlockRange(); }
    ULONG GetReferences() const override { return references; }
    // the smallest and largest index of the whole buffer, counted once after every change
    bool IndexRange(DWORD& smallest, DWORD& largest);
    D3DFORMAT format;

private:
    unsigned rangeChanges = ~0u;
    DWORD rangeSmallest = 0, rangeLargest = 0;
};

class cHeadlessDirect3D : public cCounted<IDirect3D9>
{
public:
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out) override;

    // checks the present parameters as creation and reset do, and completes them (size, format, count)
    static HRESULT CompleteParameters(D3DPRESENT_PARAMETERS& parameters, HWND focusWindow);

protected:
    // the device of this backend for checked parameters; null when it cannot be made
    virtual cHeadlessDevice* MakeDevice(HWND focusWindow, DWORD behaviour,
                                        const D3DPRESENT_PARAMETERS& parameters);
};

enum class DeviceState
{
    Operational,
    Lost,     // nothing can be done until the device may be reset
    NotReset, // Reset may be called
};

// one draw as the checks let it through: the vertices from index 0 of what the indices address
struct DrawArguments
{
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT primitiveCount = 0;
    UINT indexCount = 0; // VerticesFor the primitives: indices, or vertices of a draw without indices
    const BYTE* vertices = nullptr;
    UINT vertexEnd = 0; // the vertices addressed lie below this one
    UINT minIndex = 0;  // and from this one on
    UINT stride = 0;
    const void* indices = nullptr; // null: vertices in order
    D3DFORMAT indexFormat = D3DFMT_UNKNOWN;
    // the buffers of DrawIndexedPrimitive: the vertices start at vertexOffset bytes into the vertex buffer,
    // the indices at indexOffset bytes into the index buffer
    cHeadlessVertexBuffer* vertexBuffer = nullptr;
    cHeadlessIndexBuffer* indexBuffer = nullptr;
    int64_t vertexOffset = 0;
    size_t indexOffset = 0;
};

class cHeadlessDevice : public cCounted<IDirect3DDevice9>
{
public:
    cHeadlessDevice(cHeadlessDirect3D* direct3D, HWND focusWindow, DWORD behaviour,
                    const D3DPRESENT_PARAMETERS& parameters, bool keepsImages = true);
    ~cHeadlessDevice() override;

    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow, const RGNDATA* dirty) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** out) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** out, HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** out, HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** out, HANDLE* shared) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* target) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** target) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                            UINT stride) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT vertexCount,
                                   UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                   const void* vertices, UINT stride) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;

    void Register(cHeadlessResource* resource)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        resources.insert(resource);
    }
    void Unregister(cHeadlessResource* resource)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        Forget(resource);
        resources.erase(resource);
    }

    // test hooks
    std::vector<platform::D3DCall> GetRecord()
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return std::vector<platform::D3DCall>(record.begin(), record.end());
    }
    void ClearRecord()
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        record.clear();
        recordBytes = 0;
    }
    DWORD GetRenderStateValue(DWORD state)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return state < kRenderStates ? renderStates[state] : 0;
    }
    DWORD GetStageState(DWORD stage, DWORD type)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return stage < kStages && type < kStageStates ? stageStates[stage][type] : 0;
    }
    DWORD GetSamplerStateValue(DWORD sampler, DWORD type)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return sampler < kSamplers && type < kSamplerStates ? samplerStates[sampler][type] : 0;
    }
    IDirect3DBaseTexture9* GetBoundTexture(DWORD stage)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return stage < kSamplers ? textures[stage] : nullptr;
    }
    UINT CountLive(D3DPOOL pool)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return UINT(std::count_if(resources.begin(), resources.end(),
                                  [pool](cHeadlessResource* r) { return r->GetPool() == pool; }));
    }
    void Lose()
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        state = DeviceState::Lost;
    }
    void MakeResettable()
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        state = DeviceState::NotReset;
    }
    void FailNextReset(HRESULT result)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        failNextReset = result;
    }

    DWORD behaviour;
    D3DPRESENT_PARAMETERS parameters;
    UINT presents = 0;

protected:
    static const DWORD kStages = 8;
    static const DWORD kSamplers = 16;
    static const DWORD kRenderStates = 256; // above every render state's id
    static const DWORD kStageStates = 33;   // above every texture-stage state's id
    static const DWORD kSamplerStates = 14; // above every sampler state's id

    // What a drawing backend adds. Each runs under the device's lock, after the checks and the bookkeeping of
    // the call have succeeded; the headless device keeps images in memory and draws nothing.
    virtual void OnReset() {}
    virtual void OnPresent() {}
    virtual void OnBeginScene() {}
    virtual void OnTargetChanged() {} // viewport and scissor rectangle cover the new target already
    virtual void OnViewport() {}
    virtual void OnScissorRect() {}
    virtual void OnTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX&) {}
    virtual void OnMaterial() {}
    virtual void OnLight(DWORD /*index*/) {} // a light's record or its switch changed
    // states whose value changed
    virtual void OnRenderState(DWORD /*state*/) {}
    virtual void OnStageState(DWORD /*stage*/, DWORD /*type*/) {}
    virtual void OnSamplerState(DWORD /*sampler*/, DWORD /*type*/) {}
    virtual void OnDraw(const DrawArguments&) {}
    virtual void Forget(cHeadlessResource*) {} // a resource goes, on any thread
    // the images: cleared, read back into system memory and copied, in memory here
    virtual void ClearImage(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                            DWORD stencil);
    virtual HRESULT ReadImage(cHeadlessSurface* source, cHeadlessSurface* destination);
    virtual HRESULT CopyImage(cHeadlessSurface* source, const RECT& from, cHeadlessSurface* destination,
                              const RECT& to, D3DTEXTUREFILTERTYPE filter);

    void SetDefaultStates();
    void CoverTarget();              // viewport and scissor rectangle over the whole render target
    RECT ClearArea(RECT area) const; // the part of a rectangle Clear reaches; empty when right <= left
    void ReleaseBindings();
    void MakeBackBuffer();
    void DropBackBuffer();
    ULONG HeldByDevice(cHeadlessResource* resource);
    HRESULT Draw(DrawArguments& draw, bool userPointers);
    HRESULT SetUnitState(platform::D3DCallKind kind, DWORD* states, DWORD units, DWORD count, DWORD unit,
                         DWORD type, DWORD value);
    // adds a call to the record, built only while the device records
    template <typename Fill> void Record(platform::D3DCallKind kind, Fill fill)
    {
        if (!recording) return;
        platform::D3DCall call;
        call.kind = kind;
        fill(call);
        Append(std::move(call));
    }
    void Append(platform::D3DCall call);

    cHeadlessDirect3D* direct3D; // one reference held, as the platform's device holds its creator
    HWND focusWindow;
    bool keepsImages;          // render targets and the back buffer hold their texels in memory
    std::recursive_mutex lock; // textures are made and filled on the job thread as well
    DeviceState state = DeviceState::Operational;
    HRESULT failNextReset = D3D_OK;
    bool inScene = false;
    std::set<cHeadlessResource*> resources;
    std::deque<platform::D3DCall> record;
    bool recording = true; // a drawing backend keeps the states and checks, but no copies of the calls
    size_t recordBytes = 0;

    DWORD renderStates[kRenderStates] = {};
    DWORD stageStates[kStages][kStageStates] = {};
    DWORD samplerStates[kSamplers][kSamplerStates] = {};
    IDirect3DBaseTexture9* textures[kSamplers] = {}; // one reference held each
    cHeadlessSurface* backBuffer = nullptr;          // one reference held
    IDirect3DSurface9* renderTarget = nullptr;       // one reference held
    IDirect3DVertexBuffer9* stream = nullptr;        // one reference held
    UINT streamOffset = 0;
    UINT streamStride = 0;
    IDirect3DIndexBuffer9* indexBuffer = nullptr; // one reference held
    DWORD fvf = 0;
    // what Clear is clipped to: the viewport, and the scissor rectangle while the scissor test is on; a new
    // render target resets both to the whole target
    D3DVIEWPORT9 viewport = {};
    RECT scissor = {};
    // the transforms, material and lights as given
    D3DMATRIX world = {}, view = {}, projection = {}, textureMatrices[kStages] = {};
    D3DMATERIAL9 material = {};
    D3DLIGHT9 lights[8] = {};
    bool lightOn[8] = {};
};

cHeadlessDevice* Headless(IDirect3DDevice9* device); // null for a device of no backend here

IDirect3D9* NewGLDirect3D(); // the drawing backend's adapter, in d3d_gl.cpp

} // namespace platform::detail
