// A module holding colour keys over t (sorted, each t once), evaluated by linear interpolation of the
// four ARGB channels with truncation; particle systems and the terrain generator read it. Scripts fill
// it with "clear" and "addcolor"; it has no properties of its own and is not saved.
#pragma once

#include "base/cKeyCurve.h"
#include "core/cModule.h"

#include <cstdint>

class cColorGradient : public cModule
{
public:
    struct cKey
    {
        float t;
        uint32_t colour;    // ARGB
    };

    cColorGradient();

    int FindKey(float t) const { return keys.Find(t); }    // -1 without keys; else the key with this t or the insertion index
    uint32_t Evaluate(float t) const;       // 0 without keys; the end colours outside them
    void AddColor(float t, uint32_t colour);    // replaces the colour of a key with exactly this t
    void Clear() { keys.Clear(); }          // storage kept
    int GetKeyCount() const { return keys.GetCount(); }
    const cKey& GetKey(int i) const { return keys[i]; }

    void OnCommand(cCommand* command) override;
    void RegisterCommands();

private:
    cKeyCurve<cKey> keys;
};
