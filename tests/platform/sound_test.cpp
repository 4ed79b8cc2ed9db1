/*
 * Exercises the DirectSound-style device, its buffers and the software mixer behind them through
 * their public calls. The fixture installs a test clock before it creates the device, so its tests
 * drive playback by advancing that clock or by mixing a chosen number of frames. The usual path is
 * to create a buffer, write samples through Lock and Unlock, play it, start a capture, mix, and
 * compare the captured interleaved stereo samples with computed values. Buffer offsets and cursors
 * are in bytes, while the mixer counts frames, so most expectations convert between the two. The
 * SoundOutput tests do without the fixture and choose the SDL backend through environment
 * variables, which works only if no backend has been chosen in the process yet.
 */
#include "platform/sound.h"
#include "platform/time.h"
#include "platform/win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace
{

// No window stands behind this value. It has to be non-null, because a null window is expected to
// be refused.
HWND const kWindow = reinterpret_cast<HWND>(1);
// Volume, pan and frequency can each be set only on a buffer created with the matching flag, so
// the helpers ask for all three by default.
const DWORD kCtrl = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;

// Builds a 16-bit PCM format whose derived fields agree with each other: stereo at 44100 gives a
// block of 4 bytes and 176400 bytes per second. Tests that need a bad format start from this and
// break one property.
WAVEFORMATEX Format(WORD channels, DWORD rate = 44100)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = WORD(channels * 2);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// Gives each test a fresh device under a test clock that starts from its default state. Buffers
// are not tracked here, so each test releases the ones it creates.
class SoundDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock goes in before the device is created, so that real time plays no part in the
        // cursors from the start.
        platform::SetTestClock(platform::TestClock{});
        ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
        ds->SetCooperativeLevel(kWindow, DSSCL_PRIORITY);
    }
    // Runs after a failed assertion too, so it also ends a capture that a test left running. The
    // null check covers a failed creation and a test that released the device itself.
    void TearDown() override
    {
        if (ds) ds->Release();
        platform::StopSoundCapture();
        platform::ClearTestClock();
    }

    // Returns a buffer whose reference the caller must release. The size is in bytes, not frames:
    // 1000 bytes of mono hold 500 frames.
    IDirectSoundBuffer* Create(WORD channels, DWORD bytes, DWORD flags = kCtrl)
    {
        WAVEFORMATEX f = Format(channels);
        DSBUFFERDESC d{};
        d.dwSize = sizeof d;
        d.dwFlags = flags;
        d.dwBufferBytes = bytes;
        d.lpwfxFormat = &f;
        IDirectSoundBuffer* b = nullptr;
        // A fatal assertion can't be used in a function that returns a value, so a failed creation
        // is recorded here and the null pointer goes back to the caller.
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        return b;
    }

    // writes samples (interleaved as the buffer's format) at a byte offset through Lock and Unlock
    static void Fill(IDirectSoundBuffer* b, DWORD offset, const std::vector<int16_t>& pcm)
    {
        void *p1, *p2;
        DWORD n1, n2;
        // A fatal failure here leaves only this helper. The calling test carries on.
        ASSERT_EQ(b->Lock(offset, DWORD(pcm.size() * 2), &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, pcm.data(), n1);
        // The second part exists only when the range wraps. It continues the source at byte n1,
        // where the first part stopped.
        if (p2) std::memcpy(p2, reinterpret_cast<const BYTE*>(pcm.data()) + n1, n2);
        ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }

    // Gives the play position as a byte offset: after 4410 mono frames it is 8820, after as many
    // stereo frames 17640.
    static DWORD PlayCursor(IDirectSoundBuffer* b)
    {
        DWORD play = 0, write = 0;
        b->GetCurrentPosition(&play, &write);
        return play;
    }

    // The fixture owns this reference. A test that releases it early must set it to null, or
    // TearDown would release it again.
    IDirectSound8* ds = nullptr;
};

TEST_F(SoundDevice, RefusesBadDescriptions)
{
    WAVEFORMATEX mono = Format(1), eightBit = Format(1), threeChannels = Format(3), badAlign = Format(2);
    // With the alignment changed to 1 as well, this format is consistent, so the bit depth alone
    // is the reason to refuse it.
    eightBit.wBitsPerSample = 8;
    eightBit.nBlockAlign = 1;
    // Two 16-bit channels need 4 bytes per frame, so 2 contradicts the other fields.
    badAlign.nBlockAlign = 2;
    // Each row after the first departs from a valid description in one respect, apart from the
    // primary buffer, which comes with neither size nor format.
    struct Case
    {
        const char* what;
        DWORD size, flags, bytes;
        WAVEFORMATEX* format;
        HRESULT expected;
    } cases[] = {
        {"good", sizeof(DSBUFFERDESC), kCtrl, 524288, &mono, DS_OK},
        {"wrong dwSize", 12, kCtrl, 524288, &mono, DSERR_INVALIDPARAM},
        {"no format", sizeof(DSBUFFERDESC), kCtrl, 524288, nullptr, DSERR_INVALIDPARAM},
        {"8-bit", sizeof(DSBUFFERDESC), kCtrl, 524288, &eightBit, DSERR_BADFORMAT},
        {"3 channels", sizeof(DSBUFFERDESC), kCtrl, 524288, &threeChannels, DSERR_BADFORMAT},
        {"block alignment", sizeof(DSBUFFERDESC), kCtrl, 524288, &badAlign, DSERR_BADFORMAT},
        {"too small", sizeof(DSBUFFERDESC), kCtrl, 2, &mono, DSERR_INVALIDPARAM},
        {"too large", sizeof(DSBUFFERDESC), kCtrl, DSBSIZE_MAX + 1u, &mono, DSERR_INVALIDPARAM},
        {"primary", sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, nullptr, DSERR_UNSUPPORTED},
    };
    for (const Case& c : cases)
    {
        DSBUFFERDESC d{};
        d.dwSize = c.size;
        d.dwFlags = c.flags;
        d.dwBufferBytes = c.bytes;
        d.lpwfxFormat = c.format;
        // Starts as a non-null dummy, so the check below proves that a refused call writes null to
        // the output and doesn't just leave it alone.
        IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(1);
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), c.expected) << c.what;
        EXPECT_EQ(b != nullptr, c.expected == DS_OK) << c.what;
        if (b) b->Release();
    }
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
}

TEST_F(SoundDevice, ThirtyTwoBuffersOfTheEnginesSizes)
{
    // One stereo buffer and 31 mono ones make 32. All are equally long: 1048576 / 4 and 524288 / 2
    // both give 262144 frames.
    std::vector<IDirectSoundBuffer*> buffers{Create(2, 1048576)};
    for (int i = 0; i < 31; ++i)
        buffers.push_back(Create(1, 524288));
    for (IDirectSoundBuffer* b : buffers)
    {
        ASSERT_NE(b, nullptr);
        // Starts at 1 so that a call that wrote nothing would be noticed. Zero means neither
        // playing nor looping.
        DWORD status = 1;
        EXPECT_EQ(b->GetStatus(&status), DS_OK);
        EXPECT_EQ(status, 0u);
    }
    // buffers keep the device alive after the device's own reference is gone
    ds->Release();
    // Keeps TearDown from releasing the device a second time.
    ds = nullptr;
    EXPECT_EQ(buffers[5]->SetVolume(-900), DS_OK);
    for (IDirectSoundBuffer* b : buffers)
        b->Release();
}

TEST_F(SoundDevice, NoDeviceWhenNoneIsAvailable)
{
    // The fixture's own device already exists at this point, so the switch is tested on a second
    // creation.
    platform::SetSoundDeviceAvailable(false);
    IDirectSound8* other = reinterpret_cast<IDirectSound8*>(1);
    EXPECT_EQ(DirectSoundCreate8(nullptr, &other, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(other, nullptr);
    // The fixture doesn't restore this setting, so it has to be switched back here for the tests
    // that follow.
    platform::SetSoundDeviceAvailable(true);
    ASSERT_EQ(DirectSoundCreate8(nullptr, &other, nullptr), DS_OK);
    other->Release();
}

TEST_F(SoundDevice, LockWrapsRoundTheEnd)
{
    // 1000 bytes of mono are a ring of 500 frames. The offsets and sizes passed to Lock below are
    // bytes.
    IDirectSoundBuffer* b = Create(1, 1000);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(800, 500, &p1, &n1, &p2, &n2, 0), DS_OK);
    // From byte 800 there are 200 bytes up to the end, and the other 300 of the 500 come from the
    // start.
    EXPECT_EQ(n1, 200u);
    EXPECT_EQ(n2, 300u);
    // The parts lie 800 bytes apart, which shows that the second one begins at byte 0 of the same
    // memory.
    EXPECT_EQ(static_cast<BYTE*>(p1) - static_cast<BYTE*>(p2), 800);
    // Kept as the base address, to turn a later locked pointer back into an offset.
    BYTE* start = static_cast<BYTE*>(p2);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);

    ASSERT_EQ(b->Lock(0, 500, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 500u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(n2, 0u);
    b->Unlock(p1, n1, p2, n2);

    // The flag overrides the size of 0. Only the sum is checked, so how the buffer is split into
    // two parts is left open.
    ASSERT_EQ(b->Lock(300, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1 + n2, 1000u);
    b->Unlock(p1, n1, p2, n2);

    // from the write cursor, 441 frames ahead of the play cursor, round the 500-frame ring
    b->Play(0, 0, DSBPLAY_LOOPING);
    platform::MixSound(100);
    ASSERT_EQ(b->Lock(0, 10, &p1, &n1, &p2, &n2, DSBLOCK_FROMWRITECURSOR), DS_OK);
    // Frame 541 wraps to frame 41 of the ring, which is byte 82.
    EXPECT_EQ(static_cast<BYTE*>(p1) - start, (100 + 441) % 500 * 2);
    b->Unlock(p1, n1, p2, n2);

    // Valid offsets end at 999, and a lock may not exceed the buffer's size. A range that wraps
    // also needs somewhere to return its second part, so the call with null for it is refused.
    EXPECT_EQ(b->Lock(1000, 10, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 1001, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(900, 200, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    // Unlock accepts only memory that belongs to the buffer, so an address on the stack is
    // refused.
    BYTE elsewhere[4];
    EXPECT_EQ(b->Unlock(elsewhere, 4, nullptr, 0), DSERR_INVALIDPARAM);
    b->Release();
}

TEST_F(SoundDevice, ControlsNeedTheirFlagsAndRanges)
{
    // Without any control flags even values within range are refused, and with a different error
    // from the one for bad values.
    IDirectSoundBuffer* plain = Create(1, 4410, 0);
    EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetPan(100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
    plain->Release();

    IDirectSoundBuffer* b = Create(1, 4410);
    // Volume can only attenuate, so its range ends at 0. Pan is limited on both sides, and 99 lies
    // just below the lowest frequency.
    EXPECT_EQ(b->SetVolume(DSBVOLUME_MIN - 1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(DSBPAN_RIGHT + 1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(DSBFREQUENCY_MAX + 1), DSERR_INVALIDPARAM);
    ASSERT_EQ(b->SetVolume(-900), DS_OK);
    ASSERT_EQ(b->SetPan(-10000), DS_OK);
    ASSERT_EQ(b->SetFrequency(22050), DS_OK);
    LONG volume = 0, pan = 0;
    DWORD frequency = 0;
    b->GetVolume(&volume);
    b->GetPan(&pan);
    b->GetFrequency(&frequency);
    EXPECT_EQ(volume, -900);
    EXPECT_EQ(pan, -10000);
    EXPECT_EQ(frequency, 22050u);
    // This special value restores the rate of the buffer's format, here 44100, after the change to
    // 22050.
    ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    b->GetFrequency(&frequency);
    EXPECT_EQ(frequency, 44100u);
    // The first argument of Play is reserved and must be 0. A position equal to the size is
    // already past the last byte.
    EXPECT_EQ(b->Play(1, 0, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetCurrentPosition(4410), DSERR_INVALIDPARAM);
    b->Release();
}

TEST_F(SoundDevice, CursorsFollowTheClock)
{
    IDirectSoundBuffer* once = Create(1, 44100 * 2);     // one second
    IDirectSoundBuffer* loop = Create(2, 44100 * 4 / 2); // half a second, stereo
    IDirectSoundBuffer* slow = Create(1, 44100 * 2);
    // At half the format's rate, this buffer's cursor covers half as many frames in the same time.
    slow->SetFrequency(22050);
    once->Play(0, 0, 0);
    loop->Play(0, 0, DSBPLAY_LOOPING);
    slow->Play(0, 0, DSBPLAY_LOOPING);

    // 100 ms are 4410 output frames. The slow buffer moves 2205 of its own, and the stereo one 4
    // bytes for each frame.
    platform::AdvanceTestClock(100);
    EXPECT_EQ(PlayCursor(once), 4410u * 2);
    EXPECT_EQ(PlayCursor(loop), 4410u * 4);
    EXPECT_EQ(PlayCursor(slow), 2205u * 2);
    DWORD play, write;
    once->GetCurrentPosition(&play, &write);
    EXPECT_EQ(write, play + 441 * 2); // the write cursor runs ahead of a playing buffer

    platform::AdvanceTestClock(600);
    DWORD status = 0;
    loop->GetStatus(&status);
    EXPECT_EQ(status, DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    // After 700 ms, 30870 frames have played. Less one whole loop of 22050 that leaves 8820
    // frames, or byte 35280.
    EXPECT_EQ(PlayCursor(loop), 44100u * 7 / 10 % 22050 * 4);

    platform::AdvanceTestClock(400); // 1.1 s: the buffer played once has ended and rewound
    once->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(PlayCursor(once), 0u);

    // stop keeps the position; play continues from it
    slow->Stop();
    DWORD stopped = PlayCursor(slow);
    platform::AdvanceTestClock(500);
    EXPECT_EQ(PlayCursor(slow), stopped);
    // An odd offset would fall inside a 16-bit sample, so it is rounded down to the start of its
    // frame.
    slow->SetCurrentPosition(1001);
    EXPECT_EQ(PlayCursor(slow), 1000u); // whole frames only

    // explicit mixing runs ahead of the clock, and the clock then catches up without mixing twice
    DWORD before = platform::GetMixedFrames();
    platform::MixSound(4410);
    EXPECT_EQ(platform::GetMixedFrames(), before + 4410);
    platform::AdvanceTestClock(100);
    EXPECT_EQ(platform::GetMixedFrames(), before + 4410);
    platform::AdvanceTestClock(100);
    EXPECT_EQ(platform::GetMixedFrames(), before + 8820);

    once->Release();
    loop->Release();
    slow->Release();
}

TEST_F(SoundDevice, MixesVolumePanAndChannels)
{
    // Volume and pan are in hundredths of a decibel, a gain of 10^(value / 2000): -600 gives about
    // 0.5012 and -2000 gives 0.1. Pan attenuates the side it points away from. In the last row
    // volume and pan both cut the left side, 12000 * 0.1 * 0.1 = 120, while the right loses only
    // the volume's share, -7000 * 0.1 = -700.
    struct Case
    {
        const char* what;
        WORD channels;
        int16_t left, right; // the buffer's samples (right unused for mono)
        LONG volume, pan;
        int expectLeft, expectRight;
    } cases[] = {
        {"full", 1, 10000, 0, 0, 0, 10000, 10000},
        {"-6 dB", 1, 10000, 0, -600, 0, 5012, 5012},
        {"-20 dB", 1, 10000, 0, -2000, 0, 1000, 1000},
        {"minimum is silence", 1, 32767, 0, DSBVOLUME_MIN, 0, 0, 0},
        {"the curve's bottom", 1, 32767, 0, -9900, 0, 0, 0},
        {"pan right", 1, 10000, 0, 0, DSBPAN_RIGHT, 0, 10000},
        {"pan left 20 dB", 1, 10000, 0, 0, -2000, 10000, 1000},
        {"stereo", 2, 12000, -7000, 0, 0, 12000, -7000},
        {"stereo panned", 2, 12000, -7000, -2000, 2000, 120, -700},
    };
    for (const Case& c : cases)
    {
        IDirectSoundBuffer* b = Create(c.channels, 4410 * c.channels * 2);
        std::vector<int16_t> pcm;
        for (int i = 0; i < 4410; ++i)
        {
            pcm.push_back(c.left);
            if (c.channels == 2) pcm.push_back(c.right);
        }
        Fill(b, 0, pcm);
        b->SetVolume(c.volume);
        b->SetPan(c.pan);
        b->Play(0, 0, DSBPLAY_LOOPING);
        platform::StartSoundCapture();
        platform::MixSound(100);
        std::vector<int16_t> heard = platform::StopSoundCapture();
        // The output is stereo even for a mono buffer, so 100 frames give 200 samples. Indices 100
        // and 101 are the two sides of frame 50.
        ASSERT_EQ(heard.size(), 200u) << c.what;
        EXPECT_NEAR(heard[100], c.expectLeft, 1) << c.what;
        EXPECT_NEAR(heard[101], c.expectRight, 1) << c.what;
        b->Release();
    }
}

TEST_F(SoundDevice, SumsClipsAndEndsOneShots)
{
    // The sizes are bytes: this one-shot lasts 100 frames, and the loop below lasts 1000, so the
    // loop outlasts the 300 frames mixed.
    IDirectSoundBuffer* a = Create(1, 200);
    IDirectSoundBuffer* b = Create(1, 2000);
    Fill(a, 0, std::vector<int16_t>(100, 30000));
    Fill(b, 0, std::vector<int16_t>(1000, 20000));
    a->Play(0, 0, 0);
    b->Play(0, 0, DSBPLAY_LOOPING);
    platform::StartSoundCapture();
    platform::MixSound(300);
    std::vector<int16_t> heard = platform::StopSoundCapture();
    ASSERT_EQ(heard.size(), 600u);
    // 30000 + 20000 exceeds 16 bits and must stop at the maximum, not wrap to a negative value.
    // The index 2 * n picks the left sample of frame n.
    EXPECT_EQ(heard[2 * 50], 32767);  // both together clip
    EXPECT_EQ(heard[2 * 99], 32767);  // the one-shot's last frame
    EXPECT_EQ(heard[2 * 100], 20000); // and nothing of it after its end
    EXPECT_EQ(heard[2 * 299], 20000);
    a->Release();
    b->Release();
}

TEST_F(SoundDevice, FrequencyRatioAndLoopSeam)
{
    // a ramp, looped: at twice the rate every other sample is heard, and the seam joins the end to the start
    IDirectSoundBuffer* b = Create(1, 200);
    std::vector<int16_t> ramp;
    for (int i = 0; i < 100; ++i)
        ramp.push_back(int16_t(i * 100));
    Fill(b, 0, ramp);
    b->SetFrequency(88200);
    b->Play(0, 0, DSBPLAY_LOOPING);
    platform::StartSoundCapture();
    platform::MixSound(120);
    std::vector<int16_t> heard = platform::StopSoundCapture();
    ASSERT_EQ(heard.size(), 240u);
    // Output frame i reads sample 2 * i of the ring: frame 60 reads 120 % 100 = 20, whose value is
    // 2000. 120 frames cross the seam twice.
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(heard[2 * i], (2 * i % 100) * 100) << i;

    // at half the rate the frames between are interpolated
    b->SetCurrentPosition(0);
    // Each output frame now advances half a sample, so the first three fall at 0, 0.5 and 1 and
    // give 0, 50 and 100.
    b->SetFrequency(22050);
    platform::StartSoundCapture();
    platform::MixSound(4);
    heard = platform::StopSoundCapture();
    EXPECT_EQ(heard[0], 0);
    EXPECT_EQ(heard[2], 50);
    EXPECT_EQ(heard[4], 100);
    b->Release();
}

TEST_F(SoundDevice, MixIsTheInterpolationOfEverySampleAtAnyRateAndSeam)
{
    // the mixer works in spans between a buffer's edges; what it gives must be, sample for sample, the linear
    // interpolation at each output frame's cursor, wrapped or stopped at the end, times the side's gain,
    // whatever the span lengths
    struct Case
    {
        WORD channels;
        bool looping;
        // 37 frames at 22050 move the cursor by 18.5, so the next rate starts halfway between two
        // samples.
        std::vector<DWORD> rates; // one after another, 37 frames each: a rate change leaves a fraction behind
        LONG volume = 0, pan = 0;
    };
    const Case cases[] = {
        {1, true, {44100}},          {2, true, {44100}, -700, 1300}, {1, true, {22050, 44100}, -150, -4000},
        {2, false, {33075, 44100}},  {1, true, {100000}, -1234, 0},  {2, true, {48000, 11025}, -300, -2500},
        {1, false, {44100}, 0, 600}, {1, true, {200000, 44100}},     {1, true, {37000, 52000}, -500, 2000},
    };
    // Short enough that most cases reach the end within a few spans of the mixer.
    const DWORD kFrames = 50;
    for (const Case& c : cases)
    {
        IDirectSoundBuffer* b = Create(c.channels, kFrames * 2 * c.channels);
        std::vector<int16_t> pcm(kFrames * c.channels);
        // Neighbouring samples differ widely (-9987, then -2068), so reading the wrong one can't
        // pass unnoticed. The values stay within 10000 either way.
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = int16_t((i * 7919 + 13) % 20000 - 10000);
        Fill(b, 0, pcm);
        b->SetVolume(c.volume);
        b->SetPan(c.pan);
        b->Play(0, 0, c.looping ? DSBPLAY_LOOPING : 0);
        // the volume in hundredths of a decibel on both sides, and the pan's on the far one
        auto gainOf = [](LONG hundredths) { return std::pow(10.0f, float(hundredths) / 2000.0f); };
        // Index 0 is the left side. A positive pan lowers the left gain and a negative one the
        // right, so neither gain exceeds 1.
        const float gains[2] = {gainOf(c.volume) * gainOf(c.pan > 0 ? -c.pan : 0),
                                gainOf(c.volume) * gainOf(c.pan < 0 ? c.pan : 0)};
        // Fixed point: the high 32 bits are the whole frame and the low 32 bits the fraction
        // between it and the next.
        uint64_t cursor = 0;
        const uint64_t end = uint64_t(kFrames) << 32;
        bool playing = true;
        std::vector<int16_t> expected;
        platform::StartSoundCapture();
        for (DWORD rate : c.rates)
        {
            b->SetFrequency(rate);
            // A rate of 44100 gives exactly one frame per step, and 22050 gives half a frame,
            // 2^31. The division truncates, and the mixer's cursor has to drift in the same way to
            // match exactly.
            const uint64_t step = (uint64_t(rate) << 32) / 44100;
            for (int f = 0; f < 37; ++f)
            {
                // Both sides stay at zero once a one-shot has ended. At 33075 and then 44100 that
                // happens 23 frames into the second span, leaving 14 silent ones.
                float left = 0.0f, right = 0.0f;
                if (playing)
                {
                    DWORD index = DWORD(cursor >> 32);
                    // The last frame of a loop blends into frame 0. A one-shot has nothing after
                    // it, so its last frame is blended with itself and holds its value.
                    DWORD next = index + 1 < kFrames ? index + 1 : (c.looping ? 0 : index);
                    float t = float(cursor & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
                    for (int side = 0; side < 2; ++side)
                    {
                        int ch = c.channels == 1 ? 0 : side;
                        float a = pcm[index * c.channels + ch];
                        float v = a + (float(pcm[next * c.channels + ch]) - a) * t;
                        (side == 0 ? left : right) = v * gains[side];
                    }
                    cursor += step;
                    // The remainder keeps the fraction and any overshoot, so a loop carries on
                    // past the seam without losing its place.
                    if (cursor >= end)
                    {
                        playing = c.looping;
                        cursor = c.looping ? cursor % end : 0;
                    }
                }
                // Rounds to the nearest integer. No clipping is needed, because samples within
                // 10000 and gains up to 1 can't leave the 16-bit range.
                expected.push_back(int16_t(std::lrint(left)));
                expected.push_back(int16_t(std::lrint(right)));
            }
            // Mixes just the frames computed above, before the next rate is set. The capture stays
            // open across the rates, so all spans end up in one sequence.
            platform::MixSound(37);
        }
        std::vector<int16_t> heard = platform::StopSoundCapture();
        ASSERT_EQ(heard.size(), expected.size());
        for (size_t i = 0; i < heard.size(); ++i)
            ASSERT_EQ(heard[i], expected[i])
                << "channels " << c.channels << ", rate " << c.rates[0] << ", sample " << i;
        b->Release();
    }
}

TEST_F(SoundDevice, LockedPartIsSilentUntilUnlockWhileTheRestPlays)
{
    IDirectSoundBuffer* b = Create(1, 2000);
    Fill(b, 0, std::vector<int16_t>(1000, 1234));
    b->Play(0, 0, DSBPLAY_LOOPING);
    // Each call captures afresh and moves the play cursor on, so the order of the calls below
    // decides which frames are heard.
    auto mix = [](DWORD frames)
    {
        platform::StartSoundCapture();
        platform::MixSound(frames);
        return platform::StopSoundCapture();
    };
    void *p1, *p2, *q1, *q2;
    DWORD n1, n2, m1, m2;
    // Bytes 1000 to 1999 are frames 500 to 999, the second half of the ring.
    ASSERT_EQ(b->Lock(1000, 1000, &p1, &n1, &p2, &n2, 0), DS_OK);
    std::fill_n(static_cast<int16_t*>(p1), 500, int16_t(9000));
    std::vector<int16_t> heard = mix(500);
    EXPECT_EQ(heard.front(), 1234) << "the unlocked half plays on";
    EXPECT_EQ(heard.back(), 1234);
    // These are frames 500 to 599. The cursor moves on through the silence, so the mix after
    // Unlock begins at frame 600.
    heard = mix(100);
    EXPECT_EQ(heard.front(), 0) << "heard before Unlock";
    EXPECT_EQ(heard.back(), 0);
    b->Unlock(p1, n1, p2, n2);
    heard = mix(100);
    EXPECT_EQ(heard.front(), 9000);
    EXPECT_EQ(heard.back(), 9000);

    // with two locks out, one of them wrapping round the end, nothing is read until both are back
    ASSERT_EQ(b->Lock(0, 200, &p1, &n1, &p2, &n2, 0), DS_OK);
    // This takes 400 bytes at the end and 400 at the start, overlapping the first lock. The cursor
    // stands at frame 700, outside both ranges, and still the buffer is silent.
    ASSERT_EQ(b->Lock(1600, 800, &q1, &m1, &q2, &m2, 0), DS_OK);
    EXPECT_EQ(mix(10)[0], 0);
    b->Unlock(p1, n1, p2, n2);
    EXPECT_EQ(mix(10)[0], 0);
    b->Unlock(q1, m1, q2, m2);
    EXPECT_EQ(mix(10)[0], 9000);
    b->Release();
}

TEST_F(SoundDevice, CaptureFollowsTheClockAndWritesAWaveFile)
{
    IDirectSoundBuffer* b = Create(1, 2000);
    Fill(b, 0, std::vector<int16_t>(1000, 1234));
    b->Play(0, 0, DSBPLAY_LOOPING);
    platform::StartSoundCapture();
    platform::AdvanceTestClock(250);
    std::vector<int16_t> heard = platform::StopSoundCapture();
    // 250 ms at 44100 are 11025 frames of two samples each, captured without any explicit mix.
    ASSERT_EQ(heard.size(), 2u * 11025);
    EXPECT_EQ(heard.back(), 1234);

    std::string path = testing::TempDir() + "capture.wav";
    ASSERT_TRUE(platform::WriteWaveFile(path, heard));
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The canonical header takes 44 bytes. The sample rate is at offset 24 and the size of the
    // data at offset 40.
    ASSERT_EQ(bytes.size(), 44u + heard.size() * 2);
    EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
    EXPECT_EQ(std::string(bytes.data() + 8, 8), "WAVEfmt ");
    uint32_t rate, dataBytes;
    std::memcpy(&rate, bytes.data() + 24, 4);
    std::memcpy(&dataBytes, bytes.data() + 40, 4);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(dataBytes, heard.size() * 2);
    std::remove(path.c_str());
    b->Release();
}

// The SDL output, on SDL's own dummy driver: a real audio thread pulls the mix in real time.
TEST(SoundOutput, SdlAudioThreadMovesTheCursor)
{
    // Both variables must be set before IsHeadless is asked, since the backend can't be changed
    // once it has been chosen.
    setenv("OSTRA_PLATFORM", "sdl", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (platform::IsHeadless()) GTEST_SKIP() << "the SDL backend was chosen already";
    IDirectSound8* ds = nullptr;
    if (DirectSoundCreate8(nullptr, &ds, nullptr) != DS_OK) GTEST_SKIP() << "SDL has no dummy audio driver";
    WAVEFORMATEX f = Format(1);
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = kCtrl;
    d.dwBufferBytes = 524288;
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    b->Play(0, 0, DSBPLAY_LOOPING);
    DWORD play = 0;
    // The audio thread runs in real time, so this polls for up to about two seconds and stops as
    // soon as the cursor has moved.
    for (int i = 0; i < 100 && play == 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        b->GetCurrentPosition(&play, nullptr);
    }
    EXPECT_GT(play, 0u);
    b->Release();
    ds->Release(); // closes the output and waits for its thread
}

TEST(SoundOutput, SdlWithoutAudioOutputHasNoDevice)
{
    setenv("OSTRA_PLATFORM", "sdl", 1);
    // A driver name that SDL doesn't know makes opening the output fail, which must be reported as
    // a missing driver, with the pointer set to null.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    if (platform::IsHeadless()) GTEST_SKIP() << "the SDL backend was chosen already";
    IDirectSound8* ds = reinterpret_cast<IDirectSound8*>(1);
    EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
}

} // namespace
