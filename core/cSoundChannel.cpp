#include "core/cSoundChannel.h"

#include "base/cMemoryPool.h"
#include "core/cConsole.h"
#include "core/cSoundData.h"
#include "core/cSoundManager.h"
#include "platform/files.h"
#include "platform/threads.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
const int kRate = 44100;
const int kMaxHoles = 64;       // damaged pages skipped in a row before a read counts as failed
const int kCancelPiece = 32768; // bytes decoded between two looks at a cancel flag

// A decoded sample in 16 bits exactly as the library's own 16-bit reading gives it: scaled by 32768, rounded
// to the nearest whole number (ties to even) by the processor's conversion, then clipped. A value beyond the
// 32-bit range converts to the smallest integer and so clips to -32768, as it does there.
#if defined(__SSE2__)
inline int16_t ToPcm16(float sample)
{
    return int16_t(std::clamp(_mm_cvtss_si32(_mm_set_ss(sample * 32768.0f)), -32768, 32767));
}
inline __m128i ToPcm32x4(const float* samples)
{
    return _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(samples), _mm_set1_ps(32768.0f)));
}
#else
inline int16_t ToPcm16(float sample)
{
    float scaled = sample * 32768.0f;
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return -32768;
    return int16_t(std::clamp<long>(std::lrint(scaled), -32768, 32767));
}
#endif

// frames of the decoder's planes (one per channel of the file) into interleaved 16-bit frames of the given
// channel count: one channel is heard on both sides, more are averaged into fewer
void ToPcm(float* const* planes, int from, int frames, int16_t* out, int channels)
{
    int i = 0;
#if defined(__SSE2__)
    if (from == 1 && channels == 1)
        for (; i + 8 <= frames; i += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_packs_epi32(ToPcm32x4(planes[0] + i), ToPcm32x4(planes[0] + i + 4)));
    else if (from == 2 && channels == 2)
        for (; i + 4 <= frames; i += 4)
        {
            // four left samples, then four right ones, woven into four frames
            __m128i sides = _mm_packs_epi32(ToPcm32x4(planes[0] + i), ToPcm32x4(planes[1] + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                             _mm_unpacklo_epi16(sides, _mm_srli_si128(sides, 8)));
        }
#endif
    for (; i < frames; ++i)
    {
        int16_t* frame = out + i * channels;
        if (from == channels)
            for (int c = 0; c < channels; ++c)
                frame[c] = ToPcm16(planes[c][i]);
        else if (from == 1)
            frame[0] = frame[1] = ToPcm16(planes[0][i]); // mono into stereo
        else
        {
            int sum = 0;
            for (int c = 0; c < from; ++c)
                sum += ToPcm16(planes[c][i]);
            for (int c = 0; c < channels; ++c)
                frame[c] = int16_t(sum / from);
        }
    }
}
} // namespace

// A stream's next blocks, decoded on a thread of its own while the block before them plays: the decoding
// function is given at construction, and from Request on it owns whatever it decodes from (the channel's
// stream) until Stop has returned. Two blocks are kept ready, so the thread goes on decoding while the owner
// is slow to take one. Take waits for a block that is not ready, so the blocks come in the order and with the
// bytes of decoding each one on the spot. The thread lives as long as this object.
class cDecodeAhead
{
public:
    using Decoder = void (*)(void* owner, BYTE* out, int bytes, const std::atomic<bool>* cancel);

    cDecodeAhead(Decoder decoder, void* owner, int bytes) : decoder(decoder), owner(owner), bytes(bytes)
    {
        for (BYTE*& block : blocks)
            block = NEW BYTE[bytes];
        thread = CreateThread(nullptr, 0, &cDecodeAhead::Main, this, 0, nullptr);
    }
    ~cDecodeAhead()
    {
        Stop();
        if (thread)
        {
            {
                std::lock_guard<std::mutex> hold(mutex);
                quit = true;
            }
            changed.notify_all();
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        for (BYTE* block : blocks)
            delete[] block;
    }
    cDecodeAhead(const cDecodeAhead&) = delete;
    cDecodeAhead& operator=(const cDecodeAhead&) = delete;

    bool HasThread() const { return thread != nullptr; }
    // blocks are being decoded or are ready; only the owner writes active, so it may read it unlocked
    bool IsRequested() const { return active; }

    void Request()
    {
        {
            std::lock_guard<std::mutex> hold(mutex);
            active = true;
        }
        changed.notify_all();
    }

    // the next block into out (up to the block's size); the thread decodes the one after it meanwhile
    void Take(BYTE* out, int size)
    {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [this] { return ready > 0; });
        // the thread writes only into the other block while this one counts as ready
        const BYTE* block = blocks[next];
        hold.unlock();
        std::memcpy(out, block, size_t(std::min(size, bytes)));
        hold.lock();
        next ^= 1;
        --ready;
        hold.unlock();
        changed.notify_all();
    }

    // ends a block being decoded early, waits until the thread has let go of the owner's stream and drops the
    // blocks decoded
    void Stop()
    {
        std::unique_lock<std::mutex> hold(mutex);
        active = false;
        cancel = true;
        changed.wait(hold, [this] { return !decoding; });
        cancel = false;
        ready = 0;
        next = 0;
    }

private:
    static DWORD WINAPI Main(LPVOID self)
    {
        auto* me = static_cast<cDecodeAhead*>(self);
        std::unique_lock<std::mutex> hold(me->mutex);
        for (;;)
        {
            me->changed.wait(hold, [me] { return me->quit || (me->active && me->ready < 2); });
            if (me->quit) return 0;
            BYTE* block = me->blocks[(me->next + me->ready) % 2];
            me->decoding = true;
            hold.unlock();
            me->decoder(me->owner, block, me->bytes, &me->cancel);
            hold.lock();
            me->decoding = false;
            if (!me->cancel) ++me->ready;
            me->changed.notify_all();
        }
    }

    Decoder decoder;
    void* owner;
    const int bytes;
    BYTE* blocks[2]; // owned
    HANDLE thread = nullptr;
    std::mutex mutex; // guards what follows
    std::condition_variable changed;
    bool active = false;   // decoding ahead until Stop; written by the owner only
    bool decoding = false; // the thread is in the decoder
    bool quit = false;
    int ready = 0; // blocks decoded and not taken, from next on
    int next = 0;
    std::atomic<bool> cancel{false};
};

cSoundChannel::cSoundChannel(IDirectSound8* device, int bufferSize, int channels)
    : buffer(nullptr), level(1.0f), fadeTarget(1.0f), fadeRate(0.0f), pan(0.0f), frequency(1.0f), loop(false),
      volume(1.0f), soundData(nullptr), streamOpen(false), streaming(false), cursorHalf(false),
      pendingSwitch(0), fadeInTime(0.0f), requestedLevel(0.0f), startOffset(0), dataPosition(0),
      playing(false), heardBytes(0), lastCursor(0), ahead(nullptr)
{
    std::memset(&stream, 0, sizeof stream);
    std::memset(&format, 0, sizeof format);
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = WORD(channels);
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = WORD(channels * 2);
    format.nAvgBytesPerSec = kRate * format.nBlockAlign;
    std::memset(&description, 0, sizeof description);
    description.dwSize = sizeof description;
    description.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    description.dwBufferBytes = DWORD(bufferSize);
    description.lpwfxFormat = &format;
    if (!device || device->CreateSoundBuffer(&description, &buffer, nullptr) != DS_OK)
    {
        buffer = nullptr;
        Log("Sound channel: cannot create its buffer.", 2);
    }
}

cSoundChannel::~cSoundChannel()
{
    CloseStream();
    delete ahead;
    if (buffer) buffer->Release();
}

void cSoundChannel::ApplyVolume()
{
    if (!buffer) return;
    double attenuation = 100.0 - 100.0 * std::pow(100.0, 1.0 - double(level) * double(volume));
    // a factor above 1 or below 0 would be refused by the buffer and leave the old volume in place
    LONG value = LONG(std::clamp(std::trunc(attenuation), double(DSBVOLUME_MIN), double(DSBVOLUME_MAX)));
    buffer->SetVolume(value);
}

void cSoundChannel::SetVolume(float v)
{
    volume = v;
    ApplyVolume();
}

void cSoundChannel::SetLevel(float l)
{
    level = fadeTarget = l;
    ApplyVolume();
}

void cSoundChannel::FadeTo(float target, float seconds)
{
    if (seconds <= 0.0f)
    {
        level = fadeTarget = target;
        fadeRate = 0.0f;
        // no fade runs to apply it, and a stream that was just opened is still silent
        ApplyVolume();
        return;
    }
    fadeTarget = target;
    fadeRate = 1.0f / seconds;
}

void cSoundChannel::SetPan(float p)
{
    pan = std::clamp(p, -1.0f, 1.0f);
    if (buffer) buffer->SetPan(LONG(pan * 10000.0f));
}

void cSoundChannel::SetFrequency(float f)
{
    frequency = f;
    double hertz = std::trunc(double(f) * kRate);
    if (buffer)
        buffer->SetFrequency(DWORD(std::clamp(hertz, double(DSBFREQUENCY_MIN), double(DSBFREQUENCY_MAX))));
}

void cSoundChannel::Play(bool looping)
{
    if (!buffer) return;
    buffer->SetCurrentPosition(0);
    buffer->Play(0, 0, looping ? DSBPLAY_LOOPING : 0);
}

void cSoundChannel::Stop()
{
    if (buffer)
    {
        buffer->SetVolume(DSBVOLUME_MIN);
        buffer->Stop();
        buffer->SetCurrentPosition(0);
    }
    soundData = nullptr;
    playing = false;
}

bool cSoundChannel::IsBufferPlaying()
{
    DWORD status = 0;
    if (buffer) buffer->GetStatus(&status);
    return (status & DSBSTATUS_PLAYING) != 0;
}

int cSoundChannel::GetPlayPosition()
{
    DWORD play = 0;
    if (buffer) buffer->GetCurrentPosition(&play, nullptr);
    return int(play);
}

bool cSoundChannel::IsInSecondHalf()
{
    return GetPlayPosition() >= int(description.dwBufferBytes / 2);
}

bool cSoundChannel::LockHalf(bool second, void** audio, DWORD* bytes)
{
    DWORD half = description.dwBufferBytes / 2;
    return buffer && buffer->Lock(second ? half : 0, half, audio, bytes, nullptr, nullptr, 0) == DS_OK;
}

bool cSoundChannel::LockAll(void** audio, DWORD* bytes)
{
    return buffer && buffer->Lock(0, description.dwBufferBytes, audio, bytes, nullptr, nullptr, 0) == DS_OK;
}

void cSoundChannel::Unlock(void* audio, DWORD bytes)
{
    if (buffer) buffer->Unlock(audio, bytes, nullptr, 0);
}

void cSoundChannel::FillFromSound(BYTE* out, int bytes)
{
    const int size = soundData ? soundData->size : 0;
    while (bytes > 0)
    {
        if (dataPosition >= size)
        {
            if (!loop || size == 0)
            {
                std::memset(out, 0, bytes);
                return;
            }
            dataPosition = 0;
        }
        int n = std::min(bytes, size - dataPosition);
        std::memcpy(out, soundData->data + dataPosition, n);
        dataPosition += n;
        out += n;
        bytes -= n;
    }
}

void cSoundChannel::PlayEffect(const cString& name, float newLevel, float newPan, float newFrequency,
                               bool looping)
{
    if (playing) Stop();
    cSoundManager* manager = GetSoundManager();
    cSoundData* data = manager ? manager->GetSoundData(name) : nullptr;
    loop = looping;
    if (!data || !buffer) return;
    soundData = data;
    playing = true;
    void* audio;
    DWORD bytes;
    if (!LockAll(&audio, &bytes))
    {
        Stop();
        return;
    }
    dataPosition = 0;
    FillFromSound(static_cast<BYTE*>(audio), int(bytes));
    Unlock(audio, bytes);
    cursorHalf = false;
    heardBytes = 0;
    lastCursor = 0;
    // a short sound that does not loop plays the buffer once; a longer one runs it as a ring and streams
    Play(data->size < int(description.dwBufferBytes) ? looping : true);
    level = fadeTarget = newLevel;
    ApplyVolume();
    SetFrequency(newFrequency);
    SetPan(newPan);
}

void cSoundChannel::UpdateEffect()
{
    if (!soundData)
    {
        playing = false;
        return;
    }
    const int bufferBytes = int(description.dwBufferBytes);
    if (!loop)
    {
        if (!IsBufferPlaying())
        {
            soundData = nullptr;
            playing = false;
            return;
        }
        // the sound is over once its last byte has been heard, whichever half that byte was copied to
        int cursor = GetPlayPosition();
        heardBytes += (cursor - lastCursor + bufferBytes) % bufferBytes;
        lastCursor = cursor;
        if (heardBytes >= soundData->size)
        {
            Stop();
            return;
        }
    }
    // once a sound that does not loop has been copied whole, the half it left plays silence until its end
    RefillPlayedHalf(&cSoundChannel::FillFromSound);
}

int cSoundChannel::OpenVorbis(const cString& path, OggVorbis_File* file)
{
    std::string disk = platform::ResolvePath(path.CStr());
    FILE* f = std::fopen(disk.c_str(), "rb");
    if (!f) return 1;
    if (ov_open_callbacks(f, file, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0)
    {
        // a failed open leaves the file to its caller
        std::fclose(f);
        std::memset(file, 0, sizeof *file);
        return 2;
    }
    return 0;
}

int cSoundChannel::Decode(OggVorbis_File* file, BYTE* out, int bytes, int channels)
{
    int written = 0;
    int holes = 0;
    while (written < bytes)
    {
        vorbis_info* current = ov_info(file, -1);
        if (!current || current->channels < 1) return written > 0 ? written : -1;
        int room = (bytes - written) / (channels * 2); // frames
        if (room == 0) break;
        float** planes = nullptr;
        int link = 0;
        long got = ov_read_float(file, &planes, room, &link);
        if (got == OV_HOLE && ++holes <= kMaxHoles) continue;
        if (got < 0) return written > 0 ? written : -1;
        if (got == 0) break;
        holes = 0;
        // the planes are the decoded link's: without its channel count they cannot be read
        vorbis_info* info = ov_info(file, link);
        int from = info ? info->channels : 0;
        if (from < 1) return written > 0 ? written : -1;
        int frames = std::min<int>(int(got), room);
        ToPcm(planes, from, frames, reinterpret_cast<int16_t*>(out + written), channels);
        written += frames * channels * 2;
    }
    return written;
}

void cSoundChannel::FillFromStream(BYTE* out, int bytes)
{
    DecodeStream(this, out, bytes, nullptr);
}

void cSoundChannel::FillFromAhead(BYTE* out, int bytes)
{
    ahead->Take(out, bytes);
}

void cSoundChannel::DecodeStream(void* channel, BYTE* out, int bytes, const std::atomic<bool>* cancel)
{
    // a piece ends where the decoder's reading would have gone on: the bytes are the same as in one call
    cSoundChannel& me = *static_cast<cSoundChannel*>(channel);
    OggVorbis_File& stream = me.stream;
    const int piece = cancel ? kCancelPiece - kCancelPiece % (2 * me.format.nChannels) : bytes;
    int filled = 0;
    bool restarted = false;
    while (filled < bytes)
    {
        if (cancel && *cancel) return;
        int n = me.streamOpen
                    ? Decode(&stream, out + filled, std::min(piece, bytes - filled), me.format.nChannels)
                    : -1;
        if (n > 0)
        {
            filled += n;
            restarted = false;
            continue;
        }
        // the end of the file, or a page the decoder cannot read: music loops, so it goes on from the start;
        // a file that gives nothing even from its start fills the rest with silence
        if (restarted || !me.streamOpen || ov_pcm_seek(&stream, 0) != 0)
        {
            std::memset(out + filled, 0, bytes - filled);
            return;
        }
        restarted = true;
    }
}

void cSoundChannel::PlayStream(const cString& name, float newLevel, int switchMode, float fadeSeconds,
                               int offset)
{
    cString path = cString("Data/Audio/") + name + ".ogg";
    if (path == fileName) return;
    fileName = path;
    fadeInTime = fadeSeconds;
    pendingSwitch = switchMode;
    startOffset = offset;
    requestedLevel = newLevel;
    if (fadeSeconds <= 0.0f)
    {
        level = fadeTarget = 0.0f;
        fadeRate = 0.0f;
    }
    else
    {
        fadeTarget = 0.0f;
        fadeRate = 1.0f / fadeSeconds;
    }
}

void cSoundChannel::OpenStream(int offset)
{
    CloseStream();
    int opened = OpenVorbis(fileName, &stream);
    if (opened != 0)
    {
        if (opened == 2) Log(cString("'") + fileName + "' is not an Ogg Vorbis file.", 2);
        if (playing)
        {
            level = fadeTarget = 0.0f;
            ApplyVolume();
            Stop();
        }
        fadeTarget = 0.0f;
        fadeInTime = 0.0f;
        pendingSwitch = 0;
        return;
    }
    streamOpen = true;
    streaming = true;
    playing = true;
    vorbis_info* info = ov_info(&stream, -1);
    if (info && int(info->rate) != kRate)
        Log(cString("'") + fileName + "' is sampled at " + cString::FromInt(int(info->rate), 0) +
                " Hz, not 44100 Hz: it plays at the wrong speed.",
            2);
    void* audio;
    DWORD bytes;
    if (!LockAll(&audio, &bytes)) return;
    if (offset > 0 && ov_pcm_seek(&stream, ogg_int64_t(offset / 4)) != 0) ov_pcm_seek(&stream, 0);
    FillFromStream(static_cast<BYTE*>(audio), int(bytes));
    Unlock(audio, bytes);
    cursorHalf = false;
    // the first refill's half is decoded from here on; without a thread, refills decode on the spot
    if (!ahead)
    {
        ahead = NEW cDecodeAhead(&cSoundChannel::DecodeStream, this, int(description.dwBufferBytes / 2));
        if (!ahead->HasThread())
        {
            delete ahead;
            ahead = nullptr;
        }
    }
    if (ahead) ahead->Request();
}

void cSoundChannel::CloseStream()
{
    if (!streamOpen) return;
    if (buffer)
    {
        buffer->SetVolume(DSBVOLUME_MIN);
        buffer->Stop();
        buffer->SetCurrentPosition(0);
    }
    playing = false;
    if (ahead) ahead->Stop();
    ov_clear(&stream); // closes the file too
    streamOpen = false;
}

void cSoundChannel::UpdateStream()
{
    RefillPlayedHalf(ahead && ahead->IsRequested() ? &cSoundChannel::FillFromAhead
                                                   : &cSoundChannel::FillFromStream);
}

void cSoundChannel::RefillPlayedHalf(void (cSoundChannel::*fill)(BYTE* out, int bytes))
{
    bool inSecond = IsInSecondHalf();
    if (inSecond == cursorHalf) return;
    void* audio;
    DWORD bytes;
    if (!LockHalf(cursorHalf, &audio, &bytes)) return;
    (this->*fill)(static_cast<BYTE*>(audio), int(bytes));
    Unlock(audio, bytes);
    cursorHalf = inSecond;
}

void cSoundChannel::Update(float dt)
{
    bool refill = true;
    if (pendingSwitch != 0 && (fadeRate == 0.0f || !playing))
    {
        OpenStream(startOffset);
        if (playing)
        {
            Play(true);
            cursorHalf = false;
            if (pendingSwitch == 1)
                SetLevel(requestedLevel);
            else if (pendingSwitch == 2)
                FadeTo(requestedLevel, fadeInTime);
        }
        else
            refill = false;
        pendingSwitch = 0;
        fadeInTime = 0.0f;
    }
    if (refill && playing)
    {
        if (streaming)
            UpdateStream();
        else
            UpdateEffect();
    }
    if (fadeRate != 0.0f)
    {
        if (level < fadeTarget)
        {
            level += fadeRate * dt;
            if (level >= fadeTarget)
            {
                level = fadeTarget;
                fadeRate = 0.0f;
            }
        }
        else if (level > fadeTarget)
        {
            level -= fadeRate * dt;
            if (level <= fadeTarget)
            {
                level = fadeTarget;
                fadeRate = 0.0f;
            }
        }
        else
            fadeRate = 0.0f;
        ApplyVolume();
    }
}
