// 32 channels playing at once through the sound manager (20 looping effects, 11 long effects started again
// as they end, one music stream) for 60 s of audio on the headless output with its capture on, so every frame
// is really mixed. Printed: audio time against the time it took, for the whole sound path (channel updates,
// refills and music decoding, and the mix) and for the mixer alone on the same channels.
#include "core/cSoundChannel.h"
#include "core/cSoundManager.h"
#include "platform/sound.h"
#include "platform/time.h"
#include "tools/common/TextureFile.h"
#include "tools/common/VorbisEncoder.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    auto sample = [&](size_t frame, int) {
        return 0.3f * float(std::sin(2 * kPi * hertz * double(frame) / 44100.0)) +
               0.05f * (float(noise()) / float(noise.max()) - 0.5f);
    };
    std::vector<uint8_t> bytes;
    if (!tools::EncodeVorbis(bytes, channels, 44100, size_t(frames), 0.5f, 7, nullptr, sample))
        return false;
    std::filesystem::create_directories(path.parent_path());
    return tools::WriteWholeFile(path.string(), bytes);
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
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
        made = Encode(audio / "sfx" / ("loop" + std::to_string(i) + ".ogg"), 1, 11025 + i * 6615, 300 + 20 * i);
    made = made && Encode(audio / "sfx" / "long.ogg", 1, 44100 * 7, 523);
    if (!made)
    {
        std::fprintf(stderr, "mixer_bench: cannot write the sound files in '%s'\n", folder.c_str());
        return 1;
    }
    std::filesystem::current_path(folder);
    platform::SetTestClock(platform::TestClock{});

    auto* manager = new cSoundManager;
    if (!manager->HasDevice())
    {
        std::fprintf(stderr, "mixer_bench: no sound device\n");
        return 1;
    }
    manager->SetMusicVolume(0.6f);
    manager->SetSFXVolume(1.0f);
    manager->PlayMusic("music/theme", 1.0f, 0.0f, 1, 0);
    std::vector<cSoundChannel*> longOnes;
    for (int i = 0; i < 20; ++i)
        manager->PlaySound(("sfx/loop" + std::to_string(i)).c_str(), 0.05f, (i % 5 - 2) * 0.4f,
                           0.8f + 0.025f * i, true);
    for (int i = 0; i < 11; ++i)
        longOnes.push_back(manager->PlaySound("sfx/long", 0.05f, 0.0f, 1.0f + 0.01f * i, false));

    // the whole path: frames of 20 ms as the frame loop runs them
    platform::StartSoundCapture();
    size_t heard = 0;
    auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kSeconds * 50; ++frame)
    {
        platform::AdvanceTestClock(20);
        manager->UpdateChannels(0.02f);
        for (cSoundChannel*& channel : longOnes)
            if (!channel->IsPlaying())
                channel->PlayEffect("sfx/long", 0.05f, 0.0f, 1.0f, false);
        if (frame % 50 == 49)
        {
            heard += platform::StopSoundCapture().size() / 2;
            platform::StartSoundCapture();
        }
    }
    double whole = Seconds(start);
    heard += platform::StopSoundCapture().size() / 2;

    // the mixer alone, on the same 32 playing buffers
    platform::StartSoundCapture();
    size_t mixed = 0;
    start = std::chrono::steady_clock::now();
    for (int second = 0; second < kSeconds; ++second)
    {
        platform::MixSound(44100);
        mixed += platform::StopSoundCapture().size() / 2;
        platform::StartSoundCapture();
    }
    double mixing = Seconds(start);
    platform::StopSoundCapture();

    bool allPlaying = manager->GetFreeChannel() == nullptr && manager->GetMusicChannel()->IsPlaying();
    std::printf("mixer_bench: 32 channels (%s), %d s of 44.1 kHz stereo audio\n",
                allPlaying ? "all playing" : "some free", kSeconds);
    std::printf("  channels and mixer: %.0f frames in %.3f s, %.1f x real time\n", double(heard), whole,
                heard / 44100.0 / whole);
    std::printf("  mixer alone:        %.0f frames in %.3f s, %.1f x real time\n", double(mixed), mixing,
                mixed / 44100.0 / mixing);
    delete manager;
    platform::ClearTestClock();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(folder);
    return 0;
}
