#include "core/cSoundManager.h"

#include "base/cMemoryPool.h"
#include "core/cConsole.h"
#include "core/cSoundChannel.h"
#include "core/cSoundData.h"
#include "render/cScreen.h"

namespace
{
cSoundManager* theSoundManager = nullptr;

const int kMusicBufferBytes = 1048576;
const int kEffectBufferBytes = 524288;
const float kMusicShare = 0.75f;           // the music channel plays at this part of the music volume
const long long kMaxEffectBytes = 1 << 26; // 64 MiB, about 12 minutes of mono sound
} // namespace

cSoundManager* GetSoundManager()
{
    return theSoundManager;
}

cSoundManager::cSoundManager() : channels{}, device(nullptr), noDevice(false)
{
    theSoundManager = this;
    if (DirectSoundCreate8(nullptr, &device, nullptr) != DS_OK || !device)
    {
        device = nullptr;
        noDevice = true;
        Log("Warning! No sound device!", 0);
        return;
    }
    device->Initialize(nullptr);
    device->SetCooperativeLevel(gMainWindow, DSSCL_PRIORITY);
    channels[0] = NEW cSoundChannel(device, kMusicBufferBytes, 2);
    for (int i = 1; i < kChannels; ++i)
        channels[i] = NEW cSoundChannel(device, kEffectBufferBytes, 1);
    // silent until the application gives the volumes
    for (cSoundChannel* channel : channels)
        channel->SetVolume(0.0f);
}

cSoundManager::~cSoundManager()
{
    if (!noDevice)
    {
        for (cSoundChannel*& channel : channels)
        {
            delete channel;
            channel = nullptr;
        }
        cache.DeleteAll();
        device->Release();
    }
    if (theSoundManager == this) theSoundManager = nullptr;
}

cSoundChannel* cSoundManager::GetFreeChannel() const
{
    if (noDevice) return nullptr;
    for (int i = 1; i < kChannels; ++i)
        if (!channels[i]->IsPlaying()) return channels[i];
    return nullptr;
}

cSoundChannel* cSoundManager::PlaySound(const cString& name, float level, float pan, float frequency,
                                        bool loop)
{
    cSoundChannel* channel = GetFreeChannel();
    if (channel) channel->PlayEffect(name, level, pan, frequency, loop);
    return channel;
}

void cSoundManager::PlayMusic(const cString& name, float level, float fadeSeconds, int switchMode,
                              int startOffset)
{
    if (!noDevice) channels[0]->PlayStream(name, level, switchMode, fadeSeconds, startOffset);
}

void cSoundManager::SetSFXVolume(float v)
{
    if (noDevice) return;
    for (int i = 1; i < kChannels; ++i)
        channels[i]->SetVolume(v);
}

void cSoundManager::SetMusicVolume(float v)
{
    if (!noDevice) channels[0]->SetVolume(v * kMusicShare);
}

float cSoundManager::GetSFXVolume() const
{
    return noDevice ? 0.0f : channels[1]->GetVolume();
}

float cSoundManager::GetMusicVolume() const
{
    return noDevice ? 0.0f : channels[0]->GetVolume() / kMusicShare;
}

cSoundChannel* cSoundManager::GetMusicChannel() const
{
    return noDevice ? nullptr : channels[0];
}

void cSoundManager::UpdateChannels(float dt)
{
    if (noDevice) return;
    for (cSoundChannel* channel : channels)
        channel->Update(dt);
}

cSoundData* cSoundManager::GetSoundData(const cString& name)
{
    if (noDevice) return nullptr;
    if (cSoundData* cached = static_cast<cSoundData*>(cache.Find(name)))
        return cached->size > 0 ? cached : nullptr;

    cString path = cString("Data/Audio/") + name + ".ogg";
    OggVorbis_File file;
    int opened = cSoundChannel::OpenVorbis(path, &file);
    if (opened == 1) return nullptr; // a missing file is not remembered: it may be there next time
    cSoundData* data = NEW cSoundData;
    data->SetName(name);
    // a file that cannot be decoded is remembered empty, so it is reported once and never read again
    cache.AddUnique(data);
    if (opened == 2)
    {
        Log(cString("'") + name + "' is not an Ogg Vorbis file.", 2);
        return nullptr;
    }

    vorbis_info* info = ov_info(&file, -1);
    ogg_int64_t samples = ov_pcm_total(&file, -1);
    // the length comes from the file: it must be there and fit the largest block the engine hands out
    if (!info || samples <= 0 || samples * 2 > kMaxEffectBytes)
    {
        Log(cString("'") + name + "' has no usable length.", 2);
        ov_clear(&file);
        return nullptr;
    }
    if (info->rate != 44100)
        Log(cString("'") + name + "' is sampled at " + cString::FromInt(int(info->rate), 0) +
                " Hz, not 44100 Hz: it plays at the wrong speed.",
            2);
    int capacity = int(samples * 2); // decoded as mono, whatever the file holds
    data->data = NEW BYTE[capacity];
    ov_pcm_seek(&file, 0);
    int size = 0;
    while (size < capacity)
    {
        int n = cSoundChannel::Decode(&file, data->data + size, capacity - size, 1);
        if (n <= 0) break;
        size += n;
    }
    ov_clear(&file);
    // a file shorter than it claims plays what it holds
    data->size = size;
    if (size == 0)
    {
        Log(cString("'") + name + "' has no samples.", 2);
        return nullptr;
    }
    return data;
}
