// One DirectSound secondary buffer run as a ring of two halves: it plays a decoded effect from memory or
// streams an Ogg Vorbis file, with the volume curve, pan, frequency and timed fades, refilling the half the
// play cursor has left. It has no lock and is used on the main thread only; picking a free channel is the
// sound manager's. A stream's next halves are decoded ahead on a thread of the channel's own (cDecodeAhead),
// and a refill waits for its half when it is not ready, so what is heard is what decoding at the refill would
// give.
#pragma once

#include "base/cString.h"
#include "platform/sound.h"

#include <vorbis/vorbisfile.h>

#include <atomic>

class cDecodeAhead;
class cSoundData;

class cSoundChannel
{
public:
    cSoundChannel(IDirectSound8* device, int bufferSize, int channels);
    ~cSoundChannel();
    cSoundChannel(const cSoundChannel&) = delete;
    cSoundChannel& operator=(const cSoundChannel&) = delete;

    void SetVolume(float v); // the effects or music volume factor
    void SetLevel(float l);  // the fade level at once
    void FadeTo(float target, float seconds);
    void SetPan(float p);       // -1 left to 1 right
    void SetFrequency(float f); // playback rate relative to 44,100 Hz
    void Play(bool loop);
    void Stop();
    void PlayEffect(const cString& name, float level, float pan, float frequency, bool loop);
    void PlayStream(const cString& name, float level, int switchMode, float fadeSeconds, int startOffset);
    void OpenStream(int startOffset);
    void CloseStream();
    void Update(float dt);

    float GetVolume() const { return volume; }
    float GetLevel() const { return level; }
    bool IsFadeDone() const { return fadeRate == 0.0f; }
    bool IsPlaying() const { return playing; }
    bool IsBufferPlaying();
    int GetPlayPosition(); // the play cursor in bytes
    bool IsInSecondHalf();
    bool LockHalf(bool second, void** audio, DWORD* bytes);
    bool LockAll(void** audio, DWORD* bytes);
    void Unlock(void* audio, DWORD bytes);
    const cString& GetFileName() const { return fileName; }
    IDirectSoundBuffer* GetBuffer() const { return buffer; } // not owned by the caller

    // shared with the manager's effect decoding: opens "Data/Audio/" + name + ".ogg" (matched
    // case-insensitively on disk) as a Vorbis stream. 0 when it opened, 1 when there is no such file, 2 when
    // it is not Vorbis.
    static int OpenVorbis(const cString& path, OggVorbis_File* file);
    // decodes up to bytes of 16-bit PCM in the given channel count, converting the file's channels; the bytes
    // written, 0 at the end of the file, -1 on a decoder error before any byte
    static int Decode(OggVorbis_File* file, BYTE* out, int bytes, int channels);

private:
    void ApplyVolume();
    void FillFromSound(BYTE* out, int bytes);  // from the data position on, looping or padding with silence
    void FillFromStream(BYTE* out, int bytes); // decodes, converting to the buffer's channel count
    void FillFromAhead(BYTE* out, int bytes);  // the half decoded ahead
    // FillFromStream, in pieces between which a set cancel flag ends it early (the stream is then closed)
    static void DecodeStream(void* channel, BYTE* out, int bytes, const std::atomic<bool>* cancel);
    void UpdateEffect();
    void UpdateStream();
    // once the play cursor has crossed into the other half, fills the half it left with the given source
    void RefillPlayedHalf(void (cSoundChannel::*fill)(BYTE* out, int bytes));

    IDirectSoundBuffer* buffer; // owned
    WAVEFORMATEX format;
    DSBUFFERDESC description;
    float level;
    float fadeTarget;
    float fadeRate;
    float pan;
    float frequency;
    bool loop;
    float volume;
    cSoundData* soundData; // owned by the manager's cache
    OggVorbis_File stream;
    bool streamOpen; // stream holds a decoder and its file
    bool streaming;
    bool cursorHalf; // false: the first half
    int pendingSwitch;
    float fadeInTime;
    float requestedLevel;
    cString fileName;
    int startOffset;
    int dataPosition;
    bool playing;
    // an effect ends when its last byte has been heard, not when it was copied: bytes heard so far
    int heardBytes;
    int lastCursor;
    // owned, made when a stream first opens; while it decodes, the stream is its thread's
    cDecodeAhead* ahead;
};
