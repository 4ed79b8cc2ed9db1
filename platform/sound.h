// The DirectSound 8 side of the platform contract: the device, secondary buffers with volume, pan and
// frequency, play and stop, cursors and locking parts of a buffer, with the documented names and values. A
// software mixer of our own mixes the playing buffers into one 44.1 kHz stereo 16-bit stream; the SDL backend
// plays it through the system's audio output, the headless backend mixes it into memory on the platform's
// clock for tests. There is no primary buffer, no 3-D sound, no effects and no position notification.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>

#define WAVE_FORMAT_PCM 1

struct WAVEFORMATEX
{
    WORD wFormatTag;      // WAVE_FORMAT_PCM
    WORD nChannels;       // 1 or 2
    DWORD nSamplesPerSec; // frames per second
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign; // bytes of one frame: channels x bits / 8
    WORD wBitsPerSample;
    WORD cbSize;
};
typedef WAVEFORMATEX* LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

struct DSBUFFERDESC
{
    DWORD dwSize; // sizeof(DSBUFFERDESC)
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
};
typedef DSBUFFERDESC* LPDSBUFFERDESC;
typedef const DSBUFFERDESC* LPCDSBUFFERDESC;
typedef const GUID* LPCGUID;

// result codes: facility 0x878 with the documented code numbers, and the common ones
#define MAKE_DSHRESULT(code) ((HRESULT)(0x88780000u | (code)))
#define DS_OK S_OK
#define DS_NO_VIRTUALIZATION ((HRESULT)0x0878000A)
#define DSERR_ALLOCATED MAKE_DSHRESULT(10)
#define DSERR_CONTROLUNAVAIL MAKE_DSHRESULT(30)
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_INVALIDCALL MAKE_DSHRESULT(50)
#define DSERR_GENERIC E_FAIL
#define DSERR_PRIOLEVELNEEDED MAKE_DSHRESULT(70)
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_BADFORMAT MAKE_DSHRESULT(100)
#define DSERR_UNSUPPORTED E_NOTIMPL
#define DSERR_NODRIVER MAKE_DSHRESULT(120)
#define DSERR_ALREADYINITIALIZED MAKE_DSHRESULT(130)
#define DSERR_NOAGGREGATION ((HRESULT)0x80040110L)
#define DSERR_BUFFERLOST MAKE_DSHRESULT(150)
#define DSERR_OTHERAPPHASPRIO MAKE_DSHRESULT(160)
#define DSERR_UNINITIALIZED MAKE_DSHRESULT(170)

// cooperative levels
#define DSSCL_NORMAL 0x00000001
#define DSSCL_PRIORITY 0x00000002
#define DSSCL_EXCLUSIVE 0x00000003
#define DSSCL_WRITEPRIMARY 0x00000004

// buffer capabilities
#define DSBCAPS_PRIMARYBUFFER 0x00000001
#define DSBCAPS_STATIC 0x00000002
#define DSBCAPS_LOCHARDWARE 0x00000004
#define DSBCAPS_LOCSOFTWARE 0x00000008
#define DSBCAPS_CTRL3D 0x00000010
#define DSBCAPS_CTRLFREQUENCY 0x00000020
#define DSBCAPS_CTRLPAN 0x00000040
#define DSBCAPS_CTRLVOLUME 0x00000080
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x00000100
#define DSBCAPS_CTRLFX 0x00000200
#define DSBCAPS_STICKYFOCUS 0x00004000
#define DSBCAPS_GLOBALFOCUS 0x00008000
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000
#define DSBCAPS_MUTE3DATMAXDISTANCE 0x00020000
#define DSBCAPS_LOCDEFER 0x00040000

#define DSBPLAY_LOOPING 0x00000001

#define DSBSTATUS_PLAYING 0x00000001
#define DSBSTATUS_BUFFERLOST 0x00000002
#define DSBSTATUS_LOOPING 0x00000004
#define DSBSTATUS_LOCHARDWARE 0x00000008
#define DSBSTATUS_LOCSOFTWARE 0x00000010
#define DSBSTATUS_TERMINATED 0x00000020

#define DSBLOCK_FROMWRITECURSOR 0x00000001
#define DSBLOCK_ENTIREBUFFER 0x00000002

#define DSBFREQUENCY_ORIGINAL 0
#define DSBFREQUENCY_MIN 100
#define DSBFREQUENCY_MAX 200000
#define DSBPAN_LEFT (-10000)
#define DSBPAN_CENTER 0
#define DSBPAN_RIGHT 10000
#define DSBVOLUME_MIN (-10000) // silence
#define DSBVOLUME_MAX 0
#define DSBSIZE_MIN 4
#define DSBSIZE_MAX 0x0FFFFFFF

// A secondary buffer: a ring of PCM bytes with its own volume, pan, frequency and play cursor. Lock hands out
// up to two pointers into the buffer's own memory (the part up to the buffer's end and the part wrapped round
// to its start). Until Unlock the mixer reads nothing of the locked part: a buffer whose cursor plays into it
// meanwhile is heard as silence there, and what was written is heard from Unlock on.
class IDirectSoundBuffer : public IUnknown
{
public:
    virtual HRESULT GetCurrentPosition(LPDWORD playCursor,
                                       LPDWORD writeCursor) = 0; // bytes; either may be null
    virtual HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT GetPan(LONG* pan) = 0;
    virtual HRESULT GetFrequency(LPDWORD frequency) = 0;
    virtual HRESULT GetStatus(LPDWORD status) = 0;
    virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1, LPVOID* audio2,
                         LPDWORD bytes2, DWORD flags) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0; // from the current position
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;        // hundredths of a decibel, DSBVOLUME_MIN to 0
    virtual HRESULT SetPan(LONG pan) = 0;              // DSBPAN_LEFT to DSBPAN_RIGHT
    virtual HRESULT SetFrequency(DWORD frequency) = 0; // Hz, or DSBFREQUENCY_ORIGINAL
    virtual HRESULT Stop() = 0;                        // keeps the position
    virtual HRESULT Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) = 0;
    virtual HRESULT Restore() = 0; // buffers are never lost here
};
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;

class IDirectSoundBuffer8 : public IDirectSoundBuffer
{
};
typedef IDirectSoundBuffer8* LPDIRECTSOUNDBUFFER8;

class IDirectSound8 : public IUnknown
{
public:
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, IUnknown* outer) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT Initialize(LPCGUID device) = 0; // a created device is initialised already
};
typedef IDirectSound8* LPDIRECTSOUND8;

// The default device (null or the default GUID); DSERR_NODRIVER when no audio output can be opened. Each
// buffer holds a reference on its device, so the device and its output live until the last one is released.
HRESULT DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* directSound, IUnknown* outer);

namespace platform
{

constexpr DWORD kMixRate = 44100; // frames per second of the mixed output, stereo 16-bit

// Test hooks. With no device available DirectSoundCreate8 fails as it does without a sound card.
void SetSoundDeviceAvailable(bool available);

// The headless output mixes when the engine calls the device or a buffer, up to the platform's clock (the
// test clock when one is installed). MixSound mixes further frames at once, ahead of the clock.
void MixSound(DWORD frames);
DWORD GetMixedFrames(); // frames mixed by the newest device since it was created

// What the headless output mixed while capturing, interleaved left and right, for every device.
void StartSoundCapture();
std::vector<int16_t> StopSoundCapture();
bool WriteWaveFile(const std::string& path, const std::vector<int16_t>& stereo); // 44.1 kHz stereo 16-bit

} // namespace platform
