/*
 * Owns the Direct3D 9 device and draws the frame layer by layer. CreateD3D must succeed before
 * InitDevice can make a device, and Render does nothing while the device or its default target is
 * missing. For a visible layer the target is chosen and cleared, the layer is updated, and its
 * models are drawn either in tree order or grouped by material; both ways end in DrawModel.
 * States, colours, stages and textures go through caches of what the device last received, so a
 * cached state changed on the device directly must be changed in its cache too.
 */
#include "render/cRenderer.h"

#include "core/cConsole.h"
#include "core/cOstra.h"
#include "render/cBody.h"
#include "render/cLayer.h"
#include "render/cLight.h"
#include "render/cMaterial.h"
#include "render/cModel.h"
#include "render/cResourceManager.h"
#include "platform/time.h"
#include "render/cScreen.h"
#include "render/cTexture.h"

#include <cmath>
#include <cstring>

cRenderer* cRenderer::renderer = nullptr;
IDirect3DDevice9* cRenderer::device = nullptr;
RendererCaps cRenderer::caps = {};

namespace
{

// the first value of the "screensize" setting; 0 (not set) without an application
int ConfiguredScreenWidth()
{
    cOstra* application = GetApplication();
    return application ? application->GetScreenWidth() : 0;
}

// Splits a colour packed as 0xAARRGGBB. A full byte gives 12.75, and nothing here limits the
// result to 1.
D3DCOLORVALUE ChannelsOf(uint32_t colour)
{
    // the factor is 0.05 per byte step, not 1/255: a byte of 20 already gives 1.0
    D3DCOLORVALUE value;
    value.r = float((colour >> 16) & 0xFF) * 0.05f;
    value.g = float((colour >> 8) & 0xFF) * 0.05f;
    value.b = float(colour & 0xFF) * 0.05f;
    value.a = float((colour >> 24) & 0xFF) * 0.05f;
    return value;
}

// Copies the 16 floats as they lie. This works because both types keep the translation in elements
// 12 to 14, the fourth row in Direct3D's row-vector layout.
void ToDevice(const cMatrix4& matrix, D3DMATRIX& out)
{
    std::memcpy(out.m, matrix.m, sizeof out.m);
}

// truncation toward zero that stays defined for values no int can hold
LONG Truncate(float value)
{
    // NaN and both infinities give 0. DrawModel can produce them, as it divides by a virtual width
    // that is 0 without a screen.
    if (!std::isfinite(value)) return 0;
    // The limit is the largest float below 2 to the power 31. Floats of that size are 128 apart,
    // so the next one no longer fits a LONG.
    if (value >= 2147483520.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return LONG(value);
}

} // namespace

cRenderer::cRenderer()
    : created(false), shutDown(false), deviceReady(false), screen(nullptr), direct3D(nullptr), stateCache(),
      defaultStates(), colourCache(), defaultColours(), deviceMaterial(), stageCache(), textureCache(),
      defaultStage0(), defaultStageN(), resourceManager(nullptr), currentTarget(nullptr),
      defaultTarget(nullptr), scissorOn(false), wireframe(false), inFrame(false), billboardReady(false),
      statistics()
{
    name = "Renderer";
    type = "RENDERER";
    // ApplyMaterialColors multiplies by this and shifts right by 6, so 0x40 means unchanged and
    // 0x20 halves the ambient light.
    for (uint8_t& scale : ambientScale)
        scale = 0x20;
    device = nullptr;
    renderer = this;
}

cRenderer::~cRenderer()
{
    Shutdown();
    layers.Clear();
    // A renderer made later has already put itself here, and must not be cleared by the end of an
    // older one.
    if (renderer == this) renderer = nullptr;
}

cRenderer* cRenderer::GetRenderer()
{
    return renderer;
}

IDirect3DDevice9* cRenderer::GetDevice()
{
    return device;
}

const RendererCaps& cRenderer::GetCaps()
{
    return caps;
}

// Makes the Direct3D object and reads the limits that StageCount and ApplyTextureStage use later.
// The created mark is set only at the end, so after a failure Shutdown has nothing to release and
// the call may be repeated.
void cRenderer::CreateD3D()
{
    if (created) return;
    Log("Creating DirectX 9 renderer...", 0);
    direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!direct3D)
    {
        // no capability can be read and no device made; the display stays without a device
        MessageBoxA(nullptr, "DirectX 9 cannot be initialized.", "Fatal Error!", MB_OK);
        return;
    }
    // Two parallel tables: a format and its bytes per texel share one index, so A8 at index 1 goes
    // with 1 byte. Change them together.
    caps.textureFormats[0] = D3DFMT_UNKNOWN;
    caps.textureFormats[1] = D3DFMT_A8;
    caps.textureFormats[2] = D3DFMT_X8R8G8B8;
    caps.textureFormats[3] = D3DFMT_A8R8G8B8;
    caps.bytesPerTexel[0] = 0;
    caps.bytesPerTexel[1] = 1;
    caps.bytesPerTexel[2] = 4;
    caps.bytesPerTexel[3] = 4;
    D3DCAPS9 deviceCaps = {};
    direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &deviceCaps);
    // The smaller side is kept, so that a square texture of this size fits both limits.
    caps.maxTextureSize = deviceCaps.MaxTextureWidth < deviceCaps.MaxTextureHeight
                              ? deviceCaps.MaxTextureWidth
                              : deviceCaps.MaxTextureHeight;
    caps.maxSimultaneousTextures = deviceCaps.MaxSimultaneousTextures;
    caps.maxTextureBlendStages = deviceCaps.MaxTextureBlendStages;
    caps.sphereMapTexGen = (deviceCaps.VertexProcessingCaps & D3DVTXPCAPS_TEXGEN_SPHEREMAP) != 0;
    Log("MaxTextureSize: " + cString::FromInt(int(caps.maxTextureSize), 1), 0);
    Log("MaxTextureBlendStages: " + cString::FromInt(int(caps.maxTextureBlendStages), 1), 0);
    // The box does not stop the set-up: the capabilities stay as read and created is still set.
    if (caps.maxTextureSize < 512)
        MessageBoxA(nullptr, "GPU cannot support large textures!", "Fatal Error!", MB_OK);
    Log("Initialized.", 0);
    ::Log(" ", 0);
    created = true;
}

void cRenderer::InitDevice(const cString& title, int width, int height, bool windowed)
{
    // A second call replaces the device, for instance for another size. The old screen, targets
    // and resources must go first, or their pointers would be overwritten below and lost.
    if (deviceReady) ReleaseDevice();

    if (!direct3D) return; // Direct3D could not be made, and its box has been shown

    screen = new cScreen;
    screen->SetDirect3D(direct3D);
    if (!screen->Create(title, width, height, 32, windowed, &device))
    {
        // the screen has shown its box; without a device the set-up stops and keeps no screen
        delete screen;
        screen = nullptr;
        device = nullptr;
        return;
    }
    // ReleaseDevice undoes this with RemoveChild before it deletes the screen; the resource
    // manager is handled the same way.
    screen->Attach(this);

    defaultStates.lighting = 0;
    defaultStates.zEnable = 1;
    defaultStates.zWriteEnable = 1;
    defaultStates.alphaBlendEnable = 0;
    defaultStates.srcBlend = D3DBLEND_SRCALPHA;
    defaultStates.destBlend = D3DBLEND_INVSRCALPHA;
    // With GREATEREQUAL and a reference of 1, the alpha test drops only pixels whose alpha is 0.
    defaultStates.alphaFunc = D3DCMP_GREATEREQUAL;
    defaultStates.alphaRef = 1;
    defaultStates.alphaTestEnable = 1;
    defaultStates.magFilter = D3DTEXF_LINEAR;
    defaultStates.minFilter = D3DTEXF_LINEAR;
    defaultStates.mipFilter = D3DTEXF_LINEAR;
    defaultStates.textureFactor = 0xFFFFFFFFu;
    defaultStates.addressU = D3DTADDRESS_CLAMP;
    defaultStates.addressV = D3DTADDRESS_CLAMP;
    // The order is diffuse, ambient, emissive, specular, power. At the starting ambient scale the
    // ambient 0x20 reaches the device as 0x10.
    defaultColours = MaterialColours{0xFFFFFFFFu, 0xFF202020u, 0, 0, 1.0f};
    defaultStage0.colorOp = D3DTOP_MODULATE;
    defaultStage0.colorArg1 = D3DTA_DIFFUSE;
    defaultStage0.colorArg2 = D3DTA_TEXTURE;
    defaultStage0.alphaOp = D3DTOP_MODULATE;
    defaultStage0.alphaArg1 = D3DTA_DIFFUSE;
    defaultStage0.alphaArg2 = D3DTA_TEXTURE;
    defaultStage0.texCoordIndex = 0;
    defaultStage0.textureTransformFlags = D3DTTFF_DISABLE;
    defaultStage0.textureMatrix.SetIdentity();
    // Stages above 0 differ only in their operations. Direct3D stops blending textures at the
    // first stage whose colour operation is disabled.
    defaultStageN = defaultStage0;
    defaultStageN.colorOp = D3DTOP_DISABLE;
    defaultStageN.alphaOp = D3DTOP_DISABLE;

    // Needs the defaults filled in above. Until this forced send the caches hold zeros, which say
    // nothing about the new device's real state.
    RestoreDefaultStates();

    resourceManager = new cResourceManager;
    resourceManager->CreateBuiltins();
    resourceManager->Attach(this);

    // GetRenderTarget adds a reference, which ReleaseTargets gives back. currentTarget shares that
    // one reference while it equals defaultTarget, and holds its own only when it is a texture's
    // surface.
    device->GetRenderTarget(0, &defaultTarget);
    currentTarget = defaultTarget;
    Log("Device initialized.", 0);
    ::Log(" ", 0);
    deviceReady = true;
}

// Takes down what InitDevice made, in reverse: resources and targets belong to the device, so they
// go before the screen is destroyed.
void cRenderer::ReleaseDevice()
{
    if (!deviceReady) return;
    if (resourceManager)
    {
        RemoveChild(resourceManager);
        if (resourceManager->IsInitialised()) resourceManager->Shutdown();
        delete resourceManager;
        resourceManager = nullptr;
    }
    ReleaseTargets();
    if (screen)
    {
        RemoveChild(screen);
        screen->Destroy();
        // The static pointer is cleared at once, so that the methods that test it do nothing from
        // here on.
        device = nullptr;
        screen->Release();
        delete screen;
        screen = nullptr;
    }
    deviceReady = false;
}

// May be called more than once, as the destructor calls it again: created is false after the first
// time. The Direct3D object goes last because the screen was given a pointer to it.
void cRenderer::Shutdown()
{
    if (!created) return;
    if (deviceReady) ReleaseDevice();
    direct3D->Release();
    direct3D = nullptr;
    created = false;
    shutDown = true;
}

void cRenderer::AddLayer(cLayer* layer)
{
    if (!layer) return;
    layers.Add(layer);
    SortLayers();
}

// Render walks this list from the front, so the sort decides which layer is drawn over which.
void cRenderer::SortLayers()
{
    layers.SortAscending();
}

// Render does not call this. The counters keep adding up over frames until someone resets them, so
// the caller chooses the span they cover.
void cRenderer::ResetStatistics()
{
    statistics = RenderStatistics();
}

// The shared reference must be released once only, hence the comparison. A null defaultTarget
// afterwards is also the mark by which HandleDeviceLost knows that the device's resources were
// given up.
void cRenderer::ReleaseTargets()
{
    if (currentTarget && currentTarget != defaultTarget) currentTarget->Release();
    currentTarget = nullptr;
    if (defaultTarget) defaultTarget->Release();
    defaultTarget = nullptr;
}

// Works in steps over several frames. The first frame that finds the device lost gives up targets
// and resources; later ones return at once while it stays lost. When it can be reset, a frame with
// no targets left tries the reset. True does not mean that drawing is possible: Render tests
// defaultTarget as well.
bool cRenderer::HandleDeviceLost()
{
    if (!deviceReady || !device) return false;
    HRESULT result = device->TestCooperativeLevel();
    if (result == D3DERR_DEVICELOST)
    {
        // once everything is given up there is nothing to do but wait for the device to come back
        if (!defaultTarget) return true;
        ReleaseTargets();
        // Direct3D refuses a reset while resources in its default pool are still held, so they
        // must be let go before the device comes back.
        if (resourceManager) resourceManager->OnLostDevice();
        Log("Device lost.", 0);
        Sleep(500);
        return false;
    }
    if (result != D3DERR_DEVICENOTRESET) return true;

    if (defaultTarget)
    {
        // the references go first; the reset waits for the next frame
        ReleaseTargets();
        if (resourceManager) resourceManager->OnLostDevice();
        Log("Device lost (and tries to reset).", 0);
        Sleep(500);
        return false;
    }
    Sleep(500);
    Log("Device tries to reset...", 0);
    D3DPRESENT_PARAMETERS parameters = screen ? screen->GetPresentParameters() : D3DPRESENT_PARAMETERS();
    result = device->Reset(&parameters);
    switch (result)
    {
    case D3DERR_DEVICELOST:
        Log("... device lost.", 0);
        return false;
    case D3DERR_DEVICENOTRESET:
        Log("... not reset.", 0);
        return false;
    case D3DERR_OUTOFVIDEOMEMORY:
        Log("... out of video memory.", 0);
        return false;
    case D3DERR_DRIVERINTERNALERROR:
        Log("... driver error.", 0);
        return false;
    default:
        break;
    }
    Log(cString::FromInt(int(result), 1), 0);
    // Any other failure leaves defaultTarget null, so the next frame comes back to the reset.
    if (FAILED(result)) return false;
    Sleep(500);
    // The reset made new surfaces, so the reference is fetched again. With defaultTarget set, the
    // next frame can draw.
    device->GetRenderTarget(0, &defaultTarget);
    currentTarget = defaultTarget;
    if (resourceManager) resourceManager->OnResetDevice();
    Log("Device reset.", 0);
    // The reset also returned the device's states to their own defaults, which the caches do not
    // know. The forced send brings both into step again.
    RestoreDefaultStates();
    // the reset put the device's scissor test back to off; the mark must agree or clipping never returns
    scissorOn = false;
    return false;
}

void cRenderer::Render(float dt)
{
    if (!HandleDeviceLost() || !defaultTarget) return;
    // The last frame may have ended on a layer that drew into a texture; that surface's reference
    // is given back here.
    if (currentTarget && currentTarget != defaultTarget) currentTarget->Release();
    currentTarget = defaultTarget;
    inFrame = true;
    device->SetRenderTarget(0, defaultTarget);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    if (resourceManager)
    {
        // the job thread may be loading a world into the same lists
        cResourceManager::cListLock hold(resourceManager);
        const cNamedList& materials = resourceManager->GetMaterials();
        for (int i = 0; i < materials.GetCount(); i++)
            static_cast<cMaterial*>(materials[i])->Update(dt);
    }
    for (int i = 0; i < layers.GetCount(); i++)
        RenderLayer(layers[i], dt);
    // RenderLayer ends and begins scenes as it changes targets but leaves one open, which is
    // closed here.
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    inFrame = false;
}

// Expects an open scene and leaves one open. A layer draws into its target texture, or into the
// back buffer when it has none or only wants a copy of the finished picture.
void cRenderer::RenderLayer(cLayer* layer, float dt)
{
    IDirect3DTexture9* texture = layer->target ? layer->target->GetD3DTexture() : nullptr;
    IDirect3DSurface9* surface = nullptr;
    // GetSurfaceLevel adds a reference. Each path below either releases it or hands it over to
    // currentTarget.
    if (texture && !layer->copyBack) texture->GetSurfaceLevel(0, &surface);
    // The billboard matrix comes from the layer's view, so the one kept from the layer before must
    // not be used.
    billboardReady = false;
    if (!layer->visible)
    {
        if (surface) surface->Release();
    }
    else
    {
        // a clipped widget of an earlier layer may have left the scissor test on: the layer's clears would
        // reach only that widget's rectangle
        if (scissorOn)
        {
            device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
            scissorOn = false;
        }
        // Three cases follow: a different texture is entered and cleared; the same target goes on;
        // or drawing returns from a texture to the back buffer. Comparing pointers is enough,
        // because currentTarget still holds its surface.
        if (surface && surface != currentTarget)
        {
            device->EndScene();
            if (currentTarget && currentTarget != defaultTarget) currentTarget->Release();
            // The reference from GetSurfaceLevel passes to currentTarget, so there is no further
            // AddRef or Release here.
            currentTarget = surface;
            device->SetRenderTarget(0, surface);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            device->BeginScene();
        }
        else if (surface || currentTarget == defaultTarget)
        {
            // the target stays: the reference just taken is one too many
            if (surface) surface->Release();
            // Fresh depth lets this layer draw over the earlier ones whatever their distance.
            // Their colours stay unless the layer has a clear colour other than 0.
            device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            if (layer->clearColour != 0)
                device->Clear(0, nullptr, D3DCLEAR_TARGET, layer->clearColour, 1.0f, 0);
        }
        else
        {
            // back from a texture: whatever earlier layers drew into the back buffer is cleared away
            device->EndScene();
            if (currentTarget) currentTarget->Release();
            currentTarget = defaultTarget;
            device->SetRenderTarget(0, defaultTarget);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, layer->clearColour, 1.0f, 0);
            device->BeginScene();
        }
        // The last material of the layer before may have left other states set. Unforced calls are
        // enough, since the caches know what was sent.
        ApplyRenderStates(defaultStates, false);
        ApplyMaterialColors(defaultColours.diffuse, defaultColours.ambient, defaultColours.emissive,
                            defaultColours.specular, defaultColours.power, false);
        SendFog(layer);
        // sent before the update, so a projection the update recomputes reaches the device next frame
        D3DMATRIX matrix;
        ToDevice(layer->projection, matrix);
        device->SetTransform(D3DTS_PROJECTION, &matrix);
        ToDevice(layer->view, matrix);
        device->SetTransform(D3DTS_VIEW, &matrix);
        layer->Update(dt);
        // The lights follow the update, so unlike the projection, changes made by the update count
        // in this same frame.
        SendLights(layer);
        if (layer->gui)
        {
            // These bodies are painted parents before children and not grouped by material.
            // Without culling a quad is drawn whichever way it winds.
            device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            for (int i = 0; i < layer->rootBodies.GetCount(); i++)
                DrawTree(layer->rootBodies[i]);
        }
        else
            DrawBatched(layer);
    }

    // a copy-back target takes the finished back buffer, also while the layer is hidden
    if (texture && layer->copyBack)
    {
        // The copy is made between two scenes. It reads the back buffer itself, whatever
        // currentTarget is, and both surfaces fetched here carry a reference that must be
        // released.
        device->EndScene();
        IDirect3DSurface9* destination = nullptr;
        IDirect3DSurface9* source = nullptr;
        texture->GetSurfaceLevel(0, &destination);
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &source);
        if (source && destination) device->StretchRect(source, nullptr, destination, nullptr, D3DTEXF_LINEAR);
        if (source) source->Release();
        if (destination) destination->Release();
        device->BeginScene();
    }
}

// Draws the marked slots grouped by material, to save state changes. Pass 0 takes the materials
// without alpha blending and pass 1 the blended ones, so that these mix with a finished opaque
// picture. Within a pass the order is that of the material list and its entries; nothing is sorted
// by distance.
void cRenderer::DrawBatched(const cLayer* layer)
{
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    if (!resourceManager) return;
    // the walk over the materials and their users holds the lists still against the job thread
    cResourceManager::cListLock hold(resourceManager);
    const cNamedList& materials = resourceManager->GetMaterials();
    for (uint32_t pass = 0; pass < 2; pass++)
    {
        for (int m = 0; m < materials.GetCount(); m++)
        {
            cMaterial* material = static_cast<cMaterial*>(materials[m]);
            cArray<MaterialAllocation>& entries = material->GetAllocations();
            // a blend value of neither 0 nor 1 is drawn in no pass
            if (material->IsUnbatched() || material->GetRenderStates().alphaBlendEnable != pass ||
                entries.GetCount() == 0)
                continue;
            bool open = false;
            // The slot number is tested against the count first, because access to a slot past the
            // end would grow the model's slot array instead of failing.
            auto pending = [&](const MaterialAllocation& entry)
            {
                return entry.model && entry.slot >= 0 && entry.slot < entry.model->GetSlotCount() &&
                       entry.model->IsDrawPending(entry.slot);
            };
            // Runs at the first marked entry, so a material with nothing to draw sends no states
            // and is not counted. The back and front faces of a two-sided material count as one
            // batch.
            auto openBatch = [&]()
            {
                if (open) return;
                open = true;
                statistics.materialBatches++;
                MaterialColours colours = material->GetColours();
                ApplyRenderStates(material->GetRenderStates(), false);
                ApplyMaterialColors(colours.diffuse, colours.ambient, colours.emissive, colours.specular,
                                    colours.power, false);
            };
            if (material->IsTwoSided())
            {
                // back faces first; the marks stay for the front faces
                device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
                for (int e = 0; e < entries.GetCount(); e++)
                {
                    MaterialAllocation entry = entries[e];
                    if (!pending(entry)) continue;
                    openBatch();
                    DrawModel(entry.model, entry.slot);
                    // DrawModel has just cleared the mark. Without setting it again the loop below
                    // would skip the front faces.
                    entry.model->GetSlot(entry.slot).drawPending = true;
                }
                device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
            }
            for (int e = 0; e < entries.GetCount(); e++)
            {
                MaterialAllocation entry = entries[e];
                if (!pending(entry)) continue;
                openBatch();
                if (entry.model->IsBillboard()) TurnToCamera(entry.model, layer);
                DrawModel(entry.model, entry.slot);
            }
        }
    }
}

// Gives the model the camera's axes but keeps its own position. Rotation or scale that its world
// matrix held before is replaced, not combined.
void cRenderer::TurnToCamera(cModel* model, const cLayer* layer)
{
    // The inverse is computed once per layer, at the first billboard; RenderLayer clears the mark.
    if (!billboardReady)
    {
        billboardMatrix = cMatrix4::Inverse(layer->view);
        billboardReady = true;
    }
    cMatrix4 world = billboardMatrix;
    float roll = model->GetRoll();
    if (roll != 0.0f)
    {
        // Only four elements are set, so this counts on a new cMatrix4 being the identity. For a
        // quarter turn c is 0 and s is 1, which sends the x axis to the y axis.
        cMatrix4 rz;
        float c = std::cos(roll), s = std::sin(roll);
        rz.m[0] = c;
        rz.m[1] = s;
        rz.m[4] = -s;
        rz.m[5] = c;
        world = cMatrix4::MultiplyAffine(rz, billboardMatrix);
    }
    const cMatrix4& old = model->GetWorldMatrix();
    world.m[12] = old.m[12];
    world.m[13] = old.m[13];
    world.m[14] = old.m[14];
    model->SetWorldMatrix(world);
}

// A hidden body hides its whole subtree, as the walk stops there. The null test also ends the call
// for children that cBody::Of does not accept.
void cRenderer::DrawTree(cBody* body)
{
    if (!body || !body->IsShown()) return;
    DrawBody(body);
    // a plain module under a body (none should be there) is passed over, as the body passes do
    for (int i = 0; i < body->GetChildCount(); i++)
        DrawTree(cBody::Of(body->GetChild(i)));
}

void cRenderer::DrawBody(cBody* body)
{
    if (!body || !body->IsShown()) return;
    statistics.bodies++;
    for (int i = 0; i < body->GetModelCount(); i++)
    {
        // The slot -1 stands for all slots, but DrawModel still draws only those that are marked.
        DrawModel(body->GetModel(i), -1);
        statistics.models++;
    }
}

// Draws one slot, or all for -1, and clears the mark of each slot it handles even if nothing could
// be drawn. A slot must be marked again before it is drawn again.
void cRenderer::DrawModel(cModel* model, int slot)
{
    if (!device || !model) return;
    model->WritePendingGeometry(); // the draw reads the slots' indices and the vertices directly
    int stride = cModel::GetStride(model->GetVertexFormat());
    int slotCount = model->GetSlotCount();
    if (stride == 0)
    {
        // no such vertices can be drawn; the marks go all the same
        for (int i = 0; i < slotCount; i++)
            if (slot == -1 || slot == i) model->GetSlot(i).drawPending = false;
        return;
    }

    // The fill mode is sent for each model because the owner may be exempt. With wireframe off
    // nothing is sent, as SetWireframe has already gone back to solid.
    if (wireframe)
    {
        const cBody* owner = model->GetOwner();
        device->SetRenderState(D3DRS_FILLMODE,
                               owner && owner->IsWireframeExempt() ? D3DFILL_SOLID : D3DFILL_WIREFRAME);
    }
    const cMatrix4& world = model->GetWorldMatrix();
    // A clip height of 0 means that the model is not clipped. The scissor switch is sent only when
    // it changes, and scissorOn must follow the device.
    if (model->GetClipHeight() != 0.0f)
    {
        if (!scissorOn)
        {
            device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
            scissorOn = true;
        }
        D3DPRESENT_PARAMETERS parameters = screen ? screen->GetPresentParameters() : D3DPRESENT_PARAMETERS();
        float virtualWidth = float(GetVirtualWidth());
        float width = float(parameters.BackBufferWidth);
        float height = float(parameters.BackBufferHeight);
        RECT rect;
        // Turns virtual units into pixels. On a 1920 by 1080 back buffer the virtual width is
        // 2133: a model at y 600 gets top 540, and a clip height of 300 gives bottom 270 + 540 =
        // 810.
        rect.left = Truncate(world.m[12] / virtualWidth * width);
        rect.top = Truncate(world.m[13] / 1200.0f * height);
        // Adding the already truncated left edge keeps the rectangle's width in pixels the same
        // wherever the model stands.
        rect.right = Truncate(model->GetClipWidth() / virtualWidth * width + float(rect.left));
        rect.bottom = Truncate(model->GetClipHeight() / 1200.0f * height + float(rect.top));
        device->SetScissorRect(&rect);
    }
    else if (scissorOn)
    {
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        scissorOn = false;
    }
    D3DMATRIX matrix;
    ToDevice(world, matrix);
    device->SetTransform(D3DTS_WORLD, &matrix);

    int indexSize = cModel::GetIndexSize(model->GetIndexFormat());
    for (int i = 0; i < slotCount; i++)
    {
        cModelSlot& entry = model->GetSlot(i);
        if (!entry.drawPending || (slot != -1 && slot != i)) continue;
        // For example, 12 used bytes of 16-bit indices are 6 indices, which make 2 triangles or 3
        // lines.
        int indexCount = indexSize > 0 ? entry.usedIndexBytes / indexSize : 0;
        int vertexCount = model->GetVertexCount();
        cMaterial* material = entry.material;
        if (indexCount > 0 && material)
        {
            MaterialColours colours = material->GetColours();
            ApplyRenderStates(material->GetRenderStates(), false);
            ApplyMaterialColors(colours.diffuse, colours.ambient, colours.emissive, colours.specular,
                                colours.power, false);
            // The slot's own textures come before the material's, so models can share a material
            // and still look different.
            ApplyMaterialStages(material, entry.stageTextures);
            statistics.drawCalls++;
            statistics.vertices += uint32_t(vertexCount);
            statistics.indices += uint32_t(indexCount);
            statistics.triangles += uint32_t(indexCount / 3);
            device->SetFVF(cModel::GetFVF(model->GetVertexFormat()));
            D3DPRIMITIVETYPE type = model->IsLineList() ? D3DPT_LINELIST : D3DPT_TRIANGLELIST;
            UINT primitives = UINT(model->IsLineList() ? indexCount / 2 : indexCount / 3);
            if (model->IsHardwareMode())
            {
                statistics.hardwareDrawCalls++;
                statistics.hardwareVertices += uint32_t(vertexCount);
                statistics.hardwareIndices += uint32_t(indexCount);
                statistics.hardwareTriangles += uint32_t(indexCount / 3);
                if (model->GetVertexBuffer() && entry.indexBuffer)
                {
                    device->SetStreamSource(0, model->GetVertexBuffer(), 0, UINT(stride));
                    device->SetIndices(entry.indexBuffer);
                    device->DrawIndexedPrimitive(type, 0, 0, UINT(vertexCount), 0, primitives);
                }
            }
            else
            {
                // Reads straight from system memory. Direct3D unsets stream 0 and the index buffer
                // after this call, so the hardware path must set both again for every draw.
                device->DrawIndexedPrimitiveUP(type, 0, UINT(vertexCount), primitives, entry.indexData,
                                               D3DFORMAT(cModel::GetD3DIndexFormat(model->GetIndexFormat())),
                                               model->GetVertexData(), UINT(stride));
            }
        }
        entry.drawPending = false;
    }
}

void cRenderer::SendFog(const cLayer* layer)
{
    // Render states are passed as DWORDs, and Direct3D expects the bit pattern of a float here,
    // not its converted value: 1.0 goes as 0x3F800000.
    auto bits = [](float value)
    {
        DWORD word;
        std::memcpy(&word, &value, sizeof word);
        return word;
    };
    // Mode 1 fades evenly between start and end, mode 2 exponentially by density. Any other value
    // turns fog off, so an earlier layer's fog does not stay on.
    if (layer->fogMode == 1)
    {
        device->SetRenderState(D3DRS_FOGENABLE, TRUE);
        device->SetRenderState(D3DRS_FOGSTART, bits(layer->fogStart));
        device->SetRenderState(D3DRS_FOGEND, bits(layer->fogEnd));
        device->SetRenderState(D3DRS_FOGCOLOR, layer->fogColour);
        device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    }
    else if (layer->fogMode == 2)
    {
        device->SetRenderState(D3DRS_FOGENABLE, TRUE);
        device->SetRenderState(D3DRS_FOGDENSITY, bits(layer->fogDensity));
        device->SetRenderState(D3DRS_FOGCOLOR, layer->fogColour);
        device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
    }
    else
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

void cRenderer::SendLights(const cLayer* layer)
{
    // a layer without a list leaves the lights as the layer before it left them
    const cArray<cLight*>* list = layer->lights;
    if (!list) return;
    // All eight places are gone through even if the list is shorter, so that lights of the layer
    // before are switched off. Entries after the eighth are ignored.
    for (int i = 0; i < 8; i++)
    {
        const cLight* light = i < list->GetCount() ? (*list)[i] : nullptr;
        if (!light || (light->type != 1 && light->type != 2))
        {
            device->LightEnable(DWORD(i), FALSE);
            continue;
        }
        D3DLIGHT9 record = {};
        // A full byte at intensity 1 gives 0.5, so it takes intensity 2 to reach 1.0.
        float scale = light->intensity * 0.5f / 255.0f;
        record.Diffuse.r = float((light->colour >> 16) & 0xFF) * scale;
        record.Diffuse.g = float((light->colour >> 8) & 0xFF) * scale;
        record.Diffuse.b = float(light->colour & 0xFF) * scale;
        record.Diffuse.a = float((light->colour >> 24) & 0xFF) * scale;
        record.Specular = record.Diffuse;
        if (light->type == 2)
        {
            record.Type = D3DLIGHT_POINT;
            record.Position = D3DVECTOR{light->position.x, light->position.y, light->position.z};
            record.Range = 300.0f;
            record.Attenuation0 = 1.0f;
            record.Attenuation1 = 0.0f;
            // Direct3D divides the light by 1 + this value times the squared distance. Radius 10
            // gives 0.01, so at distance 10 the light is halved. A radius of 0 or less gives a
            // light that fades almost at once, and no division by zero.
            record.Attenuation2 = light->radius > 0.0f ? 0.1f / light->radius : 50000.0f;
        }
        else
        {
            record.Type = D3DLIGHT_DIRECTIONAL;
            record.Direction = D3DVECTOR{light->direction.x, light->direction.y, light->direction.z};
            record.Range = 1000.0f;
        }
        device->SetLight(DWORD(i), &record);
        device->LightEnable(DWORD(i), TRUE);
    }
}

int cRenderer::GetScreenWidth() const
{
    return screen ? screen->GetWidth() : 0;
}

int cRenderer::GetScreenHeight() const
{
    return screen ? screen->GetHeight() : 0;
}

// Virtual space is always 1200 units high and its width follows the screen's shape: 1280 by 1024
// gives 1500. Without a screen or with no height it is 0, which callers that divide by it must
// expect.
int cRenderer::GetVirtualWidth() const
{
    if (!screen || screen->GetHeight() == 0) return 0;
    return int(double(screen->GetWidth()) * 1200.0 / double(screen->GetHeight()));
}

void cRenderer::SetScreenSize(int width, int height)
{
    if (screen) screen->ResizeWindow(width, height);
}

// Looks at the adapter's display mode, not at the window, so it needs only CreateD3D. 16:10 gives
// 1.6 and counts as wide; 4:3 gives 1.33 and does not.
bool cRenderer::IsWidescreen() const
{
    D3DDISPLAYMODE mode = {};
    if (!direct3D || FAILED(direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)) || mode.Height == 0)
        return false;
    return float(mode.Width) / float(mode.Height) >= 1.5f;
}

void cRenderer::SetWireframe(bool on)
{
    wireframe = on;
    if (device) device->SetRenderState(D3DRS_FILLMODE, on ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
}

// The lowest byte comes first, in the same order as in a packed colour: blue, green, red, alpha.
// GetAmbientScale puts them together again the same way.
void cRenderer::SetAmbientScale(uint32_t scale)
{
    for (int i = 0; i < 4; i++)
        ambientScale[i] = uint8_t(scale >> (8 * i));
}

uint32_t cRenderer::GetAmbientScale() const
{
    uint32_t scale = 0;
    for (int i = 0; i < 4; i++)
        scale |= uint32_t(ambientScale[i]) << (8 * i);
    return scale;
}

// Never more than 8, which is also the length of a slot's texture array that ApplyMaterialStages
// reads.
int cRenderer::StageCount() const
{
    return caps.maxSimultaneousTextures < 8 ? int(caps.maxSimultaneousTextures) : 8;
}

// Sends only what differs from the cache. Force is for when the device's real state is unknown, as
// after its creation or a reset.
void cRenderer::ApplyRenderStates(const RenderStateBlock& block, bool force)
{
    if (!device) return;
    const RenderStateBlock& old = stateCache;
    auto state = [&](D3DRENDERSTATETYPE id, uint32_t value, uint32_t cached)
    {
        if (force || value != cached) device->SetRenderState(id, value);
    };
    auto sampler = [&](DWORD index, D3DSAMPLERSTATETYPE id, uint32_t value, uint32_t cached)
    {
        if (force || value != cached) device->SetSamplerState(index, id, value);
    };
    state(D3DRS_ALPHABLENDENABLE, block.alphaBlendEnable, old.alphaBlendEnable);
    state(D3DRS_SRCBLEND, block.srcBlend, old.srcBlend);
    state(D3DRS_DESTBLEND, block.destBlend, old.destBlend);
    state(D3DRS_ALPHAFUNC, block.alphaFunc, old.alphaFunc);
    state(D3DRS_ALPHAREF, block.alphaRef, old.alphaRef);
    state(D3DRS_ALPHATESTENABLE, block.alphaTestEnable, old.alphaTestEnable);
    state(D3DRS_LIGHTING, block.lighting, old.lighting);
    state(D3DRS_ZENABLE, block.zEnable, old.zEnable);
    state(D3DRS_ZWRITEENABLE, block.zWriteEnable, old.zWriteEnable);
    // Samplers 0 and 1 share one cached filter value, so they must always be sent together. The
    // address modes go to sampler 0 alone.
    sampler(0, D3DSAMP_MAGFILTER, block.magFilter, old.magFilter);
    sampler(1, D3DSAMP_MAGFILTER, block.magFilter, old.magFilter);
    sampler(0, D3DSAMP_MINFILTER, block.minFilter, old.minFilter);
    sampler(1, D3DSAMP_MINFILTER, block.minFilter, old.minFilter);
    sampler(0, D3DSAMP_MIPFILTER, block.mipFilter, old.mipFilter);
    sampler(1, D3DSAMP_MIPFILTER, block.mipFilter, old.mipFilter);
    sampler(0, D3DSAMP_ADDRESSU, block.addressU, old.addressU);
    sampler(0, D3DSAMP_ADDRESSV, block.addressV, old.addressV);
    state(D3DRS_TEXTUREFACTOR, block.textureFactor, old.textureFactor);
    // Must stay last: old refers to this same cache, and an earlier copy would make every
    // comparison find no change.
    stateCache = block;
}

void cRenderer::ApplyMaterialColors(uint32_t diffuse, uint32_t ambient, uint32_t emissive, uint32_t specular,
                                    float power, bool force)
{
    if (!device) return;
    // a NaN power compares unequal, so it is always sent
    bool same = diffuse == colourCache.diffuse && ambient == colourCache.ambient &&
                emissive == colourCache.emissive && specular == colourCache.specular &&
                power == colourCache.power;
    // The colours are handled as one set: a single difference sends all the states below.
    if (same && !force) return;
    deviceMaterial.Diffuse = ChannelsOf(diffuse);
    deviceMaterial.Specular = ChannelsOf(specular);
    deviceMaterial.Emissive = ChannelsOf(emissive);
    deviceMaterial.Power = power;
    int configuredWidth = ConfiguredScreenWidth();
    // Highlights are left out at configured widths up to 960. A width of 0 means not set and does
    // not hold them back.
    bool specularOn = specular != 0 && (configuredWidth == 0 || configuredWidth > 960);
    device->SetRenderState(D3DRS_SPECULARENABLE, specularOn ? TRUE : FALSE);
    // Pure white stands for no material colour of its own: the colours of the vertices are used
    // then.
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE,
                           diffuse == 0xFFFFFFFFu ? D3DMCS_COLOR1 : D3DMCS_MATERIAL);
    device->SetMaterial(&deviceMaterial);
    device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    uint32_t scaled = 0;
    for (int i = 0; i < 4; i++)
    {
        // The product is formed before the shift: 0x20 times 0x20 is 1024, shifted 16. A byte of
        // 0xFF with scale 0x80 gives 510, which is limited to 255 so that it cannot spill into the
        // next channel.
        uint32_t channel = ((ambient >> (8 * i)) & 0xFF) * ambientScale[i] >> 6;
        scaled |= (channel > 255 ? 255 : channel) << (8 * i);
    }
    device->SetRenderState(D3DRS_AMBIENT, scaled);
    colourCache = MaterialColours{diffuse, ambient, emissive, specular, power};
}

// Stage numbers outside 0 to 15 are ignored. As with the render states, only differences are sent,
// and the cache is overwritten at the end.
void cRenderer::ApplyTextureStage(int stage, const TextureStage& state, bool force)
{
    if (!device || stage < 0 || stage >= 16) return;
    TextureStage& old = stageCache[stage];
    auto send = [&](D3DTEXTURESTAGESTATETYPE id, uint32_t value, uint32_t cached)
    {
        if (force || value != cached) device->SetTextureStageState(DWORD(stage), id, value);
    };
    send(D3DTSS_COLOROP, state.colorOp, old.colorOp);
    send(D3DTSS_COLORARG1, state.colorArg1, old.colorArg1);
    send(D3DTSS_COLORARG2, state.colorArg2, old.colorArg2);
    send(D3DTSS_ALPHAOP, state.alphaOp, old.alphaOp);
    send(D3DTSS_ALPHAARG1, state.alphaArg1, old.alphaArg1);
    send(D3DTSS_ALPHAARG2, state.alphaArg2, old.alphaArg2);
    if (force || state.texCoordIndex != old.texCoordIndex)
    {
        // without sphere-map generation camera-space normals stand in; the cache keeps what was asked
        uint32_t index = state.texCoordIndex;
        if (index == D3DTSS_TCI_SPHEREMAP && !caps.sphereMapTexGen) index = D3DTSS_TCI_CAMERASPACENORMAL;
        device->SetTextureStageState(DWORD(stage), D3DTSS_TEXCOORDINDEX, index);
    }
    send(D3DTSS_TEXTURETRANSFORMFLAGS, state.textureTransformFlags, old.textureTransformFlags);
    // element by element as floats: -0 equals 0, and a NaN never equals the cache
    bool matrixDiffers = false;
    for (int i = 0; i < 16; i++)
        matrixDiffers |= state.textureMatrix.m[i] != old.textureMatrix.m[i];
    if (force || matrixDiffers)
    {
        D3DMATRIX matrix;
        std::memcpy(matrix.m, state.textureMatrix.m, sizeof matrix.m);
        // Direct3D numbers the texture transforms one after another, so stage 2 gives
        // D3DTS_TEXTURE2.
        device->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage), &matrix);
    }
    old = state;
}

void cRenderer::SetTexture(int stage, IDirect3DBaseTexture9* texture, bool force)
{
    if (!device || stage < 0 || stage >= 16) return;
    // Only the pointer is compared, so a texture whose content changed but whose object is the
    // same needs no new call.
    if (force || texture != textureCache[stage]) device->SetTexture(DWORD(stage), texture);
    textureCache[stage] = texture;
}

void cRenderer::ApplyMaterialStages(const cMaterial* material, cTexture* const* overrides)
{
    // a stage without a texture is disabled whatever the material's record says
    for (int stage = 0; stage < StageCount(); stage++)
    {
        // The override wins, then the material's own texture. Without a material every stage is
        // disabled, even one with an override.
        cTexture* texture = overrides ? overrides[stage] : nullptr;
        if (!texture && material) texture = material->GetStageTexture(stage);
        if (texture && material)
        {
            ApplyTextureStage(stage, material->GetStage(stage), false);
            SetTexture(stage, texture->GetD3DTexture(), false);
        }
        else
        {
            // Clearing the texture as well makes the device let go of the one it held before.
            ApplyTextureStage(stage, defaultStageN, false);
            SetTexture(stage, nullptr, false);
        }
    }
}

// Brings device and caches to one known state by sending everything with force. The states sent
// directly at the top are mostly outside the caches, so this is where they get their values.
void cRenderer::RestoreDefaultStates()
{
    if (!device) return;
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
    device->SetRenderState(D3DRS_LOCALVIEWER, TRUE);
    ApplyRenderStates(defaultStates, true);
    for (int stage = 0; stage < StageCount(); stage++)
    {
        ApplyTextureStage(stage, defaultStageN, true);
        // Goes past the SetTexture method, so the cache entry has to be cleared by hand.
        device->SetTexture(DWORD(stage), nullptr);
        textureCache[stage] = nullptr;
    }
    // The loop has just disabled stage 0 too; this turns it on again with the default modulation
    // of vertex colour and texture.
    ApplyTextureStage(0, defaultStage0, true);
    // Comes after the diffuse source was set above and replaces it: the default diffuse is white,
    // which selects the vertex colours.
    ApplyMaterialColors(defaultColours.diffuse, defaultColours.ambient, defaultColours.emissive,
                        defaultColours.specular, defaultColours.power, true);
}
