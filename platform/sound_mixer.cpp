// The DirectSound stand-in: devices, secondary buffers and the software mixer behind them, with the headless
// output (mixing on the platform's clock into memory) beside the SDL one.
//
// Threads: the engine calls the device and its buffers on its own threads; under SDL the audio thread mixes.
// Every buffer's mixer state (its samples as the mixer reads them, volume, pan, frequency, cursor, play
// flags, locked part) is guarded by its device's mutex, held briefly by both sides. Lock hands out the
// buffer's own samples, as a device's buffer does, and records the part it handed out; the engine writes
// there without the mutex, and the mixer reads no locked part: a buffer whose locked part a mix would read is
// heard as silence for that mix (its cursor moves on), so the mixer never reads half-written memory. Sample
// memory comes from the system heap and the mixer itself never allocates or frees, so the audio thread never
// reaches the engine's memory pool.
#include "platform/cpu.h"
#include "platform/sound.h"

#include "platform/sdl/sdl_audio.h"
#include "platform/time.h"
#include "platform/win.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define OSTRA_MIX_AVX2 1
#include <immintrin.h>
#endif

namespace
{

constexpr DWORD kChunkFrames = 1024;         // frames mixed at a time into the stack accumulators
constexpr DWORD kWriteLeadFrames = 441;      // the write cursor runs 10 ms ahead of a playing cursor
constexpr uint64_t kOne = uint64_t(1) << 32; // one frame in the 32.32 fixed-point cursor

// to the nearest sample, ties to even as lrint rounds by default: adding and taking away 1.5 x 2^23 leaves
// the float rounded to a whole number, without a call per sample
constexpr float kRound = 12582912.0f;
inline int16_t ToSample(float mixed)
{
    float held = std::min(std::max(mixed, -32768.0f), 32767.0f);
    return int16_t(int((held + kRound) - kRound));
}

// a mixed chunk's left and right sides into interleaved samples, four frames at a time where the processor
// can: the same clamp and rounding, and a whole number in the 16-bit range converts and packs exactly
void ToSamples(const float* left, const float* right, int16_t* out, DWORD frames)
{
    DWORD i = 0;
#if defined(__SSE2__)
    const __m128 low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f), round = _mm_set1_ps(kRound);
    auto whole = [&](const float* at)
    {
        __m128 held = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(at), low), high);
        return _mm_cvttps_epi32(_mm_sub_ps(_mm_add_ps(held, round), round));
    };
    for (; i + 4 <= frames; i += 4)
    {
        __m128i l = whole(left + i), r = whole(right + i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                         _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r)));
    }
#endif
    for (; i < frames; ++i)
    {
        out[2 * i] = ToSample(left[i]);
        out[2 * i + 1] = ToSample(right[i]);
    }
}

float GainOfVolume(LONG volume) // hundredths of a decibel to a linear factor
{
    if (volume <= DSBVOLUME_MIN) return 0.0f;
    return std::pow(10.0f, float(volume) / 2000.0f);
}

class cSoundDevice;

class cMixBuffer : public IDirectSoundBuffer8
{
public:
    cMixBuffer(cSoundDevice* device, const DSBUFFERDESC& desc, BYTE* samples);

    ULONG AddRef() override { return ++refs; }
    ULONG Release() override;

    HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override;
    HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT GetPan(LONG* pan) override;
    HRESULT GetFrequency(LPDWORD frequency) override;
    HRESULT GetStatus(LPDWORD status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1, LPVOID* audio2, LPDWORD bytes2,
                 DWORD flags) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) override;
    HRESULT Restore() override { return DS_OK; }

    // the mixer's side, called with the device's mutex held: adds frames to the chunk's two sides
    void MixInto(float* left, float* right, DWORD frames);
    void Skip(uint64_t frames); // advances the cursor as mixing would, without output

    cMixBuffer* next = nullptr; // the device's list of buffers
    cMixBuffer* previous = nullptr;

private:
    ~cMixBuffer() override;
    void UpdateGains();
    DWORD PlayFrame() const { return DWORD(cursor >> 32); }
    DWORD WriteCursor() const; // bytes
    bool ReadsLockedPart(DWORD count) const;

    std::atomic<ULONG> refs{1};
    cSoundDevice* device; // holds a reference
    DWORD flags;
    WAVEFORMATEX format;
    DWORD size;    // bytes
    DWORD frames;  // size / block alignment
    BYTE* samples; // system heap

    // what Lock handed out and Unlock has not given back: frames from lockStart on, wrapping round the end
    // (the whole buffer from a second lock on until every lock is back); none when lockFrames is 0
    DWORD locks = 0;
    DWORD lockStart = 0;
    DWORD lockFrames = 0;

    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency;
    uint64_t step;       // cursor advance per output frame, 32.32
    uint64_t cursor = 0; // 32.32 frames
    bool playing = false;
    bool looping = false;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
};

class cSoundDevice : public IDirectSound8
{
public:
    explicit cSoundDevice(bool headless);
    bool Open(); // the audio output; false when there is none

    ULONG AddRef() override { return ++refs; }
    ULONG Release() override;

    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, IUnknown* outer) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;
    HRESULT Initialize(LPCGUID) override { return DSERR_ALREADYINITIALIZED; }

    // the mixer's state, buffers included
    std::mutex mutex;
    void CatchUp();                          // headless: mixes up to the clock; mutex held
    void Mix(int16_t* stereo, DWORD frames); // mutex held
    void MixAhead(DWORD frames);             // headless: frames beyond the clock; mutex held
    void Link(cMixBuffer* buffer);           // mutex held
    void Unlink(cMixBuffer* buffer);         // mutex held

    uint64_t mixedFrames = 0;
    cSoundDevice* nextDevice = nullptr; // the list of live devices
    cSoundDevice* previousDevice = nullptr;

private:
    ~cSoundDevice() override;
    static void MixCallback(void* user, int16_t* stereo, int frames);
    void MixFrames(int16_t* stereo, DWORD frames);

    std::atomic<ULONG> refs{1};
    bool headless;
    cMixBuffer* buffers = nullptr;
    DWORD cooperativeLevel = 0;

    // headless output
    LONGLONG startCounter = 0;
    uint64_t clockFrames = 0; // frames of clock time accounted for
    uint64_t aheadFrames = 0; // frames mixed ahead of the clock

    // SDL output
    platform::detail::SdlAudioClient client{};
    uint32_t output = 0;
};

// process-wide state: the device list for the test hooks and the capture; the capture's mutex is taken last
std::mutex gDevicesMutex;
cSoundDevice* gDevices = nullptr; // newest first
bool gAvailable = true;
std::mutex gCaptureMutex;
bool gCapturing = false;
std::vector<int16_t> gCapture;

// ---- buffers

cMixBuffer::cMixBuffer(cSoundDevice* device, const DSBUFFERDESC& desc, BYTE* samples)
    : device(device), flags(desc.dwFlags), format(*desc.lpwfxFormat), samples(samples)
{
    format.cbSize = 0;
    frames = desc.dwBufferBytes / format.nBlockAlign;
    size = frames * format.nBlockAlign;
    frequency = format.nSamplesPerSec;
    step = (uint64_t(frequency) << 32) / platform::kMixRate;
    device->AddRef();
}

cMixBuffer::~cMixBuffer()
{
    std::free(samples);
}

ULONG cMixBuffer::Release()
{
    ULONG left = --refs;
    if (left == 0)
    {
        cSoundDevice* owner = device;
        {
            std::lock_guard<std::mutex> hold(owner->mutex);
            owner->Unlink(this);
        }
        delete this;
        owner->Release();
    }
    return left;
}

void cMixBuffer::UpdateGains()
{
    float gain = GainOfVolume(volume);
    // a pan attenuates the far side only, as the platform does
    gainLeft = gain * (pan > 0 ? GainOfVolume(-pan) : 1.0f);
    gainRight = gain * (pan < 0 ? GainOfVolume(pan) : 1.0f);
}

DWORD cMixBuffer::WriteCursor() const
{
    DWORD play = PlayFrame();
    return (playing ? (play + kWriteLeadFrames) % frames : play) * format.nBlockAlign;
}

HRESULT cMixBuffer::GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor)
{
    std::lock_guard<std::mutex> hold(device->mutex);
    device->CatchUp();
    if (playCursor) *playCursor = PlayFrame() * format.nBlockAlign;
    if (writeCursor) *writeCursor = WriteCursor();
    return DS_OK;
}

HRESULT cMixBuffer::GetFormat(LPWAVEFORMATEX out, DWORD sizeAllocated, LPDWORD sizeWritten)
{
    if (!out && !sizeWritten) return DSERR_INVALIDPARAM;
    if (out)
    {
        if (sizeAllocated < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
        *out = format;
    }
    if (sizeWritten) *sizeWritten = sizeof(WAVEFORMATEX);
    return DS_OK;
}

HRESULT cMixBuffer::GetVolume(LONG* out)
{
    if (!out) return DSERR_INVALIDPARAM;
    if (!(flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> hold(device->mutex);
    *out = volume;
    return DS_OK;
}

HRESULT cMixBuffer::GetPan(LONG* out)
{
    if (!out) return DSERR_INVALIDPARAM;
    if (!(flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> hold(device->mutex);
    *out = pan;
    return DS_OK;
}

HRESULT cMixBuffer::GetFrequency(LPDWORD out)
{
    if (!out) return DSERR_INVALIDPARAM;
    if (!(flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> hold(device->mutex);
    *out = frequency;
    return DS_OK;
}

HRESULT cMixBuffer::GetStatus(LPDWORD status)
{
    if (!status) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> hold(device->mutex);
    device->CatchUp();
    *status = playing ? (DSBSTATUS_PLAYING | (looping ? DSBSTATUS_LOOPING : 0)) : 0;
    return DS_OK;
}

HRESULT cMixBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1, LPVOID* audio2,
                         LPDWORD bytes2, DWORD lockFlags)
{
    if (!audio1 || !bytes1) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> hold(device->mutex);
    // what was due before the lock is heard as it was
    device->CatchUp();
    if (lockFlags & DSBLOCK_FROMWRITECURSOR) offset = WriteCursor();
    if (lockFlags & DSBLOCK_ENTIREBUFFER) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    DWORD first = std::min(bytes, size - offset);
    DWORD wrapped = bytes - first;
    if (wrapped > 0 && (!audio2 || !bytes2)) return DSERR_INVALIDPARAM;
    const DWORD align = format.nBlockAlign;
    DWORD lockedFrames = std::min(frames, (offset % align + bytes + align - 1) / align);
    if (locks++ == 0)
    {
        lockStart = offset / align;
        lockFrames = lockedFrames;
    }
    else
    {
        lockStart = 0;
        lockFrames = frames;
    }
    *audio1 = samples + offset;
    *bytes1 = first;
    if (audio2) *audio2 = wrapped > 0 ? samples : nullptr;
    if (bytes2) *bytes2 = wrapped;
    return DS_OK;
}

HRESULT cMixBuffer::Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2)
{
    auto inside = [this](LPVOID part, DWORD bytes)
    {
        if (!part) return true;
        BYTE* p = static_cast<BYTE*>(part);
        return p >= samples && p <= samples + size && bytes <= DWORD(samples + size - p);
    };
    if (!inside(audio1, bytes1) || !inside(audio2, bytes2)) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> hold(device->mutex);
    // the mixer has heard everything due before the new samples arrive
    device->CatchUp();
    if (locks > 0 && --locks == 0) lockFrames = 0;
    return DS_OK;
}

HRESULT cMixBuffer::Play(DWORD reserved, DWORD, DWORD playFlags)
{
    if (reserved != 0) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> hold(device->mutex);
    device->CatchUp();
    playing = true;
    looping = (playFlags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
}

HRESULT cMixBuffer::SetCurrentPosition(DWORD position)
{
    if (position >= size) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> hold(device->mutex);
    device->CatchUp();
    cursor = uint64_t(position / format.nBlockAlign) << 32;
    return DS_OK;
}

HRESULT cMixBuffer::SetVolume(LONG value)
{
    if (!(flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (value < DSBVOLUME_MIN || value > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> hold(device->mutex);
    device->CatchUp();
    volume = value;
    UpdateGains();
    return DS_OK;
}

HRESULT cMixBuffer::SetPan(LONG value)
{
    if (!(flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (value < DSBPAN_LEFT || value > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> hold(device->mutex);
    device->CatchUp();
    pan = value;
    UpdateGains();
    return DS_OK;
}

HRESULT cMixBuffer::SetFrequency(DWORD value)
{
    if (!(flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    if (value == DSBFREQUENCY_ORIGINAL) value = format.nSamplesPerSec;
    if (value < DSBFREQUENCY_MIN || value > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> hold(device->mutex);
    device->CatchUp();
    frequency = value;
    step = (uint64_t(frequency) << 32) / platform::kMixRate;
    return DS_OK;
}

HRESULT cMixBuffer::Stop()
{
    std::lock_guard<std::mutex> hold(device->mutex);
    device->CatchUp();
    playing = false;
    return DS_OK;
}

namespace
{

// the cursor's fraction as a float; below 2^32 it is a signed 64-bit value too, which converts in one
// instruction where an unsigned one takes a branch and several, to the same float
inline float FractionOf(uint64_t cursor)
{
    return float(int64_t(cursor & (kOne - 1)));
}

#if defined(__SSE2__)
// the low or the high four of a vector's eight 16-bit samples as floats; unpacking a value with itself and
// shifting the pair back down sign-extends it
inline __m128 LowSamples(__m128i pcm)
{
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(pcm, pcm), 16));
}
inline __m128 HighSamples(__m128i pcm)
{
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(pcm, pcm), 16));
}
inline __m128i Load32(const int16_t* at)
{
    int32_t pair;
    std::memcpy(&pair, at, sizeof pair);
    return _mm_cvtsi32_si128(pair);
}
inline __m128i Load64(const int16_t* at)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
}
// adds four mono samples, each heard left and right with that side's gain, to four output frames
inline void AddMono(float* left, float* right, __m128 samples, __m128 gainLeft, __m128 gainRight)
{
    _mm_storeu_ps(left, _mm_add_ps(_mm_loadu_ps(left), _mm_mul_ps(samples, gainLeft)));
    _mm_storeu_ps(right, _mm_add_ps(_mm_loadu_ps(right), _mm_mul_ps(samples, gainRight)));
}
// adds four stereo frames, given as left and right of two frames and of the next two, to four output frames
inline void AddStereo(float* left, float* right, __m128 first, __m128 second, __m128 gainLeft,
                      __m128 gainRight)
{
    __m128 l = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
    __m128 r = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
    _mm_storeu_ps(left, _mm_add_ps(_mm_loadu_ps(left), _mm_mul_ps(l, gainLeft)));
    _mm_storeu_ps(right, _mm_add_ps(_mm_loadu_ps(right), _mm_mul_ps(r, gainRight)));
}
#endif

// one span of output frames whose source frame and the frame after it both lie inside the buffer and whose
// cursor passes no end, so nothing in the loop depends on where the buffer ends or on its settings. Every
// output sample is (a + (b - a) x t) x gain in floats, a and b the source samples either side of the cursor
// and t its fraction; the vector paths make the same operations on each lane, so the same sums. At the output
// rate (no fraction) that sum is a x gain exactly, and the frames are read one after another.
template <bool Mono, bool Resample>
void MixSpan(const int16_t* pcm, float* left, float* right, DWORD count, uint64_t cursor, uint64_t step,
             float gainLeft, float gainRight)
{
    constexpr float scale = 1.0f / float(kOne);
    constexpr DWORD kWidth = Mono ? 1 : 2;
    DWORD i = 0;
#if defined(__SSE2__)
    const __m128 gainsLeft = _mm_set1_ps(gainLeft), gainsRight = _mm_set1_ps(gainRight);
#endif
    if constexpr (!Resample)
    {
        const int16_t* from = pcm + kWidth * DWORD(cursor >> 32);
#if defined(__SSE2__)
        // eight samples at a time: eight mono frames or four stereo ones
        constexpr DWORD kBlock = 8 / kWidth;
        for (; i + kBlock <= count; i += kBlock)
        {
            __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + kWidth * i));
            if constexpr (Mono)
            {
                AddMono(left + i, right + i, LowSamples(eight), gainsLeft, gainsRight);
                AddMono(left + i + 4, right + i + 4, HighSamples(eight), gainsLeft, gainsRight);
            }
            else
                AddStereo(left + i, right + i, LowSamples(eight), HighSamples(eight), gainsLeft, gainsRight);
        }
#endif
        for (; i < count; ++i)
        {
            left[i] += float(from[kWidth * i]) * gainLeft;
            right[i] += float(from[kWidth * i + kWidth - 1]) * gainRight;
        }
        return;
    }
#if defined(__SSE2__)
    // four frames at a time. The fractions run in a vector (their low 32 bits wrap as the cursor's do); each
    // frame's pair of source frames is one load, and the pairs are spread into a and b by shifts
    const __m128 scale4 = _mm_set1_ps(scale);
    const __m128 sixteen = _mm_set1_ps(65536.0f);
    const __m128i lowHalf = _mm_set1_epi32(0xFFFF);
    __m128i fraction = _mm_setr_epi32(int(uint32_t(cursor)), int(uint32_t(cursor + step)),
                                      int(uint32_t(cursor + 2 * step)), int(uint32_t(cursor + 3 * step)));
    const __m128i fractionStep = _mm_set1_epi32(int(uint32_t(4 * step)));
    for (; i + 4 <= count; i += 4)
    {
        const int16_t* at0 = pcm + kWidth * DWORD(cursor >> 32);
        const int16_t* at1 = pcm + kWidth * DWORD((cursor + step) >> 32);
        const int16_t* at2 = pcm + kWidth * DWORD((cursor + 2 * step) >> 32);
        const int16_t* at3 = pcm + kWidth * DWORD((cursor + 3 * step) >> 32);
        cursor += 4 * step;
        // the fractions as floats, rounded once as a direct conversion rounds them: both 16-bit halves are
        // exact, and so is the high one's scaling
        __m128 high = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(fraction, 16)), sixteen);
        __m128 t = _mm_mul_ps(_mm_add_ps(high, _mm_cvtepi32_ps(_mm_and_si128(fraction, lowHalf))), scale4);
        fraction = _mm_add_epi32(fraction, fractionStep);
        if constexpr (Mono)
        {
            // a0 b0 a1 b1 a2 b2 a3 b3
            __m128i pairs = _mm_unpacklo_epi64(_mm_unpacklo_epi32(Load32(at0), Load32(at1)),
                                               _mm_unpacklo_epi32(Load32(at2), Load32(at3)));
            __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16));
            __m128 b = _mm_cvtepi32_ps(_mm_srai_epi32(pairs, 16));
            AddMono(left + i, right + i, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t)), gainsLeft,
                    gainsRight);
        }
        else
        {
            // for two frames: left a, right a of each, then left b, right b of each
            __m128i first = _mm_unpacklo_epi32(Load64(at0), Load64(at1));
            __m128i second = _mm_unpacklo_epi32(Load64(at2), Load64(at3));
            __m128 a01 = LowSamples(first), b01 = HighSamples(first);
            __m128 a23 = LowSamples(second), b23 = HighSamples(second);
            __m128 t01 = _mm_unpacklo_ps(t, t), t23 = _mm_unpackhi_ps(t, t);
            __m128 s01 = _mm_add_ps(a01, _mm_mul_ps(_mm_sub_ps(b01, a01), t01));
            __m128 s23 = _mm_add_ps(a23, _mm_mul_ps(_mm_sub_ps(b23, a23), t23));
            AddStereo(left + i, right + i, s01, s23, gainsLeft, gainsRight);
        }
    }
#endif
    for (; i < count; ++i, cursor += step)
    {
        float t = FractionOf(cursor) * scale;
        const int16_t* at = pcm + kWidth * DWORD(cursor >> 32);
        float l = at[0];
        float r = at[kWidth - 1];
        left[i] += (l + (float(at[kWidth]) - l) * t) * gainLeft;
        right[i] += (r + (float(at[2 * kWidth - 1]) - r) * t) * gainRight;
    }
}

#if defined(OSTRA_MIX_AVX2)
// each lane's sample of sixteen, the first eight in first and the others in last
__attribute__((target("avx2"))) inline __m256i Pick(__m256i first, __m256i last, __m256i at)
{
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(first, at), _mm256_permutevar8x32_epi32(last, at),
                              _mm256_cmpgt_epi32(at, _mm256_set1_epi32(7)));
}

// The resampled mono span eight frames at a time where the processor has AVX2 and the step is below two
// frames, so that eight frames and the one after the last lie within sixteen samples from the first: those
// are read at once, and each lane picks its pair by its offset from the first. Each lane makes the
// operations of the loop above in the same order (no fused multiply-add), so the sums are the same. The
// sixteen samples must lie inside the buffer of the given frames. Returns the frames mixed.
__attribute__((target("avx2"))) DWORD MixMonoResampledWide(const int16_t* pcm, DWORD frames, float* left,
                                                           float* right, DWORD count, uint64_t cursor,
                                                           uint64_t step, float gainLeft, float gainRight)
{
    if (step >= 2 * kOne || count < 8) return 0;
    // the whole frames and the fraction of k steps, lane k
    alignas(32) int32_t whole[8], part[8];
    for (int k = 0; k < 8; ++k)
    {
        whole[k] = int32_t((uint64_t(k) * step) >> 32);
        part[k] = int32_t(uint32_t(uint64_t(k) * step));
    }
    const __m256i wholeSteps = _mm256_load_si256(reinterpret_cast<const __m256i*>(whole));
    const __m256i partSteps = _mm256_load_si256(reinterpret_cast<const __m256i*>(part));
    const __m256i bias = _mm256_set1_epi32(int32_t(0x80000000u));
    const __m256i biasedParts = _mm256_xor_si256(partSteps, bias);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
    const __m256 scale8 = _mm256_set1_ps(1.0f / float(kOne)), sixteen = _mm256_set1_ps(65536.0f);
    const __m256 gainsLeft = _mm256_set1_ps(gainLeft), gainsRight = _mm256_set1_ps(gainRight);
    DWORD i = 0;
    // the frames this span reads, its last one's follower included: the loads stay inside them, so none
    // reaches into a part of the buffer that is locked
    const uint64_t limit = std::min<uint64_t>(frames, ((cursor + step * (count - 1)) >> 32) + 2);
    for (; i + 8 <= count; i += 8, cursor += 8 * step)
    {
        const DWORD index = DWORD(cursor >> 32);
        if (index + 16 > limit) break;
        __m256i fraction = _mm256_add_epi32(_mm256_set1_epi32(int32_t(uint32_t(cursor))), partSteps);
        // a fraction that wrapped round (is below its lane's part, unsigned) carried one frame on
        __m256i carried = _mm256_cmpgt_epi32(biasedParts, _mm256_xor_si256(fraction, bias));
        __m256i offset = _mm256_sub_epi32(wholeSteps, carried);
        const __m256i first =
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pcm + index)));
        const __m256i last =
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pcm + index + 8)));
        __m256 a = _mm256_cvtepi32_ps(Pick(first, last, offset));
        __m256 b = _mm256_cvtepi32_ps(Pick(first, last, _mm256_add_epi32(offset, one)));
        __m256 high = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(fraction, 16)), sixteen);
        __m256 t = _mm256_mul_ps(_mm256_add_ps(high, _mm256_cvtepi32_ps(_mm256_and_si256(fraction, lowHalf))),
                                 scale8);
        __m256 sample = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), t));
        _mm256_storeu_ps(left + i,
                         _mm256_add_ps(_mm256_loadu_ps(left + i), _mm256_mul_ps(sample, gainsLeft)));
        _mm256_storeu_ps(right + i,
                         _mm256_add_ps(_mm256_loadu_ps(right + i), _mm256_mul_ps(sample, gainsRight)));
    }
    return i;
}

#endif

void MixMonoResampled(const int16_t* pcm, DWORD frames, float* left, float* right, DWORD count,
                      uint64_t cursor, uint64_t step, float gainLeft, float gainRight)
{
    DWORD done = 0;
#if defined(OSTRA_MIX_AVX2)
    if (platform::HasAvx2())
        done = MixMonoResampledWide(pcm, frames, left, right, count, cursor, step, gainLeft, gainRight);
#endif
    MixSpan<true, true>(pcm, left + done, right + done, count - done, cursor + step * done, step, gainLeft,
                        gainRight);
}

} // namespace

// whether mixing count frames from the cursor reads a frame of the locked part: the frames under the cursor
// and, when resampling, the one after the last
bool cMixBuffer::ReadsLockedPart(DWORD count) const
{
    if (lockFrames == 0 || count == 0) return false;
    const bool resample = step != kOne || (cursor & (kOne - 1)) != 0;
    uint64_t first = cursor >> 32;
    uint64_t read = ((cursor + step * (count - 1)) >> 32) - first + 1 + (resample ? 1 : 0);
    if (read >= frames) return true;
    DWORD from = DWORD(first % frames);
    return (lockStart + frames - from) % frames < read || (from + frames - lockStart) % frames < lockFrames;
}

void cMixBuffer::MixInto(float* left, float* right, DWORD count)
{
    if (!playing) return;
    if (ReadsLockedPart(count))
    {
        Skip(count);
        return;
    }
    const uint64_t end = uint64_t(frames) << 32;
    const auto* pcm = reinterpret_cast<const int16_t*>(samples);
    const bool mono = format.nChannels == 1;
    const bool resample = step != kOne || (cursor & (kOne - 1)) != 0;
    // spans stop before the last source frame (whose neighbour may be the first) and before an end
    const uint64_t lastFrame = end - kOne;
    const uint64_t spanLimit = step >= end ? 0 : std::min(lastFrame, end - step);
    const float scale = 1.0f / float(kOne);
    DWORD done = 0;
    while (done < count)
    {
        DWORD span = 0;
        if (cursor < spanLimit)
            span = step == 0
                       ? count - done
                       : DWORD(std::min<uint64_t>((spanLimit - cursor + step - 1) / step, count - done));
        if (span > 0)
        {
            float* l = left + done;
            float* r = right + done;
            if (mono)
                resample ? MixMonoResampled(pcm, frames, l, r, span, cursor, step, gainLeft, gainRight)
                         : MixSpan<true, false>(pcm, l, r, span, cursor, step, gainLeft, gainRight);
            else
                resample ? MixSpan<false, true>(pcm, l, r, span, cursor, step, gainLeft, gainRight)
                         : MixSpan<false, false>(pcm, l, r, span, cursor, step, gainLeft, gainRight);
            cursor += step * span;
            done += span;
            continue;
        }
        // one frame at the edge: the last source frame, or a step that reaches an end
        DWORD index = DWORD(cursor >> 32);
        // at the output rate the following frame counts for nothing and is not read (it may be locked)
        DWORD following = !resample ? index : index + 1 < frames ? index + 1 : (looping ? 0 : index);
        float t = FractionOf(cursor) * scale;
        if (mono)
        {
            float a = pcm[index];
            float s = a + (float(pcm[following]) - a) * t;
            left[done] += s * gainLeft;
            right[done] += s * gainRight;
        }
        else
        {
            float l = pcm[2 * index];
            float r = pcm[2 * index + 1];
            left[done] += (l + (float(pcm[2 * following]) - l) * t) * gainLeft;
            right[done] += (r + (float(pcm[2 * following + 1]) - r) * t) * gainRight;
        }
        ++done;
        cursor += step;
        if (cursor >= end)
        {
            if (!looping)
            {
                // a buffer played once stops at its end and starts from the beginning when played again
                playing = false;
                cursor = 0;
                return;
            }
            cursor %= end;
        }
    }
}

void cMixBuffer::Skip(uint64_t count)
{
    if (!playing) return;
    const unsigned __int128 end = uint64_t(frames) << 32;
    unsigned __int128 moved = cursor + (unsigned __int128)step * count;
    if (moved < end)
        cursor = uint64_t(moved);
    else if (looping)
        cursor = uint64_t(moved % end);
    else
    {
        playing = false;
        cursor = 0;
    }
}

// ---- devices

cSoundDevice::cSoundDevice(bool headless) : headless(headless)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    startCounter = now.QuadPart;
}

bool cSoundDevice::Open()
{
    if (headless) return true;
    client.mix = MixCallback;
    client.user = this;
    return platform::detail::SdlOpenAudio(&client, output);
}

cSoundDevice::~cSoundDevice()
{
    if (!headless && output) platform::detail::SdlCloseAudio(output);
}

ULONG cSoundDevice::Release()
{
    ULONG left = --refs;
    if (left == 0)
    {
        {
            std::lock_guard<std::mutex> hold(gDevicesMutex);
            if (previousDevice)
                previousDevice->nextDevice = nextDevice;
            else if (gDevices == this)
                gDevices = nextDevice;
            if (nextDevice) nextDevice->previousDevice = previousDevice;
        }
        delete this;
    }
    return left;
}

HRESULT cSoundDevice::SetCooperativeLevel(HWND window, DWORD level)
{
    if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    cooperativeLevel = level;
    return DS_OK;
}

HRESULT cSoundDevice::CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* out, IUnknown* outer)
{
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (!desc || desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER)
        return DSERR_UNSUPPORTED; // the mixer's output is not a buffer the engine can reach
    if (desc->dwFlags & (DSBCAPS_CTRL3D | DSBCAPS_CTRLFX | DSBCAPS_CTRLPOSITIONNOTIFY))
        return DSERR_UNSUPPORTED;
    const WAVEFORMATEX* f = desc->lpwfxFormat;
    if (!f) return DSERR_INVALIDPARAM;
    if (f->wFormatTag != WAVE_FORMAT_PCM || f->wBitsPerSample != 16 ||
        (f->nChannels != 1 && f->nChannels != 2) || f->nBlockAlign != f->nChannels * 2 ||
        f->nSamplesPerSec < DSBFREQUENCY_MIN || f->nSamplesPerSec > DSBFREQUENCY_MAX)
        return DSERR_BADFORMAT;
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
        desc->dwBufferBytes < f->nBlockAlign)
        return DSERR_INVALIDPARAM;
    // a new buffer is silent, as the platform's are
    BYTE* samples = static_cast<BYTE*>(std::calloc(desc->dwBufferBytes, 1));
    if (!samples) return DSERR_OUTOFMEMORY;
    auto* buffer = new cMixBuffer(this, *desc, samples);
    {
        std::lock_guard<std::mutex> hold(mutex);
        CatchUp();
        Link(buffer);
    }
    *out = buffer;
    return DS_OK;
}

void cSoundDevice::Link(cMixBuffer* buffer)
{
    buffer->next = buffers;
    buffer->previous = nullptr;
    if (buffers) buffers->previous = buffer;
    buffers = buffer;
}

void cSoundDevice::Unlink(cMixBuffer* buffer)
{
    if (buffer->previous)
        buffer->previous->next = buffer->next;
    else if (buffers == buffer)
        buffers = buffer->next;
    if (buffer->next) buffer->next->previous = buffer->previous;
    buffer->next = buffer->previous = nullptr;
}

void cSoundDevice::MixFrames(int16_t* stereo, DWORD count)
{
    // the chunk's left side, then its right one
    float left[kChunkFrames], right[kChunkFrames];
    while (count > 0)
    {
        DWORD n = std::min(count, kChunkFrames);
        std::memset(left, 0, sizeof(float) * n);
        std::memset(right, 0, sizeof(float) * n);
        for (cMixBuffer* b = buffers; b; b = b->next)
            b->MixInto(left, right, n);
        ToSamples(left, right, stereo, n);
        stereo += 2 * n;
        count -= n;
    }
}

void cSoundDevice::Mix(int16_t* stereo, DWORD frames)
{
    MixFrames(stereo, frames);
    mixedFrames += frames;
}

void cSoundDevice::MixCallback(void* user, int16_t* stereo, int frames)
{
    auto* device = static_cast<cSoundDevice*>(user);
    std::lock_guard<std::mutex> hold(device->mutex);
    device->Mix(stereo, DWORD(std::max(frames, 0)));
}

// the headless output: mixed into the capture while a test captures, else only the cursors move
void MixHeadless(cSoundDevice& device, cMixBuffer* buffers, uint64_t frames);

void cSoundDevice::CatchUp()
{
    if (!headless) return;
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    if (now.QuadPart <= startCounter || frequency.QuadPart <= 0) return;
    uint64_t due = uint64_t((unsigned __int128)(now.QuadPart - startCounter) * platform::kMixRate /
                            uint64_t(frequency.QuadPart));
    if (due <= clockFrames) return;
    uint64_t frames = due - clockFrames;
    clockFrames = due;
    uint64_t covered = std::min(frames, aheadFrames);
    aheadFrames -= covered;
    MixHeadless(*this, buffers, frames - covered);
}

void cSoundDevice::MixAhead(DWORD frames)
{
    if (!headless) return;
    CatchUp();
    aheadFrames += frames;
    MixHeadless(*this, buffers, frames);
}

void MixHeadless(cSoundDevice& device, cMixBuffer* buffers, uint64_t frames)
{
    if (frames == 0) return;
    std::lock_guard<std::mutex> hold(gCaptureMutex);
    if (!gCapturing)
    {
        for (cMixBuffer* b = buffers; b; b = b->next)
            b->Skip(frames);
        device.mixedFrames += frames;
        return;
    }
    size_t start = gCapture.size();
    gCapture.resize(start + 2 * frames);
    device.Mix(gCapture.data() + start, DWORD(frames));
}

} // namespace

HRESULT DirectSoundCreate8(LPCGUID, LPDIRECTSOUND8* out, IUnknown* outer)
{
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    {
        std::lock_guard<std::mutex> hold(gDevicesMutex);
        if (!gAvailable) return DSERR_NODRIVER;
    }
    auto* device = new cSoundDevice(platform::IsHeadless());
    if (!device->Open())
    {
        device->Release();
        return DSERR_NODRIVER;
    }
    std::lock_guard<std::mutex> hold(gDevicesMutex);
    device->nextDevice = gDevices;
    if (gDevices) gDevices->previousDevice = device;
    gDevices = device;
    *out = device;
    return DS_OK;
}

namespace platform
{

void SetSoundDeviceAvailable(bool available)
{
    std::lock_guard<std::mutex> hold(gDevicesMutex);
    gAvailable = available;
}

void MixSound(DWORD frames)
{
    std::lock_guard<std::mutex> hold(gDevicesMutex);
    for (cSoundDevice* d = gDevices; d; d = d->nextDevice)
    {
        std::lock_guard<std::mutex> device(d->mutex);
        d->MixAhead(frames);
    }
}

DWORD GetMixedFrames()
{
    std::lock_guard<std::mutex> hold(gDevicesMutex);
    if (!gDevices) return 0;
    std::lock_guard<std::mutex> device(gDevices->mutex);
    gDevices->CatchUp();
    return DWORD(gDevices->mixedFrames);
}

void StartSoundCapture()
{
    std::lock_guard<std::mutex> hold(gCaptureMutex);
    gCapture.clear();
    gCapturing = true;
}

std::vector<int16_t> StopSoundCapture()
{
    {
        // what is due on the clock belongs to the capture
        std::lock_guard<std::mutex> hold(gDevicesMutex);
        for (cSoundDevice* d = gDevices; d; d = d->nextDevice)
        {
            std::lock_guard<std::mutex> device(d->mutex);
            d->CatchUp();
        }
    }
    std::lock_guard<std::mutex> hold(gCaptureMutex);
    gCapturing = false;
    std::vector<int16_t> taken;
    taken.swap(gCapture);
    return taken;
}

bool WriteWaveFile(const std::string& path, const std::vector<int16_t>& stereo)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    auto put32 = [file](uint32_t v)
    {
        unsigned char b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
        std::fwrite(b, 1, 4, file);
    };
    auto put16 = [file](uint16_t v)
    {
        unsigned char b[2] = {BYTE(v), BYTE(v >> 8)};
        std::fwrite(b, 1, 2, file);
    };
    uint32_t dataBytes = uint32_t(stereo.size() * 2);
    std::fwrite("RIFF", 1, 4, file);
    put32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(16);
    put16(WAVE_FORMAT_PCM);
    put16(2);
    put32(kMixRate);
    put32(kMixRate * 4);
    put16(4);
    put16(16);
    std::fwrite("data", 1, 4, file);
    put32(dataBytes);
    for (int16_t s : stereo)
        put16(uint16_t(s));
    bool written = std::ferror(file) == 0;
    return std::fclose(file) == 0 && written;
}

} // namespace platform
