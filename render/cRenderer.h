// The module "Renderer": the engine's one renderer. It owns the Direct3D object, the screen with the main
// window and device, and the resource manager; it keeps the layer list, the caches through which every device
// state passes, and the device's default render target. Drawing the layers is the frame's work.
#pragma once

#include "base/cArray.h"
#include "base/cMatrix4.h"
#include "core/cModule.h"
#include "platform/d3d.h"
#include "render/RenderStateBlock.h"

#include <atomic>
#include <cstdint>

class cBody;
class cLayer;
class cMaterial;
class cModel;
class cResourceManager;
class cScreen;
class cTexture;

// what the device can do, read once when Direct3D is created
struct RendererCaps
{
    D3DFORMAT textureFormats[4]; // by texture format: none, A8, X8R8G8B8, A8R8G8B8
    uint8_t bytesPerTexel[4];
    uint32_t maxTextureSize; // the smaller of the largest width and height
    uint32_t maxSimultaneousTextures;
    uint32_t maxTextureBlendStages; // logged only
    bool sphereMapTexGen;
};

// the material colours as last sent, and the defaults of every layer
struct MaterialColours
{
    uint32_t diffuse;
    uint32_t ambient;
    uint32_t emissive;
    uint32_t specular;
    float power;
};

struct RenderStatistics
{
    uint32_t drawCalls;
    uint32_t vertices;
    uint32_t indices;
    uint32_t triangles;
    uint32_t hardwareDrawCalls;
    uint32_t hardwareVertices;
    uint32_t hardwareIndices;
    uint32_t hardwareTriangles;
    uint32_t bodies;
    uint32_t models;
    uint32_t materialBatches;
    uint32_t skinTransforms;
    uint32_t skinRebuilds;
    uint32_t bugUpdates; // raised by the world's entities in their steps
    uint32_t flowerUpdates;
    uint32_t itemUpdates;
};

class cRenderer : public cModule
{
public:
    cRenderer();
    ~cRenderer() override;

    void CreateD3D(); // the Direct3D object and the capabilities, once
    void InitDevice(const cString& title, int width, int height, bool windowed);
    void ReleaseDevice();
    void Shutdown();

    void Render(float dt);        // one frame: every visible layer in ascending priority, then Present
    void AddLayer(cLayer* layer); // not owned; the list is sorted again
    void SortLayers();
    int GetLayerCount() const { return layers.GetCount(); }
    cLayer* GetLayer(int i) const { return layers[i]; } // in drawing order
    void DrawModel(cModel* model, int slot);            // the draw-pending slots; -1 means every slot
    void DrawBody(cBody* body);                         // the body's own models, when it is shown
    void ResetStatistics();
    const RenderStatistics& GetStatistics() const { return statistics; }
    RenderStatistics& Statistics() { return statistics; } // for the counters other subsystems raise

    int GetScreenWidth() const;
    int GetScreenHeight() const;
    int GetVirtualWidth() const; // the width of the GUI space 1200 units high
    void SetScreenSize(int width, int height);
    bool IsWidescreen() const; // the desktop is at least 3:2
    void SetWireframe(bool on);
    bool IsWireframe() const { return wireframe; }
    bool IsRendering() const { return inFrame; }
    bool IsDeviceReady() const { return defaultTarget != nullptr; }
    bool IsCreated() const { return created; }
    cResourceManager* GetResourceManager() const { return resourceManager; }
    cScreen* GetScreen() const { return screen; }
    void SetAmbientScale(uint32_t scale); // blue in the low byte, 64 = 1
    uint32_t GetAmbientScale() const;

    // the state caches: a value reaches the device when it differs from the cached one, or when forced
    void ApplyRenderStates(const RenderStateBlock& block, bool force);
    void ApplyMaterialColors(uint32_t diffuse, uint32_t ambient, uint32_t emissive, uint32_t specular,
                             float power, bool force);
    void ApplyTextureStage(int stage, const TextureStage& state, bool force);
    void SetTexture(int stage, IDirect3DBaseTexture9* texture, bool force);
    void ApplyMaterialStages(const cMaterial* material, cTexture* const* overrides); // a slot's 8 or null
    void RestoreDefaultStates(); // fixed states and every default, forced

    static cRenderer* GetRenderer();
    static IDirect3DDevice9* GetDevice();
    static const RendererCaps& GetCaps();

private:
    int StageCount() const;  // the stages the loops cover: at most 8
    bool HandleDeviceLost(); // false: the frame draws nothing
    void ReleaseTargets();   // the default target and a texture surface held as the current target
    void RenderLayer(cLayer* layer, float dt);
    void SendFog(const cLayer* layer);
    void SendLights(const cLayer* layer);
    void DrawBatched(const cLayer* layer);
    void DrawTree(cBody* body); // the GUI's order: parents before children, children in name order
    void TurnToCamera(cModel* model, const cLayer* layer);

    bool created;
    bool shutDown;
    bool deviceReady;
    cScreen* screen;      // owned
    IDirect3D9* direct3D; // owned
    RenderStateBlock stateCache;
    RenderStateBlock defaultStates;
    MaterialColours colourCache;
    MaterialColours defaultColours;
    D3DMATERIAL9 deviceMaterial; // its Ambient member stays zero
    TextureStage stageCache[16];
    IDirect3DBaseTexture9* textureCache[16]; // not owned
    TextureStage defaultStage0;
    TextureStage defaultStageN;
    cArray<cLayer*> layers;            // ascending priority; not owned
    cResourceManager* resourceManager; // owned
    IDirect3DSurface9* currentTarget;
    IDirect3DSurface9* defaultTarget; // one reference held
    bool scissorOn;
    bool wireframe;
    std::atomic<bool> inFrame;
    uint8_t ambientScale[4]; // blue, green, red, alpha
    cMatrix4 billboardMatrix;
    bool billboardReady;
    RenderStatistics statistics;

    static cRenderer* renderer;
    static IDirect3DDevice9* device; // written by the screen when it makes the device
    static RendererCaps caps;
};
