// A module holding colour keys over t (sorted, each t once), evaluated by linear interpolation of the
// four ARGB channels with truncation; particle systems and the terrain generator read it. Scripts fill
// it with "clear" and "addcolor"; it has no properties of its own and is not saved.
#pragma once

#include "base/cCurveModule.h"

#include <cstdint>

struct cColorGradientKey
{
    float t;
    uint32_t colour; // ARGB
};

class cColorGradient : public cCurveModule<cColorGradientKey>
{
public:
    using cKey = cColorGradientKey;

    cColorGradient();

    uint32_t Evaluate(float t) const;        // 0 without keys; the end colours outside them
    void AddColor(float t, uint32_t colour); // replaces the colour of a key with exactly this t

    void OnCommand(cCommand* command) override;
    void RegisterCommands();
};
