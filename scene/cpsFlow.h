// The emitted-effect kind (smoke, sparks): colour and size follow curves over each particle's life, with
// alpha rising over a fade-in after emission and falling over a fade-out before its end. A particle's own
// base colour, when set, replaces the colour curve. World-space by construction.
#pragma once

#include "base/cCharacteristic.h"
#include "base/cColorGradient.h"
#include "scene/cpsDynamic.h"

class cpsFlow : public cpsDynamic
{
public:
    cpsFlow();
    ~cpsFlow() override;

    void Animate(float dt) override;
    void AnimateWith(float dt, bool wide); // wide: eight lanes where the processor has AVX2, else four

    // the curves and fades make the look, which the eight-lane pass may leave to the first reader of the
    // slots: their setters and accessors settle it first
    void SetFade(float fadeIn, float fadeOut);
    float GetFadeIn() const { return fadeInTime; }
    float GetFadeOut() const { return fadeOutTime; }
    cColorGradient& GetColorGradient()
    {
        Settle(kSettleLook);
        return colourCurve;
    }
    cCharacteristic& GetSizeCurve()
    {
        Settle(kSettleLook);
        return sizeCurve;
    }

protected:
    cColorGradient colourCurve; // over the life fraction 0 to 1
    cCharacteristic sizeCurve;  // width and height over the life fraction
    float fadeOutTime;          // seconds before the end of life
    float fadeInTime;           // seconds after emission

    void SettleSlots(unsigned parts) override;

private:
    struct cLanes; // the curves as the passes read them, with the keys they were read from
    cLanes* lanes;
    // the looks the last pass left: by group of eight lanes, the slots (live ones, a group's last lanes
    // may repeat its first) and their ages before the pass
    cArray<int> leftSlots;
    cArray<float> leftAges;
    int32_t leftCount;
};
