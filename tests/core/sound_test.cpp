// Sound channels and the sound manager on the headless mixer: effects and music from Ogg Vorbis files the
// tests encode themselves, heard through the mixer's capture while a test clock runs the frames.
#include "core/cConsole.h"
#include "core/cInterpreter.h"
#include "core/cOstra.h"
#include "core/cSoundChannel.h"
#include "core/cSoundData.h"
#include "core/cSoundManager.h"
#include "core/entry.h"
#include "platform/sound.h"
#include "platform/threads.h"
#include "platform/time.h"
#include "platform/win.h"
#include "render/cScreen.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/ScratchFolder.h"
#include "tools/common/TextureFile.h"
#include "tools/common/VorbisEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

const double kPi = 3.14159265358979323846;

// Encodes frames of sound(frame, channel) in [-1, 1] as an Ogg Vorbis file.
bool Encode(const std::filesystem::path& path, int channels, int rate, int frames,
            const std::function<float(int, int)>& sound)
{
    std::vector<uint8_t> bytes;
    auto sample = [&sound](size_t frame, int channel) { return sound(int(frame), channel); };
    if (!tools::EncodeVorbis(bytes, channels, rate, size_t(frames), 0.8f, 1, nullptr, sample)) return false;
    std::filesystem::create_directories(path.parent_path());
    return tools::WriteWholeFile(path, bytes);
}

std::function<float(int, int)> Tone(double hertz, float amplitude, int rate = 44100)
{
    return [=](int frame, int) { return amplitude * float(std::sin(2.0 * kPi * hertz * frame / rate)); };
}

// the left channel's RMS over [from, to) seconds of a capture
double Loudness(const std::vector<int16_t>& heard, double from, double to)
{
    size_t a = size_t(from * 44100), b = std::min(heard.size() / 2, size_t(to * 44100));
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += double(heard[2 * i]) * heard[2 * i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
}

// the tone's frequency from the left channel's upward zero crossings over [from, to) seconds
double Pitch(const std::vector<int16_t>& heard, double from, double to)
{
    size_t a = size_t(from * 44100), b = std::min(heard.size() / 2, size_t(to * 44100));
    int crossings = 0;
    for (size_t i = a + 1; i < b; ++i)
        if (heard[2 * (i - 1)] < 0 && heard[2 * i] >= 0) ++crossings;
    return crossings / (double(b - a) / 44100);
}

// The music as the decoder gives it, from a frame on, looping as the channel loops it
std::vector<int16_t> DecodedMusic(const std::string& name, int fromFrame, size_t frames)
{
    std::vector<int16_t> decoded;
    OggVorbis_File file;
    if (cSoundChannel::OpenVorbis(cString(("Data/Audio/" + name + ".ogg").c_str()), &file) != 0)
        return decoded;
    if (fromFrame > 0) ov_pcm_seek(&file, fromFrame);
    std::vector<BYTE> bytes(4096);
    while (decoded.size() < 2 * frames)
    {
        int n = cSoundChannel::Decode(&file, bytes.data(), int(bytes.size()), 2);
        if (n <= 0 && ov_pcm_seek(&file, 0) != 0) break;
        const auto* pcm = reinterpret_cast<const int16_t*>(bytes.data());
        decoded.insert(decoded.end(), pcm, pcm + std::max(n, 0) / 2);
    }
    ov_clear(&file);
    decoded.resize(std::min(decoded.size(), 2 * frames));
    return decoded;
}

// the capture from a frame on against the music as decoded, at full volume
void ExpectHeardAsDecoded(const std::vector<int16_t>& heard, size_t fromFrame, const std::string& name,
                          int musicFrame, const std::string& what)
{
    ASSERT_GT(heard.size(), 2 * fromFrame) << what;
    size_t frames = heard.size() / 2 - fromFrame;
    std::vector<int16_t> expected = DecodedMusic(name, musicFrame, frames);
    ASSERT_EQ(expected.size(), 2 * frames) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(heard[2 * fromFrame + i], expected[i]) << what << ", sample " << i;
}

class SoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetTestClock(platform::TestClock{});
        platform::SetConsoleEchoed(false);
        console.Init();
        SetLogSink(&console);
    }

    void TearDown() override
    {
        delete manager;
        platform::StopSoundCapture();
        platform::SetSoundDeviceAvailable(true);
        platform::ClearTestClock();
        SetLogSink(nullptr);
    }

    void Make(const std::string& name, int channels, double seconds,
              const std::function<float(int, int)>& sound, int rate = 44100)
    {
        ASSERT_TRUE(Encode(folder.Path() / "Data" / "Audio" / (name + ".ogg"), channels, rate,
                           int(seconds * rate), sound));
    }

    void Start(float effects = 1.0f, float music = 1.0f)
    {
        manager = new cSoundManager;
        manager->SetMusicVolume(music);
        manager->SetSFXVolume(effects);
    }

    // frames of 20 ms, as the frame loop feeds the channels
    void Run(double seconds, const std::function<void(double)>& each = nullptr)
    {
        for (int i = 0, n = int(std::lround(seconds / 0.02)); i < n; ++i)
        {
            platform::AdvanceTestClock(20);
            manager->UpdateChannels(0.02f);
            now += 0.02;
            if (each) each(now);
        }
    }

    std::vector<std::string> Lines() { return LoggedLines(console); }

    static LONG BufferVolume(cSoundChannel* channel)
    {
        LONG v = 1;
        channel->GetBuffer()->GetVolume(&v);
        return v;
    }

    ScratchFolder folder{"ostra_sound_", {"Data/Audio"}};
    cConsole console;
    cSoundManager* manager = nullptr;
    double now = 0;
};

TEST_F(SoundTest, ShortEffectFreesItsChannelRightAfterItsEnd)
{
    Make("sfx/short", 1, 0.5, Tone(441, 0.5f)); // 44,100 bytes
    Start();
    platform::StartSoundCapture();
    cSoundChannel* channel = manager->PlaySound("sfx/short", 1.0f, 0.0f, 1.0f, false);
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(manager->GetSoundData("sfx/short"), nullptr);
    EXPECT_EQ(manager->GetSoundData("sfx/short")->size, 44100);
    double freed = -1;
    Run(1.0,
        [&](double t)
        {
            if (freed < 0 && !channel->IsPlaying()) freed = t;
        });
    EXPECT_GT(freed, 0.48);
    EXPECT_LT(freed, 0.53); // the first frame after its last byte was heard
    EXPECT_EQ(manager->GetFreeChannel(), channel);
    std::vector<int16_t> heard = platform::StopSoundCapture();
    EXPECT_GT(Loudness(heard, 0.40, 0.49), 8000);
    EXPECT_LT(Loudness(heard, 0.51, 1.0), 30);
}

TEST_F(SoundTest, LongEffectsAreHeardWhole)
{
    // longer than a half and longer than the whole 512 KiB buffer (5.9 s)
    for (double seconds : {4.0, 8.0})
    {
        std::string name = "sfx/long" + std::to_string(int(seconds));
        Make(name, 1, seconds, Tone(441, 0.5f));
        if (!manager) Start();
        platform::StartSoundCapture();
        cSoundChannel* channel = manager->PlaySound(name.c_str(), 1.0f, 0.0f, 1.0f, false);
        ASSERT_NE(channel, nullptr);
        double start = now, freed = -1;
        Run(seconds + 1.0,
            [&](double t)
            {
                if (freed < 0 && !channel->IsPlaying()) freed = t - start;
            });
        std::vector<int16_t> heard = platform::StopSoundCapture();
        for (double t = 0.0; t + 0.1 <= seconds - 0.02; t += 0.1)
            ASSERT_GT(Loudness(heard, t, t + 0.1), 8000) << name << " at " << t << " s";
        EXPECT_LT(Loudness(heard, seconds + 0.02, seconds + 1.0), 30) << name;
        EXPECT_GE(freed, seconds - 0.02) << name;
        EXPECT_LE(freed, seconds + 0.04) << name;
    }
}

TEST_F(SoundTest, MusicLoopsWithoutAGapOrAClick)
{
    // 441 whole cycles, so the file's end runs straight on into its start
    Make("music/loop", 2, 1.0, Tone(441, 0.4f));
    Start();
    platform::StartSoundCapture();
    manager->PlayMusic("music/loop", 1.0f, 1.0f, 1, 0);
    Run(7.0); // six loops of the file and both halves of the ring refilled twice
    std::vector<int16_t> heard = platform::StopSoundCapture();
    ASSERT_GE(heard.size(), size_t(2 * 44100 * 7));
    double expected = 0.4 * 32767 * std::pow(10.0, -216 / 2000.0) / std::sqrt(2.0); // music factor 0.75
    for (double t = 0.02; t + 0.01 <= 7.0; t += 0.01)
        ASSERT_NEAR(Loudness(heard, t, t + 0.01), expected, expected * 0.1) << "at " << t << " s";
    // the steepest step of the tone is amplitude x 2 pi x 441 / 44,100; a seam would jump far beyond it
    double steepest = 0.4 * 32767 * 0.78 * 2 * kPi * 441 / 44100;
    int worst = 0;
    for (size_t i = 2 * 882 + 2; i < heard.size(); i += 2)
        worst = std::max(worst, std::abs(heard[i] - heard[i - 2]));
    EXPECT_LT(worst, steepest * 1.3);
    EXPECT_NEAR(Pitch(heard, 0.1, 6.9), 441, 2);
}

TEST_F(SoundTest, MusicSwitchTimelines)
{
    Make("music/a", 2, 1.0, Tone(441, 0.4f));
    Make("music/b", 2, 1.0, Tone(882, 0.4f));
    Make("music/c", 2, 1.0, Tone(220.5, 0.4f));
    Start();
    cSoundChannel* music = manager->GetMusicChannel();
    ASSERT_NE(music, nullptr);
    manager->PlayMusic("music/a", 1.0f, 1.0f, 1, 0);
    Run(0.1);
    EXPECT_FLOAT_EQ(music->GetLevel(), 1.0f); // nothing was playing: no fade-out to wait for
    EXPECT_TRUE(music->IsBufferPlaying());

    // mode 2, 2 s: out to 0 in 2 s, then in to 0.5 in 2 s x 0.5
    manager->PlayMusic("music/b", 0.5f, 2.0f, 2, 0);
    struct Point
    {
        double after; // seconds since the request
        float level;
    };
    auto follow = [&](const std::vector<Point>& points)
    {
        double start = now;
        for (const Point& p : points)
        {
            Run(p.after - (now - start));
            EXPECT_NEAR(music->GetLevel(), p.level, 0.025) << p.after << " s after the request";
        }
    };
    follow({{1.0, 0.5f}, {1.9, 0.05f}, {2.54, 0.25f}, {3.1, 0.5f}});
    EXPECT_TRUE(music->IsFadeDone());
    EXPECT_STREQ(music->GetFileName().CStr(), "Data/Audio/music/b.ogg");
    platform::StartSoundCapture();
    Run(0.5);
    EXPECT_NEAR(Pitch(platform::StopSoundCapture(), 0.0, 0.5), 882, 4);

    // mode 1, 1 s: out from 0.5 to 0 in 0.5 s, then the new music at 0.8 at once
    manager->PlayMusic("music/c", 0.8f, 1.0f, 1, 0);
    follow({{0.3, 0.2f}, {0.46, 0.04f}, {0.6, 0.8f}});
    EXPECT_TRUE(music->IsFadeDone());

    // the music already playing: nothing changes, not even the level
    manager->PlayMusic("music/c", 0.2f, 1.0f, 1, 0);
    Run(0.5);
    EXPECT_FLOAT_EQ(music->GetLevel(), 0.8f);
    EXPECT_TRUE(music->IsFadeDone());
}

TEST_F(SoundTest, VolumeCurvePanAndFrequency)
{
    Make("sfx/tick", 1, 0.1, Tone(441, 0.5f));
    Start(0.0f, 0.0f);
    cSoundChannel* music = manager->GetMusicChannel();
    EXPECT_EQ(BufferVolume(music), -9900); // a new manager is silent until it is given the volumes
    struct Case
    {
        float level, volume;
        LONG attenuation;
    } cases[] = {
        {1.0f, 1.0f, 0},     {0.5f, 1.0f, -900}, {0.0f, 1.0f, -9900},   {1.0f, 0.45f, -1158},
        {1.0f, 0.0f, -9900}, {2.0f, 1.0f, 0},    {1.0f, -5.0f, -10000},
    };
    for (const Case& c : cases)
    {
        music->SetVolume(c.volume);
        music->SetLevel(c.level);
        EXPECT_EQ(BufferVolume(music), c.attenuation) << c.level << " x " << c.volume;
    }

    manager->SetMusicVolume(0.6f);
    EXPECT_FLOAT_EQ(manager->GetMusicVolume(), 0.6f);
    EXPECT_FLOAT_EQ(music->GetVolume(), 0.45f);

    cSoundChannel* effect = manager->PlaySound("sfx/tick", 1.0f, 3.0f, 0.5f, true);
    ASSERT_NE(effect, nullptr);
    LONG pan = 0;
    DWORD frequency = 0;
    effect->GetBuffer()->GetPan(&pan);
    effect->GetBuffer()->GetFrequency(&frequency);
    EXPECT_EQ(pan, 10000);
    EXPECT_EQ(frequency, 22050u);
    effect->SetPan(-0.25f);
    effect->GetBuffer()->GetPan(&pan);
    EXPECT_EQ(pan, -2500);
}

TEST_F(SoundTest, ThirtySecondEffectIsNotHeardAndStopsNothing)
{
    Make("sfx/rain", 1, 0.3, Tone(441, 0.1f));
    Start();
    std::vector<cSoundChannel*> taken;
    for (int i = 0; i < 31; ++i)
    {
        cSoundChannel* channel = manager->PlaySound("sfx/rain", 1.0f, 0.0f, 1.0f, true);
        ASSERT_NE(channel, nullptr);
        EXPECT_NE(channel, manager->GetMusicChannel());
        EXPECT_EQ(std::count(taken.begin(), taken.end(), channel), 0);
        taken.push_back(channel);
    }
    EXPECT_EQ(manager->GetFreeChannel(), nullptr);
    EXPECT_EQ(manager->PlaySound("sfx/rain", 1.0f, 0.0f, 1.0f, false), nullptr);
    Run(1.0);
    for (cSoundChannel* channel : taken)
        EXPECT_TRUE(channel->IsPlaying() && channel->IsBufferPlaying());
    // one decoding for every channel
    cSoundData* data = manager->GetSoundData("sfx/rain");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data, manager->GetSoundData("sfx/rain"));
    taken[7]->Stop();
    EXPECT_EQ(manager->GetFreeChannel(), taken[7]);
}

TEST_F(SoundTest, ChannelCountsAreConvertedAndOtherRatesWarned)
{
    Make("sfx/stereo", 2, 1.0, Tone(441, 0.5f));
    Make("music/mono", 1, 1.0, Tone(441, 0.4f));
    Make("sfx/low", 1, 1.0, Tone(441, 0.5f, 22050), 22050);
    Start();
    platform::StartSoundCapture();
    cSoundChannel* channel = manager->PlaySound("sfx/stereo", 1.0f, 0.0f, 1.0f, false);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(manager->GetSoundData("sfx/stereo")->size, 88200); // one second of mono
    Run(1.2);
    std::vector<int16_t> heard = platform::StopSoundCapture();
    EXPECT_NEAR(Pitch(heard, 0.05, 0.95), 441, 3);
    EXPECT_GT(Loudness(heard, 0.85, 0.95), 8000);
    EXPECT_FALSE(channel->IsPlaying());

    platform::StartSoundCapture();
    manager->PlayMusic("music/mono", 1.0f, 0.0f, 1, 0);
    Run(3.0);
    heard = platform::StopSoundCapture();
    EXPECT_NEAR(Pitch(heard, 0.1, 2.9), 441, 2);
    EXPECT_GT(Loudness(heard, 0.1, 2.9), 6000);

    manager->PlaySound("sfx/low", 1.0f, 0.0f, 1.0f, false);
    std::vector<std::string> lines = Lines();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(),
                   "Warning: 'sfx/low' is sampled at 22050 Hz, not 44100 Hz: it plays at the wrong speed."),
        1);
}

TEST_F(SoundTest, DecodedSamplesAreTheLibrarysOwnSixteenBitReading)
{
    // square waves at full scale: the decoder rings past full scale, so many samples clip
    auto square = [](int frame, int channel) { return (frame / (37 + 13 * channel)) % 2 ? 1.0f : -1.0f; };
    Make("sfx/loud2", 2, 0.5, square);
    Make("sfx/loud1", 1, 0.5, square);
    for (const char* name : {"sfx/loud2", "sfx/loud1"})
        for (int channels : {1, 2})
            for (int block : {6, 4002, 88200})
            {
                std::string what = std::string(name) + " as " + std::to_string(channels) +
                                   " channels in blocks of " + std::to_string(block) + " bytes";
                OggVorbis_File file;
                ASSERT_EQ(cSoundChannel::OpenVorbis(cString("Data/Audio/") + name + ".ogg", &file), 0)
                    << what;
                std::vector<int16_t> decoded;
                std::vector<BYTE> bytes(size_t(block - block % (2 * channels)));
                for (int n;
                     (n = cSoundChannel::Decode(&file, bytes.data(), int(bytes.size()), channels)) > 0;)
                    decoded.insert(decoded.end(), reinterpret_cast<int16_t*>(bytes.data()),
                                   reinterpret_cast<int16_t*>(bytes.data() + n));
                // the reference: the library's reading into 16 bits, converted to the channel count
                ov_pcm_seek(&file, 0);
                const int from = ov_info(&file, -1)->channels;
                std::vector<int16_t> expected;
                char read[4096];
                int link = 0, clipped = 0;
                for (long got; (got = ov_read(&file, read, sizeof read, 0, 2, 1, &link)) > 0;)
                    for (long at = 0; at < got; at += 2 * from)
                    {
                        int16_t frame[2];
                        std::memcpy(frame, read + at, size_t(2 * from));
                        for (int c = 0; c < from; ++c)
                            clipped += frame[c] == 32767 || frame[c] == -32768;
                        int16_t both = from == channels
                                           ? frame[0]
                                           : int16_t(from == 1 ? frame[0] : (frame[0] + frame[1]) / 2);
                        expected.push_back(both);
                        if (channels == 2) expected.push_back(from == channels ? frame[1] : both);
                    }
                ov_clear(&file);
                EXPECT_GT(clipped, 100) << what;
                ASSERT_EQ(decoded.size(), expected.size()) << what;
                for (size_t i = 0; i < decoded.size(); ++i)
                    ASSERT_EQ(decoded[i], expected[i]) << what << ", sample " << i;
            }
}

TEST_F(SoundTest, MusicIsHeardExactlyAsDecodedOverItsRefills)
{
    // 1.3 s with noise: the file's end falls inside the halves decoded ahead, at a different place in each
    std::minstd_rand noise(3);
    auto sound = [&](int frame, int channel)
    {
        return 0.3f * float(std::sin(2.0 * kPi * (330 + 110 * channel) * frame / 44100)) +
               0.1f * (float(noise()) / float(noise.max()) - 0.5f);
    };
    Make("music/seam", 2, 1.3, sound);
    struct Case
    {
        const char* what;
        int offset; // bytes
        bool thread;
    } cases[] = {
        {"from the start", 0, true},
        {"from an offset", 4 * 30011, true},
        {"without a decoding thread", 0, false},
    };
    for (const Case& c : cases)
    {
        Start();
        manager->GetMusicChannel()->SetVolume(1.0f); // at full volume every sample is heard as decoded
        if (!c.thread) platform::FailNextCreateThread();
        platform::StartSoundCapture();
        manager->PlayMusic("music/seam", 1.0f, 0.0f, 1, c.offset);
        Run(9.0); // three refills
        // the first frame's 20 ms went by before the music started
        ExpectHeardAsDecoded(platform::StopSoundCapture(), 882, "music/seam", c.offset / 4, c.what);
        delete manager;
        manager = nullptr;
    }
}

TEST_F(SoundTest, MusicSwitchesAndEndsWhileOrAfterItsNextHalfDecodes)
{
    Make("music/a", 2, 2.0, Tone(441, 0.4f));
    Make("music/b", 2, 1.3, Tone(882, 0.4f));
    // the next half is decoded on a real thread: right after a refill it is still being decoded; a while
    // later it is ready and waits unused
    for (int wait : {0, 300})
    {
        std::string what = wait ? "once the next half is ready" : "while the next half decodes";
        Start();
        cSoundChannel* music = manager->GetMusicChannel();
        music->SetVolume(1.0f);
        manager->PlayMusic("music/a", 1.0f, 0.0f, 1, 0);
        Run(3.0); // the first refill, a frame ago, asked for the next half
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        platform::StartSoundCapture();
        manager->PlayMusic("music/b", 1.0f, 0.0f, 1, 0);
        Run(9.0);
        // a was heard up to the switch, a frame later: b from its start on, over three refills of its own
        ExpectHeardAsDecoded(platform::StopSoundCapture(), 882, "music/b", 0, what);
        EXPECT_STREQ(music->GetFileName().CStr(), "Data/Audio/music/b.ogg");
        // the third refill was a few frames ago: the manager goes while or after the next half decodes
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        delete manager;
        manager = nullptr;
    }
}

TEST_F(SoundTest, MissingAndDamagedFiles)
{
    Make("sfx/good", 1, 4.0, Tone(441, 0.5f));
    {
        std::ofstream(folder.Path() / "Data" / "Audio" / "sfx" / "junk.ogg", std::ios::binary)
            << "OggS but not really";
        // the first half of a good file
        std::ifstream in(folder.Path() / "Data" / "Audio" / "sfx" / "good.ogg", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(folder.Path() / "Data" / "Audio" / "sfx" / "cut.ogg", std::ios::binary)
            << bytes.substr(0, bytes.size() * 3 / 4);
        std::filesystem::create_directories(folder.Path() / "Data" / "Audio" / "music");
        std::ofstream(folder.Path() / "Data" / "Audio" / "music" / "junk.ogg", std::ios::binary) << "no";
    }
    Start();
    // a missing effect: a channel comes back, plays nothing and stays free
    cSoundChannel* channel = manager->PlaySound("sfx/missing", 1.0f, 0.0f, 1.0f, false);
    ASSERT_NE(channel, nullptr);
    EXPECT_FALSE(channel->IsPlaying());
    EXPECT_EQ(manager->GetFreeChannel(), channel);

    // a damaged one is reported once
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(manager->PlaySound("sfx/junk", 1.0f, 0.0f, 1.0f, false)->IsPlaying());
    std::vector<std::string> lines = Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Warning: 'sfx/junk' is not an Ogg Vorbis file."), 1);

    // a cut one plays what it holds
    cSoundData* cut = manager->GetSoundData("sfx/cut");
    ASSERT_NE(cut, nullptr) << ::testing::PrintToString(Lines());
    EXPECT_GT(cut->size, 0);
    EXPECT_LT(cut->size, 4 * 88200);
    cSoundChannel* cutChannel = manager->PlaySound("sfx/cut", 1.0f, 0.0f, 1.0f, false);
    Run(4.2);
    EXPECT_FALSE(cutChannel->IsPlaying());

    // the names are matched on disk without regard to case
    EXPECT_NE(manager->GetSoundData("SFX/Good"), nullptr);

    // missing or damaged music: the channel falls silent and stops; the same name again changes nothing
    cSoundChannel* music = manager->GetMusicChannel();
    for (const char* name : {"music/none", "music/junk"})
    {
        Make("music/ok", 2, 1.0, Tone(441, 0.4f));
        manager->PlayMusic("music/ok", 1.0f, 0.0f, 1, 0);
        Run(0.1);
        ASSERT_TRUE(music->IsPlaying()) << name;
        manager->PlayMusic(name, 1.0f, 0.0f, 1, 0);
        Run(0.1);
        EXPECT_FALSE(music->IsPlaying()) << name;
        EXPECT_FALSE(music->IsBufferPlaying()) << name;
        manager->PlayMusic(name, 1.0f, 0.0f, 1, 0);
        Run(0.1);
        EXPECT_FALSE(music->IsPlaying()) << name;
    }
}

TEST_F(SoundTest, WithoutADeviceEverythingIsSilent)
{
    platform::SetSoundDeviceAvailable(false);
    Make("sfx/good", 1, 0.2, Tone(441, 0.5f));
    Start(1.0f, 0.6f);
    EXPECT_FALSE(manager->HasDevice());
    std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Warning! No sound device!");
    EXPECT_EQ(manager->PlaySound("sfx/good", 1.0f, 0.0f, 1.0f, false), nullptr);
    EXPECT_EQ(manager->GetSoundData("sfx/good"), nullptr);
    EXPECT_EQ(manager->GetMusicChannel(), nullptr);
    EXPECT_EQ(manager->GetFreeChannel(), nullptr);
    EXPECT_EQ(manager->GetMusicVolume(), 0.0f);
    manager->PlayMusic("music/none", 1.0f, 1.0f, 1, 0);
    Run(0.1);
    EXPECT_EQ(GetSoundManager(), manager);
}

class cQuietGame : public cOstra
{
public:
    ~cQuietGame() override { Shutdown(); }
    void InitApplication() override {}
    void ShutdownApplication() override {}
    void Tick(float) override {}
};

TEST_F(SoundTest, VolumesSurviveAReset)
{
    setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    std::filesystem::create_directories(folder.Path() / "run");
    std::filesystem::permissions(folder.Path() / "run", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (folder.Path() / "run").c_str(), 1);
    SetLogSink(nullptr);
    gWindowProcedure = WindowProc;
    for (bool device : {true, false})
    {
        platform::SetSoundDeviceAvailable(device);
        auto* app = new cQuietGame;
        app->Init();
        ASSERT_TRUE(app->IsInitialized());
        ASSERT_NE(app->GetSoundManager(), nullptr);
        app->GetSoundManager()->SetSFXVolume(0.3f);
        app->GetSoundManager()->SetMusicVolume(0.4f);
        if (!device)
        {
            // silent, but the application still keeps what it is given
            cInterpreter::Get()->Execute(app, "SFXVolume 0.3");
            EXPECT_FLOAT_EQ(app->GetEffectsVolume(), 0.3f);
        }
        app->RequestReset();
        platform::AdvanceTestClock(10);
        app->Frame();
        cSoundManager* again = app->GetSoundManager();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(GetSoundManager(), again);
        if (device)
        {
            EXPECT_FLOAT_EQ(again->GetSFXVolume(), 0.3f);
            EXPECT_FLOAT_EQ(again->GetMusicVolume(), 0.4f);
            EXPECT_FLOAT_EQ(again->GetMusicChannel()->GetVolume(), 0.3f);
        }
        else
        {
            // without a device there is nothing to keep them in
            EXPECT_EQ(app->GetEffectsVolume(), 0.0f);
            EXPECT_EQ(app->GetMusicVolume(), 0.0f);
        }
        delete app;
    }
}

} // namespace
