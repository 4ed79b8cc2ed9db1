// A module holding float keys over t (sorted, each t once), evaluated by linear interpolation without
// rounding; particle systems use it for sizes over a particle's life. Scripts fill it with "clear" and
// "addvalue"; it has no properties of its own and is not saved.
#pragma once

#include "base/cCurveModule.h"

struct cCharacteristicKey
{
    float t;
    float value;
};

class cCharacteristic : public cCurveModule<cCharacteristicKey>
{
public:
    using cKey = cCharacteristicKey;

    cCharacteristic();

    float Evaluate(float t) const;       // 0 without keys; the end values outside them
    void AddValue(float t, float value); // replaces the value of a key with exactly this t

    void OnCommand(cCommand* command) override;
    void RegisterCommands();
};

// inline: particle systems evaluate it for every particle of every frame
inline float cCharacteristic::Evaluate(float t) const
{
    return Interpolate(t, &cKey::value, [](float a, float b, float f) { return a * (1 - f) + b * f; });
}
