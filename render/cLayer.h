// One render pass: root scene nodes drawn with one projection and view, with their own fog, clear colour,
// lights and, optionally, a texture that receives the image. The renderer keeps layers by priority (the
// sortable key) and draws them; it does not own them, and a layer owns neither its bodies nor its lights.
#pragma once

#include "base/cArray.h"
#include "base/cMatrix4.h"
#include "core/cModule.h"

#include <cstdint>

class cBody;
class cLight;
class cModel;
class cTexture;

class cLayer : public cModule
{
public:
    cLayer();
    ~cLayer() override;

    virtual void Update(float dt); // perspective refreshed; root bodies updated and transformed when enabled

    void SetOrthographic(float width, float height, float originX, float originY); // x right, y down
    cBody* AddModel(cModel* model); // a new root body that owns the model
    int AddBody(cBody* body);       // index of the new entry
    void RemoveBody(cBody* body);   // every entry of it
    void ClearBodies();
    cBody* GetBody(int index) const { return rootBodies[index]; }
    int GetBodyCount() const { return rootBodies.GetCount(); }

    void SetTarget(cTexture* texture); // also chooses copy-back for a texture
    cTexture* GetTarget() const { return target; }
    bool HasTarget() const { return copyBack; }
    void SetFogOff() { fogMode = 0; }
    void SetLinearFog(float start, float end, uint32_t colour);
    void SetClearColour(uint32_t colour) { clearColour = colour; }
    void SetLights(cArray<cLight*>* list) { lights = list; }
    cArray<cLight*>* GetLights() const { return lights; }
    void SetVisible(bool on) { visible = on; }
    void SetPaused(bool on) { paused = on; }
    void Enable() { enabled = true; }
    bool IsGui() const { return gui; }
    const cMatrix4& GetProjection() const { return projection; }
    const cMatrix4& GetView() const { return view; }

    cTexture* target; // not owned; null: the current render target
    bool copyBack;    // with a target: drawn into the back buffer, then copied into the texture
    cMatrix4 projection;
    cMatrix4 view;
    cArray<cBody*> rootBodies; // not owned
    bool gui;                  // drawn as a widget tree instead of by material
    cArray<cLight*>* lights;   // not owned; null leaves the device's lights as they are
    float fogDensity;          // exponential fog
    float fogStart;            // linear fog
    float fogEnd;
    uint32_t fogColour;
    uint32_t clearColour;
    int32_t fogMode;        // 0 none, 1 linear, 2 exponential
    bool visible;           // drawn and updated
    bool paused;            // updated with a time step of 0
    int32_t projectionKind; // 1 orthographic, kept; 3 perspective, follows the screen's aspect
    bool enabled;           // the layer updates its own root bodies
};
