// 32 channels playing at once through the sound manager (20 looping effects, 11 long effects started again
// as they end, one music stream) for 60 s of audio on the headless output with its capture on, so every frame
// is really mixed. Printed: audio time against the time it took, for the whole sound path (channel updates,
// refills and music decoding, and the mix), for the mixer alone on the same channels, and for a plain loop
// summing as many streams at the output rate (the floor), with the mixer's speed as a share of the floor's,
// and for the music stream's decoding alone. The music channel decodes its next half ahead on a thread of its
// own, so the whole path's lines give the process's CPU time (every thread) beside the time it took.
#include "core/cSoundChannel.h"
#include "core/cSoundManager.h"
#include "platform/sound.h"
#include "platform/time.h"
#include "tools/common/TextureFile.h"
#include "tools/common/VorbisEncoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{
const int kSeconds = 60;
const double kPi = 3.14159265358979323846;

// a tone with a little noise, so the encoder and the decoder have real work
bool Encode(const std::filesystem::path& path, int channels, int frames, double hertz)
{
    std::minstd_rand noise(1);
    auto sample = [&](size_t frame, int)
    {
        return 0.3f * float(std::sin(2 * kPi * hertz * double(frame) / 44100.0)) +
               0.05f * (float(noise()) / float(noise.max()) - 0.5f);
    };
    std::vector<uint8_t> bytes;
    if (!tools::EncodeVorbis(bytes, channels, 44100, size_t(frames), 0.5f, 7, nullptr, sample)) return false;
    std::filesystem::create_directories(path.parent_path());
    return tools::WriteWholeFile(path.string(), bytes);
}

// FNV-1a over the samples: two builds that mix alike print the same value
void Hash(uint64_t& hash, const std::vector<int16_t>& samples)
{
    for (int16_t sample : samples)
        for (int shift = 0; shift < 16; shift += 8)
            hash = (hash ^ ((uint16_t(sample) >> shift) & 0xFF)) * 1099511628211u;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double CpuSeconds() // of the process, all its threads
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// the 32 channels playing: the music, 20 looping effects at their pitches and pans, 11 long ones
cSoundManager* Start(std::vector<cSoundChannel*>& longOnes)
{
    auto* manager = new cSoundManager;
    if (!manager->HasDevice())
    {
        std::fprintf(stderr, "mixer_bench: no sound device\n");
        delete manager;
        return nullptr;
    }
    manager->SetMusicVolume(0.6f);
    manager->SetSFXVolume(1.0f);
    manager->PlayMusic("music/theme", 1.0f, 0.0f, 1, 0);
    longOnes.clear();
    for (int i = 0; i < 20; ++i)
        manager->PlaySound(("sfx/loop" + std::to_string(i)).c_str(), 0.05f, (i % 5 - 2) * 0.4f,
                           0.8f + 0.025f * i, true);
    for (int i = 0; i < 11; ++i)
        longOnes.push_back(manager->PlaySound("sfx/long", 0.05f, 0.0f, 1.0f + 0.01f * i, false));
    return manager;
}

// the whole path: frames of 20 ms as the frame loop runs them. With captures every frame is mixed into them,
// a second at a time; without, the headless output only moves the buffers' cursors
void RunFrames(cSoundManager& manager, const std::vector<cSoundChannel*>& longOnes,
               std::vector<std::vector<int16_t>>* captures)
{
    if (captures) platform::StartSoundCapture();
    for (int frame = 0; frame < kSeconds * 50; ++frame)
    {
        platform::AdvanceTestClock(20);
        manager.UpdateChannels(0.02f);
        for (cSoundChannel* channel : longOnes)
            if (!channel->IsPlaying()) channel->PlayEffect("sfx/long", 0.05f, 0.0f, 1.0f, false);
        if (captures && frame % 50 == 49)
        {
            captures->push_back(platform::StopSoundCapture());
            platform::StartSoundCapture();
        }
    }
    if (captures) captures->push_back(platform::StopSoundCapture());
}

} // namespace

int main()
{
    setenv("OSTRA_PLATFORM", "headless", 1);
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("ostra_mixer_bench_" + std::to_string(std::random_device{}()));
    std::filesystem::path audio = folder / "Data" / "Audio";
    bool made = Encode(audio / "music" / "theme.ogg", 2, 44100 * 20, 220);
    for (int i = 0; i < 20 && made; ++i)
        made =
            Encode(audio / "sfx" / ("loop" + std::to_string(i) + ".ogg"), 1, 11025 + i * 6615, 300 + 20 * i);
    made = made && Encode(audio / "sfx" / "long.ogg", 1, 44100 * 7, 523);
    if (!made)
    {
        std::fprintf(stderr, "mixer_bench: cannot write the sound files in '%s'\n", folder.c_str());
        return 1;
    }
    std::filesystem::current_path(folder);
    platform::SetTestClock(platform::TestClock{});

    std::vector<cSoundChannel*> longOnes;
    cSoundManager* manager = Start(longOnes);
    if (!manager) return 1;

    // kept whole and hashed after the timing
    std::vector<std::vector<int16_t>> captures;
    auto start = std::chrono::steady_clock::now();
    double cpuStart = CpuSeconds();
    RunFrames(*manager, longOnes, &captures);
    double whole = Seconds(start);
    double wholeCpu = CpuSeconds() - cpuStart;
    size_t heard = 0;
    for (const std::vector<int16_t>& capture : captures)
        heard += capture.size() / 2;
    uint64_t heardHash = 14695981039346656037u, mixedHash = heardHash;
    for (const std::vector<int16_t>& capture : captures)
        Hash(heardHash, capture);
    captures.clear();

    // the mixer alone, on the same 32 playing buffers
    platform::StartSoundCapture();
    size_t mixed = 0;
    start = std::chrono::steady_clock::now();
    for (int second = 0; second < kSeconds; ++second)
    {
        platform::MixSound(44100);
        captures.push_back(platform::StopSoundCapture());
        mixed += captures.back().size() / 2;
        platform::StartSoundCapture();
    }
    double mixing = Seconds(start);
    platform::StopSoundCapture();
    for (const std::vector<int16_t>& capture : captures)
        Hash(mixedHash, capture);

    // the floor: a plain summing loop over 31 mono and one stereo stream at the output rate, with gains and
    // the same rounding, without any channel state; the least a mixer of these buffers can cost
    std::vector<std::vector<int16_t>> sources(32);
    std::minstd_rand random(7);
    for (size_t i = 0; i < sources.size(); ++i)
    {
        sources[i].resize(i == 0 ? 2 * 44100 : 44100);
        for (int16_t& sample : sources[i])
            sample = int16_t(int(random() % 20000) - 10000);
    }
    std::vector<float> sum(2 * 1024);
    std::vector<int16_t> out(2 * 1024);
    size_t summed = 0;
    int64_t check = 0;
    start = std::chrono::steady_clock::now();
    for (int second = 0; second < kSeconds; ++second)
        for (size_t at = 0; at + 1024 <= 44100; at += 1024)
        {
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (size_t f = 0; f < 1024; ++f)
            {
                sum[2 * f] += float(sources[0][2 * (at + f)]) * 0.3f;
                sum[2 * f + 1] += float(sources[0][2 * (at + f) + 1]) * 0.3f;
            }
            for (size_t i = 1; i < sources.size(); ++i)
            {
                const int16_t* from = sources[i].data() + at;
                const float left = 0.05f, right = 0.04f;
                for (size_t f = 0; f < 1024; ++f)
                {
                    sum[2 * f] += float(from[f]) * left;
                    sum[2 * f + 1] += float(from[f]) * right;
                }
            }
            for (size_t k = 0; k < sum.size(); ++k)
                out[k] = int16_t(
                    int((std::min(std::max(sum[k], -32768.0f), 32767.0f) + 12582912.0f) - 12582912.0f));
            check += out[0];
            summed += 1024;
        }
    double floor = Seconds(start);

    // the music decoding alone: the same stream for as long, in the music channel's half-buffer blocks and
    // from its start again at its end, as the channel decodes it; the whole path cannot take less CPU time
    // than this and the mixer alone together, nor less time than either
    OggVorbis_File music;
    std::vector<BYTE> half(524288);
    size_t decoded = 0;
    start = std::chrono::steady_clock::now();
    if (cSoundChannel::OpenVorbis("Data/Audio/music/theme.ogg", &music) == 0)
    {
        for (bool restarted = false; decoded < size_t(kSeconds) * 44100 * 4;)
        {
            int n = cSoundChannel::Decode(&music, half.data(), int(half.size()), 2);
            if (n > 0) decoded += size_t(n);
            if (n <= 0 && (restarted || ov_pcm_seek(&music, 0) != 0)) break;
            restarted = n <= 0;
        }
        ov_clear(&music);
    }
    double decoding = Seconds(start);
    const double decodedFrames = double(decoded / 4);

    bool allPlaying = manager->GetFreeChannel() == nullptr && manager->GetMusicChannel()->IsPlaying();

    // the whole path again from a fresh start, without the mix: what the channel updates, refills and
    // decoding cost by themselves, and so what is left for the mixer within the whole path's time
    delete manager;
    manager = Start(longOnes);
    if (!manager) return 1;
    start = std::chrono::steady_clock::now();
    cpuStart = CpuSeconds();
    RunFrames(*manager, longOnes, nullptr);
    double unmixed = Seconds(start);
    double unmixedCpu = CpuSeconds() - cpuStart;
    std::printf("mixer_bench: 32 channels (%s), %d s of 44.1 kHz stereo audio\n",
                allPlaying ? "all playing" : "some free", kSeconds);
    std::printf("  channels and mixer: %.0f frames in %.3f s, %.1f x real time; CPU %.3f s, %.1f x\n",
                double(heard), whole, heard / 44100.0 / whole, wholeCpu, heard / 44100.0 / wholeCpu);
    std::printf("  mixer alone:        %.0f frames in %.3f s, %.1f x real time\n", double(mixed), mixing,
                mixed / 44100.0 / mixing);
    std::printf("  plain summing loop: %.0f frames in %.3f s, %.1f x real time (check %lld)\n",
                double(summed), floor, summed / 44100.0 / floor, (long long)check);
    std::printf("  mixer alone against the plain loop: %.2f of its speed\n",
                (mixed / mixing) / (summed / floor));
    std::printf("  music decoding alone: %.0f frames in %.3f s, %.1f x real time\n", decodedFrames, decoding,
                decodedFrames / 44100.0 / decoding);
    std::printf(
        "  decoding and the mixer alone together: at best %.1f x real time in CPU time for the whole path\n",
        1.0 / (decoding * 44100.0 / decodedFrames + mixing * 44100.0 / double(mixed)));
    std::printf("  channels without the mix: %d s of audio in %.3f s, %.1f x real time; CPU %.3f s, %.1f x\n",
                kSeconds, unmixed, kSeconds / unmixed, unmixedCpu, kSeconds / unmixedCpu);
    std::printf("  what was heard: %016llx with the channels, %016llx mixed alone\n",
                (unsigned long long)heardHash, (unsigned long long)mixedHash);
    delete manager;
    platform::ClearTestClock();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(folder);
    return 0;
}
