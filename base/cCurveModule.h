// The common part of the curve modules (cCharacteristic, cColorGradient): keys sorted by t, each t once,
// found by binary search and set in place. It knows of a key only its t and the value member it is asked
// to read; blending two values, the commands and the module's type and name are the curve's own.
#pragma once

#include "base/cArray.h"
#include "core/cModule.h"

template <typename Key> class cCurveModule : public cModule
{
public:
    int FindKey(float t) const // -1 without keys; else the key with this t or the insertion index
    {
        int count = keys.GetCount();
        if (count == 0) return -1;
        int lo = 0, hi = count - 1;
        while (lo <= hi)
        {
            int mid = (lo + hi) / 2;
            if (keys[mid].t < t)
                lo = mid + 1;
            else if (keys[mid].t == t)
                return mid;
            else
                hi = mid - 1;
        }
        return lo;
    }

    void Clear() { keys.SetCount(0); } // storage kept
    int GetKeyCount() const { return keys.GetCount(); }
    const Key& GetKey(int i) const { return keys[i]; }

protected:
    void AddKey(const Key& key) // replaces a key with exactly this t
    {
        int i = FindKey(key.t);
        if (i >= 0 && i < keys.GetCount() && keys[i].t == key.t)
        {
            keys[i] = key;
            return;
        }
        keys.InsertAt(i, key);
    }

    // a zero value without keys, the end values outside them, blend(a, b, f) between two keys
    template <typename Value, typename Blend> Value Interpolate(float t, Value Key::*value, Blend blend) const
    {
        int count = keys.GetCount();
        if (count == 0) return Value();
        int i = FindKey(t);
        if (i >= count) return keys[count - 1].*value;
        if (i <= 0) return keys[0].*value;
        const Key& a = keys[i - 1];
        const Key& b = keys[i];
        return blend(a.*value, b.*value, (t - a.t) / (b.t - a.t));
    }

private:
    cArray<Key> keys;
};
