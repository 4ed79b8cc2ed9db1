// The small sprite body that flies about the garden, in one of five roles chosen by its class: a seed, a
// nectar drop, a hidden power-up part, a weed projectile or a spike. It flies from a start to an end in a
// given time, straight or on an arc, may home on a target, grows or shrinks toward a target size, can be
// hovered and clicked while clickable, and acts on the garden when it arrives or is clicked.
#pragma once

#include "base/cRandom.h"
#include "base/cString.h"
#include "base/cVector3.h"
#include "scene/cpSphere.h"
#include "scene/cpeSimplePointEmitter.h"
#include "world/cBodyWatcher.h"

#include <cstdint>

class cAnimatedObject;
class cSprite;

class ceCollectible final : public cpSphere, public cBodyWatcher
{
public:
    static constexpr int kFirstProperty = 26;

    enum ClassId
    {
        kSeed,
        kNectar,
        kPowerUpPart,
        kWeedProjectile,
        kSpike,
    };
    enum FlightState
    {
        kResting,
        kStraight,
        kArc,
    };

    ceCollectible();
    ~ceCollectible() override; // the trail lets go of its particle systems

    cBody* Spawn(const cString& newName) override;
    void UpdateProperty(cProperty* property) override;
    void CommitProperty(cProperty* property) override;
    void Init() override; // the sprites and the trail; joins "Collectibles", then the rigid body's groups
    void SetPosition(const cVector3& p) override;
    void Update(float step, float dt) override; // every timer runs on step
    void ForgetBody(cBody* body) override;

    void SetClassID(int id);     // and the look of that class
    void SetSubIndex(int index); // and what follows from it: a seed's colours, a spike's model
    void SetTexture(const cString& name);
    void Launch(const cVector3& start, const cVector3& end, cBody* target, float seconds, int flight);
    void SetEndPosition(const cVector3& p); // a resting collectible moves there at once
    void SetClickable(bool on);             // and meets the mouse ray only then
    bool IsClickable() const { return clickable; }
    void Vanish();                   // red and shrinking away
    void Highlight();                // an orange glow while carried
    void FadeToWhite(float seconds); // the main sprite
    void SetHovered() { hovered = true; }
    void SetClicked() { clicked = true; }
    bool TakeClick(); // the click, once
    int GetClassID() const { return classID; }
    int GetSubIndex() const { return subIndex; }
    cBody* GetReferenceObject() const { return referenceObject; }
    void SetReferenceObject(cBody* body) { referenceObject = body; }
    cBody* GetTargetObject() const { return targetObject; }

    cSprite* mainSprite;    // owned as a model, like the two below
    cSprite* outlineSprite; // shown around clickable seeds
    cSprite* glowSprite;
    cAnimatedObject* spikeModel; // a child, or null
    cRandom random;
    int classID;
    int state;    // FlightState
    int subIndex; // seeds and drops: the flower kind; parts: 4 × slot + part; spikes: 0 cactus, else rose
    float flyTime;
    float maxFlyTime; // 0: not flying
    float size;
    float targetSize;
    cVector3 endPosition;
    cVector3 startPosition;
    bool clickable;
    cBody* targetObject;    // not owned
    cBody* referenceObject; // not owned: the seed item a seed was taken from
    cString texture;
    float glintTimer;
    float age;
    float flashTimer; // a seed shows red while it runs
    bool hovered;     // the pick ray touches it; cleared at the end of every update
    bool clicked;     // a left press reached it
    cpeSimplePointEmitter trail;

private:
    void PrepareSpikeModel();
    void LoadSpikeModel(const char* model, float scale);
    void FadeSeedColours();
    void Arrive();   // what the collectible does at its target
    void AimAtBee(); // a weed projectile without a target looks for one
    void OnClick();
};
