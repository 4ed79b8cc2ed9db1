// The headless Direct3D 9 backend's classes, shared with the drawing backend (d3d_gl.cpp), which builds on
// their bookkeeping: textures in memory, the state and resource records, the checks and the reset rules.
// Only the platform's backends include this; the engine calls the interfaces of platform/d3d.h.
#pragma once

#include "platform/d3d.h"

#include <atomic>
#include <deque>
#include <map>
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
    cHeadlessDevice* device = nullptr; // not owned
};

class cHeadlessTexture;

class cHeadlessSurface : public IDirect3DSurface9
{
public:
    cHeadlessSurface(cHeadlessTexture* container, UINT width, UINT height, D3DFORMAT format, DWORD usage,
                     D3DPOOL pool)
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
        texels.assign(size_t(pitch) * height, 0);
    }

    ULONG AddRef() override;
    ULONG Release() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        *out = desc;
        return D3D_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    bool IsRenderTarget() const { return (desc.Usage & D3DUSAGE_RENDERTARGET) != 0; }

    cHeadlessTexture* container; // the texture whose level this is, or null for a standalone surface
    std::atomic<ULONG> references{1}; // standalone surfaces only
    D3DSURFACE_DESC desc = {};
    UINT pitch = 0;
    std::vector<BYTE> texels;
    std::atomic<bool> locked{false};
    std::atomic<unsigned> changes{0}; // counts the unlocks, so a drawing backend sees new texels
};

class cHeadlessTexture : public cCounted<IDirect3DTexture9>, public cHeadlessResource
{
public:
    cHeadlessTexture(cHeadlessDevice* owner, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                     D3DPOOL pool)
        : usage(usage), pool(pool)
    {
        device = owner;
        UINT w = width, h = height;
        for (UINT level = 0; level < levels; level++)
        {
            surfaces.push_back(std::make_unique<cHeadlessSurface>(this, w, h, format, usage, pool));
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    }
    ~cHeadlessTexture() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    // generated mip levels are not reachable by the application: one level shows
    DWORD GetLevelCount() override { return (usage & D3DUSAGE_AUTOGENMIPMAP) ? 1 : DWORD(surfaces.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override
    {
        if (level >= GetLevelCount())
            return D3DERR_INVALIDCALL;
        return surfaces[level]->GetDesc(desc);
    }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** out) override
    {
        if (!out || level >= GetLevelCount())
            return D3DERR_INVALIDCALL;
        AddRef();
        *out = surfaces[level].get();
        return D3D_OK;
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override
    {
        if (level >= GetLevelCount())
            return D3DERR_INVALIDCALL;
        return surfaces[level]->LockRect(locked, rect, flags);
    }
    HRESULT UnlockRect(UINT level) override
    {
        if (level >= GetLevelCount())
            return D3DERR_INVALIDCALL;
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
        bool expected = false;
        if (!locked.compare_exchange_strong(expected, true))
            return D3DERR_INVALIDCALL;
        *out = data.data() + offset;
        return D3D_OK;
    }
    HRESULT UnlockRange()
    {
        bool expected = true;
        if (!locked.compare_exchange_strong(expected, false))
            return D3DERR_INVALIDCALL;
        return D3D_OK;
    }
    D3DPOOL GetPool() const override { return pool; }

    DWORD usage;
    D3DPOOL pool;
    std::vector<BYTE> data;
    std::atomic<bool> locked{false};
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
    D3DFORMAT format;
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
    virtual cHeadlessDevice* MakeDevice(HWND focusWindow, DWORD behaviour, const D3DPRESENT_PARAMETERS& parameters);
};

enum class DeviceState
{
    Operational,
    Lost,     // nothing can be done until the device may be reset
    NotReset, // Reset may be called
};

class cHeadlessDevice : public cCounted<IDirect3DDevice9>
{
public:
    cHeadlessDevice(cHeadlessDirect3D* direct3D, HWND focusWindow, DWORD behaviour,
                    const D3DPRESENT_PARAMETERS& parameters);
    ~cHeadlessDevice() override;

    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow, const RGNDATA* dirty) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** out, HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                               HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** out,
                              HANDLE* shared) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* target) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** target) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override;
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
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT vertexCount, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;

    void Register(cHeadlessResource* resource)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        resources.insert(resource);
    }
    virtual void Unregister(cHeadlessResource* resource)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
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
        auto found = renderStates.find(state);
        return found == renderStates.end() ? 0 : found->second;
    }
    DWORD GetStageState(DWORD stage, DWORD type)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        if (stage >= kStages)
            return 0;
        auto found = stageStates[stage].find(type);
        return found == stageStates[stage].end() ? 0 : found->second;
    }
    DWORD GetSamplerStateValue(DWORD sampler, DWORD type)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        if (sampler >= kSamplers)
            return 0;
        auto found = samplerStates[sampler].find(type);
        return found == samplerStates[sampler].end() ? 0 : found->second;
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

    void SetDefaultStates();
    void CoverTarget(); // viewport and scissor rectangle over the whole render target
    RECT ClearArea(RECT area) const; // the part of a rectangle Clear reaches; empty when right <= left
    void ReleaseBindings();
    void MakeBackBuffer();
    void DropBackBuffer();
    ULONG HeldByDevice(cHeadlessResource* resource);
    void Append(platform::D3DCall call);
    void FillDrawRecord(platform::D3DCall& call);

    cHeadlessDirect3D* direct3D; // one reference held, as the platform's device holds its creator
    HWND focusWindow;
    std::recursive_mutex lock; // textures are made and filled on the job thread as well
    DeviceState state = DeviceState::Operational;
    HRESULT failNextReset = D3D_OK;
    bool inScene = false;
    std::set<cHeadlessResource*> resources;
    std::deque<platform::D3DCall> record;
    bool recording = true; // a drawing backend keeps the states and checks, but no copies of the calls
    size_t recordBytes = 0;

    std::map<DWORD, DWORD> renderStates;
    std::map<DWORD, DWORD> stageStates[kStages];
    std::map<DWORD, DWORD> samplerStates[kSamplers];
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
};

cHeadlessDevice* Headless(IDirect3DDevice9* device); // null for a device of no backend here

IDirect3D9* NewGLDirect3D(); // the drawing backend's adapter, in d3d_gl.cpp

} // namespace platform::detail
