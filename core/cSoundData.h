// One decoded effect as the sound manager's cache keeps it: 16-bit mono PCM at the mixer's rate, by name.
// It holds samples only; decoding and the cache's lifetime are the manager's.
#pragma once

#include "base/cSearchable.h"
#include "platform/wintypes.h"

class cSoundData : public cSearchable
{
public:
    cSoundData() {}
    ~cSoundData() override { delete[] data; }
    cSoundData(const cSoundData&) = delete;
    cSoundData& operator=(const cSoundData&) = delete;

    int size = 0;         // bytes of PCM data; 0 for a file that gave no samples
    BYTE* data = nullptr; // owned
};
