/*
 * Runs the soundmake tool on small recipes and decodes the Ogg files it writes, then puts the
 * sample's own audio through the same decoder. Decode turns a file into its channel count, rate,
 * reported length and interleaved 16-bit samples, which the tests compare with numbers worked out
 * from the recipe. SeamRatio takes those samples and judges whether a file jumps where its end
 * meets its start. The SampleSounds tests read Data/Audio in the build folder, so it has to be
 * filled before they run.
 */
#include "ToolRun.h"

#include <vorbis/vorbisfile.h>

#include <cmath>

namespace
{

struct Decoded
{
    // true only once the stream was read to its end; a failed open or a read error leaves it false
    bool ok = false;
    int channels = 0;
    long rate = 0;
    long long frames = 0;         // as the stream reports it
    std::vector<int16_t> samples; // interleaved, as the game decodes them
};

Decoded Decode(const std::string& path)
{
    Decoded d;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return d;
    vorbis_info* vi = ov_info(&vf, -1);
    // copied now because vi points into vf, which ov_clear empties below
    d.channels = vi->channels;
    d.rate = vi->rate;
    d.frames = ov_pcm_total(&vf, -1);
    char buffer[8192];
    int section = 0;
    long got = 0;
    // ov_read may return less than a full buffer, so it is called until it gives 0 at the end or a
    // negative error code. Its arguments ask for little-endian signed 16-bit samples; the cast to
    // uint8_t stops a low byte of 0x80 or more from sign-extending over the high one.
    while ((got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0)
        for (long i = 0; i + 1 < got; i += 2)
            d.samples.push_back(int16_t(uint8_t(buffer[i]) | uint8_t(buffer[i + 1]) << 8));
    ov_clear(&vf);
    d.ok = got == 0;
    return d;
}

// the step over a file's seam (last sample to first) against a typical step between neighbours
double SeamRatio(const Decoded& d)
{
    // only the first channel is measured, hence the stride; the average divides by n - 1, so two
    // frames are the least it can take
    double typical = 0;
    size_t n = d.samples.size() / d.channels;
    for (size_t i = 1; i < n; i++)
        typical += std::abs(d.samples[i * d.channels] - d.samples[(i - 1) * d.channels]);
    typical /= double(n - 1);
    // the added 30 keeps a nearly silent file from getting a huge ratio out of a tiny divisor; a
    // typical step of 270 and a seam of 3000 give 3000 / 300 = 10
    return std::abs(d.samples[0] - d.samples[(n - 1) * d.channels]) / (typical + 30);
}

class SoundmakeTest : public toolrun::Scratch
{
};

TEST_F(SoundmakeTest, LoopCrossFadesTheSeam)
{
    // 441.7 Hz does not fit a whole number of cycles into 1 s, so the plain file jumps at its end
    for (int loop : {0, 1})
    {
        toolrun::WriteText(dir / "s.snd", "length 1\nloop " + std::to_string(loop) +
                                              "\ntone dur=1 freq=441.7 attack=0 release=0\n");
        ASSERT_EQ(Run("soundmake", {Path("s.snd"), Path("s.ogg")}), 0) << Messages();
        Decoded d = Decode(Path("s.ogg"));
        ASSERT_TRUE(d.ok);
        if (loop)
            EXPECT_LT(SeamRatio(d), 6) << "loop";
        else
            EXPECT_GT(SeamRatio(d), 6) << "plain";
    }
}

TEST_F(SoundmakeTest, EncodesTheExactLengthChannelsAndRate)
{
    // frames follow from the length line, not from how long the sound lasts: the first tone stops
    // after 0.1 s, yet 0.5 * 44100 = 22050 frames are due
    struct Case
    {
        const char* recipe;
        int channels;
        long long frames;
    } cases[] = {
        {"length 0.5\ntone dur=0.1 freq=880\n", 1, 22050},
        {"length 1\nchannels 2\nloop 1\nnotes beat=0.25 seq=60,64,67,72 pan=-0.5\n", 2, 44100},
        {"length 0.01\nnoise dur=0.01 lowpass=2000\n", 1, 441},
    };
    for (const Case& c : cases)
    {
        toolrun::WriteText(dir / "s.snd", c.recipe);
        ASSERT_EQ(Run("soundmake", {Path("s.snd"), Path("s.ogg")}), 0) << c.recipe << Messages();
        Decoded d = Decode(Path("s.ogg"));
        ASSERT_TRUE(d.ok) << c.recipe;
        EXPECT_EQ(d.channels, c.channels) << c.recipe;
        EXPECT_EQ(d.rate, 44100) << c.recipe;
        EXPECT_EQ(d.frames, c.frames) << c.recipe;
        // a frame holds one sample per channel, so the stereo case must really decode to 88,200
        // values, not just report the right length
        EXPECT_EQ((long long)d.samples.size(), c.frames * c.channels) << c.recipe;
    }
}

TEST_F(SoundmakeTest, MixIsScaledToThePeak)
{
    toolrun::WriteText(dir / "s.snd",
                       "length 0.2\npeak 0.5\ntone dur=0.2 freq=441 gain=5 attack=0 release=0\n");
    ASSERT_EQ(Run("soundmake", {Path("s.snd"), Path("s.ogg")}), 0) << Messages();
    Decoded d = Decode(Path("s.ogg"));
    ASSERT_TRUE(d.ok);
    int loudest = 0;
    for (int16_t v : d.samples)
        loudest = std::max(loudest, std::abs(int(v)));
    // a peak of 0.5 is a sample near 16384; Vorbis is lossy, so anything from 0.45 to 0.55 passes
    EXPECT_NEAR(loudest / 32768.0, 0.5, 0.05);
}

TEST_F(SoundmakeTest, RefusesBadRecipesWithoutLeavingAFile)
{
    struct Case
    {
        const char* recipe;
        const char* message;
    } cases[] = {
        {"tone dur=1\n", "needs a length"},
        {"length 1\nchannels 3\n", "1 or 2 channels"},
        {"length 1\nbuzz dur=1\n", "unknown command 'buzz'"},
        {"length 1\ntone dur=1 frequency=440\n", "unknown key 'frequency'"},
        {"length 1\ntone dur=one\n", "'dur' needs a number"},
        {"length 1\nnotes seq=60,x\n", "'x' is not a MIDI note"},
        {"length 1\ntone 440\n", "key=value"},
        {"length 1\ntone dur=1 freq=0\n", "'freq' must be above 0"},
        {"length 1\ntone dur=inf\n", "'dur' needs a number"},
        {"length 1\nnoise start=-1 dur=1\n", "between 0 and 600"},
    };
    for (const Case& c : cases)
        ExpectRefused("soundmake", "bad.snd", {"bad.ogg"}, c.recipe, c.message);
}

TEST(SampleSounds, EffectsAreMonoMusicStereoAllAt44100)
{
    std::filesystem::path audio = std::filesystem::path(OSTRA_BUILD_DIR) / "Data" / "Audio";
    int effects = 0, music = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(audio))
    {
        if (entry.path().extension() != ".ogg") continue;
        // the folder directly above the file decides its kind, so a file in a subfolder of sfx/
        // would fail as well
        std::string kind = entry.path().parent_path().filename().string();
        Decoded d = Decode(entry.path().string());
        ASSERT_TRUE(d.ok) << entry.path();
        EXPECT_EQ(d.rate, 44100) << entry.path();
        EXPECT_GT(d.frames, 0) << entry.path();
        if (kind == "sfx")
        {
            effects++;
            EXPECT_EQ(d.channels, 1) << entry.path();
        }
        else if (kind == "music")
        {
            music++;
            EXPECT_EQ(d.channels, 2) << entry.path();
        }
        else
            ADD_FAILURE() << "sound outside sfx/ and music/: " << entry.path();
    }
    // without these counts an empty folder would pass, as the loop would check nothing
    EXPECT_GE(effects, 4);
    EXPECT_EQ(music, 2);
}

TEST(SampleSounds, LengthsCoverShortLongAndLoopingEffects)
{
    // 0.5 s is 44,100 bytes of mono; 8 s is longer than an effect channel's 512 KiB buffer
    std::string audio = std::string(OSTRA_BUILD_DIR) + "/Data/Audio/";
    EXPECT_EQ(Decode(audio + "sfx/gui_click.ogg").frames, 22050);
    EXPECT_EQ(Decode(audio + "sfx/event_winlevel.ogg").frames, 4 * 44100);
    Decoded thunder = Decode(audio + "sfx/ambient_thunder_far.ogg");
    EXPECT_EQ(thunder.frames, 8 * 44100);
    // 352,800 frames of two bytes are 705,600 bytes
    EXPECT_GT(thunder.frames * 2, 524288);
}

TEST(SampleSounds, LoopsRunOnAcrossTheSeam)
{
    // a looping file's last sample leads into its first one without a jump
    std::string audio = std::string(OSTRA_BUILD_DIR) + "/Data/Audio/";
    for (const char* name : {"sfx/ambient_field", "sfx/item_conveyor_loop2", "music/meadow", "music/dusk"})
    {
        Decoded d = Decode(audio + name + ".ogg");
        ASSERT_TRUE(d.ok) << name;
        // must come before SeamRatio, which indexes the first sample and divides by the frame
        // count less one
        ASSERT_GT(d.samples.size(), size_t(4 * d.channels));
        EXPECT_LT(SeamRatio(d), 6) << name;
    }
}

} // namespace
