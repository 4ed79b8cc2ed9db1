// A short-lived text of the garden: money earned, hints, messages and pointing arrows. Shown once, it runs
// three timed phases (appearing, holding, disappearing) with one of six effects and then kills itself. The
// text floats in the world facing the camera, or lies on the HUD as one of its children while it is shown.
#pragma once

#include "base/cVector3.h"
#include "render/cBody.h"

#include <cstdint>

class cSprite;
class cText;

class ceTextHolder : public cBody
{
public:
    enum TextHolderState
    {
        kIdle = 0,
        kAppearing = 1,
        kHolding = 2,
        kDisappearing = 3,
    };
    enum TextHolderEffect
    {
        kPlain = 0,
        kFade = 1,
        kZoom = 2,
        kArrow = 3,
        kSlideFromLeft = 4,
        kSlideFromRight = 5,
    };

    ceTextHolder();
    ~ceTextHolder() override; // a text still on the HUD leaves it and goes with the holder

    cBody* Spawn(const cString& newName) override;
    void Init() override;                       // the text, the arrow and the group "TextHolders"
    void Update(float step, float dt) override; // the phases advance by step

    void Show(bool inWorld, int newEffect, float appear, float hold, float disappear, bool hide,
              const cVector3& where, const cString& message, float newSize, uint32_t top, uint32_t bottom);
    void SetVelocity(const cVector3& drift) { velocity = drift; }
    void SetAutoHide(bool on) { autoHide = on; }
    void SetFont(const cString& fontName);

    int GetState() const { return state; }
    cText* GetText() const { return text; }
    cSprite* GetArrow() const { return arrow; }
    const cVector3& GetTextPosition() const { return position; }
    const cVector3& GetVelocity() const { return velocity; }
    int GetEffect() const { return effect; }
    float GetHoldTime() const { return holdTime; }

private:
    void LayOutPhase(bool appearing, float p); // phases 1 and 3; p runs from 0 to 1 and from 1 to 0
    void LayOutHolding();
    void Place(const cVector3& where);
    void EndOfLife();

    cSprite* arrow; // one of the models
    cText* text;    // owned; a child of the holder in the world, of the HUD on the screen
    int state;
    int effect;
    float appearTime, holdTime, disappearTime;
    bool autoHide;
    bool worldSpace;
    uint32_t topColour, bottomColour;
    float size;
    cVector3 position;
    cVector3 velocity; // per second
    float phaseTimer;
    float totalTime;
};
