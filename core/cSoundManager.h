// The system's one sound service: the DirectSound device, 32 channels (0 streams the music, 1 to 31 play
// effects), the cache of decoded effects and the effects and music volumes. Without a sound device it keeps
// nothing and every call does nothing. Used on the main thread only; it has no lock.
#pragma once

#include "base/cNamedList.h"
#include "base/cString.h"
#include "platform/sound.h"

class cSoundChannel;
class cSoundData;

class cSoundManager
{
public:
    static const int kChannels = 32;

    cSoundManager(); // becomes the sound singleton
    ~cSoundManager();
    cSoundManager(const cSoundManager&) = delete;
    cSoundManager& operator=(const cSoundManager&) = delete;

    // the effect on the first free effect channel, which is returned (also when the file is missing); null
    // when all 31 are playing
    cSoundChannel* PlaySound(const cString& name, float level, float pan, float frequency, bool loop);
    void PlayMusic(const cString& name, float level, float fadeSeconds, int switchMode, int startOffset);
    void SetSFXVolume(float v);
    void SetMusicVolume(float v);
    float GetSFXVolume() const;   // an effect channel's volume factor
    float GetMusicVolume() const; // what SetMusicVolume was given
    cSoundChannel* GetMusicChannel() const;
    cSoundChannel* GetFreeChannel() const;
    void UpdateChannels(float dt);
    cSoundData* GetSoundData(const cString& name); // decoded on first use, then from the cache; null if none
    bool HasDevice() const { return !noDevice; }

private:
    cNamedList cache;                   // owned cSoundData
    cSoundChannel* channels[kChannels]; // owned
    IDirectSound8* device;
    bool noDevice;
};

cSoundManager* GetSoundManager(); // null while none exists
