// A module holding float keys over t (sorted, each t once), evaluated by linear interpolation without
// rounding; particle systems use it for sizes over a particle's life. Scripts fill it with "clear" and
// "addvalue"; it has no properties of its own and is not saved.
#pragma once

#include "base/cKeyCurve.h"
#include "core/cModule.h"

class cCharacteristic : public cModule
{
public:
    struct cKey
    {
        float t;
        float value;
    };

    cCharacteristic();

    int FindKey(float t) const { return keys.Find(t); }    // -1 without keys; else the key with this t or the insertion index
    float Evaluate(float t) const;          // 0 without keys; the end values outside them
    void AddValue(float t, float value);    // replaces the value of a key with exactly this t
    void Clear() { keys.Clear(); }          // storage kept
    int GetKeyCount() const { return keys.GetCount(); }
    const cKey& GetKey(int i) const { return keys[i]; }

    void OnCommand(cCommand* command) override;
    void RegisterCommands();

private:
    cKeyCurve<cKey> keys;
};
