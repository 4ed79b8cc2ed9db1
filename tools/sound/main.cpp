// soundmake: synthesises a sound from a small recipe (tones, filtered noise, note sequences with
// simple envelopes) and encodes it as Ogg Vorbis, 16-bit 44,100 Hz, mono or stereo.
// It mixes and normalises; it does not resample, and it plays nothing.
//
//   soundmake <recipe.snd> <out.ogg>
//
// Recipe commands (times in seconds; every layer takes key=value words):
//   length SECONDS       duration of the file (samples = round(SECONDS x 44100)); must be given
//   channels 1|2         mono (effects) or stereo (music); default 1
//   loop 0|1             1: the end runs seamlessly into the start (tails wrap round, the seam
//                        is cross-faded), for looping effects and music; default 0
//   quality Q            Vorbis quality, -0.1 to 1; default 0.3
//   peak P               the mix is scaled so that its loudest sample is P (0 to 1); default 0.8
//   tone  start dur freq to wave gain attack release decay pan vibrato vibdepth am amdepth
//   noise start dur gain attack release decay pan lowpass highpass seed am amdepth
//   notes start beat len wave gain attack release decay pan transpose repeat seq
// "wave" is sine, triangle, square or saw; "to" glides the frequency there over the layer;
// "decay" is an exponential time constant; "am"/"amdepth" a tremolo; "seq" lists MIDI notes, one
// per beat, "-" for a rest and "+" between the notes of a chord (seq=60,64+67,-,62).

#include "common/Recipe.h"
#include "common/TextureFile.h"
#include "common/VorbisEncoder.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

struct Layer
{
    double start = 0, dur = 0, gain = 0.5, attack = 0.005, release = 0.02, decay = 0, pan = 0;
    double am = 0, amdepth = 0;
};

struct Mix
{
    int channels = 1;
    bool loop = false;
    size_t length = 0; // samples of the file
    size_t fade = 0;   // samples cross-faded over the seam of a loop
    std::vector<float> left, right;

    size_t Size() const { return left.size(); }

    void Add(double t, double value, double pan)
    {
        long k = std::lround(t * kRate);
        if (k < 0) return;
        size_t i = size_t(k);
        if (loop)
            while (i >= Size())
                i -= length; // a tail past the end sounds on at the start
        else if (i >= Size())
            return;
        if (channels == 1)
            left[i] += float(value);
        else
        {
            double a = (std::clamp(pan, -1.0, 1.0) + 1) * kPi / 4; // equal power
            left[i] += float(value * std::cos(a));
            right[i] += float(value * std::sin(a));
        }
    }
};

double Envelope(const Layer& l, double t)
{
    double e = 1;
    if (l.attack > 0) e *= std::min(1.0, t / l.attack);
    if (l.release > 0) e *= std::clamp((l.dur - t) / l.release, 0.0, 1.0);
    if (l.decay > 0) e *= std::exp(-t / l.decay);
    if (l.am > 0) e *= 1 - l.amdepth * 0.5 * (1 - std::cos(2 * kPi * l.am * t));
    return e;
}

double Wave(const std::string& wave, double phase)
{
    double p = phase - std::floor(phase);
    if (wave == "triangle") return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
    if (wave == "square") return p < 0.5 ? 0.7 : -0.7;
    if (wave == "saw") return 2 * p - 1;
    return std::sin(2 * kPi * p);
}

class Reader
{
public:
    Reader(const tools::Recipe& recipe, const tools::RecipeLine& line) : m_recipe(recipe), m_line(line)
    {
        m_ok = recipe.Keys(line, m_keys);
    }

    double Number(const std::string& key, double fallback)
    {
        auto it = m_keys.find(key);
        if (it == m_keys.end()) return fallback;
        m_used.push_back(key);
        char* end = nullptr;
        double v = std::strtod(it->second.c_str(), &end);
        if (it->second.empty() || *end != 0 || !(std::fabs(v) <= 1e6))
        {
            m_recipe.Fail(m_line.number, "'" + key + "' needs a number of at most 1e6");
            m_ok = false;
            return fallback;
        }
        return v;
    }

    std::string Text(const std::string& key, const std::string& fallback)
    {
        auto it = m_keys.find(key);
        if (it == m_keys.end()) return fallback;
        m_used.push_back(key);
        return it->second;
    }

    void Common(Layer& l)
    {
        l.start = Number("start", 0);
        l.dur = Number("dur", 0);
        l.gain = Number("gain", l.gain);
        l.attack = Number("attack", l.attack);
        l.release = Number("release", l.release);
        l.decay = Number("decay", 0);
        l.pan = Number("pan", 0);
        l.am = Number("am", 0);
        l.amdepth = Number("amdepth", 0);
    }

    // every key must be one the layer knows, so a typing mistake does not pass silently
    bool Finish()
    {
        for (const auto& kv : m_keys)
            if (std::find(m_used.begin(), m_used.end(), kv.first) == m_used.end())
            {
                m_recipe.Fail(m_line.number, "unknown key '" + kv.first + "'");
                m_ok = false;
            }
        return m_ok;
    }

private:
    const tools::Recipe& m_recipe;
    const tools::RecipeLine& m_line;
    std::map<std::string, std::string> m_keys;
    std::vector<std::string> m_used;
    bool m_ok = true;
};

void RenderTone(Mix& mix, const Layer& l, double freq, double to, const std::string& wave, double vibrato,
                double vibdepth)
{
    double phase = 0;
    size_t count = size_t(std::lround(l.dur * kRate));
    for (size_t i = 0; i < count; i++)
    {
        double t = double(i) / kRate;
        double f = to > 0 && l.dur > 0 ? freq * std::pow(to / freq, t / l.dur) : freq;
        if (vibrato > 0) f *= 1 + vibdepth * std::sin(2 * kPi * vibrato * t);
        mix.Add(l.start + t, l.gain * Envelope(l, t) * Wave(wave, phase), l.pan);
        phase += f / kRate;
    }
}

void RenderNoise(Mix& mix, const Layer& l, double lowpass, double highpass, uint32_t seed)
{
    double a = lowpass > 0 ? 1 - std::exp(-2 * kPi * lowpass / kRate) : 1;
    double b = highpass > 0 ? 1 - std::exp(-2 * kPi * highpass / kRate) : 0;
    double low = 0, slow = 0;
    size_t count = size_t(std::lround(l.dur * kRate));
    // the filters settle before the layer starts, so it does not open with a thump
    size_t warm = 2048;
    for (size_t i = 0; i < count + warm; i++)
    {
        seed = seed * 69069u + 1u;
        double white = double(seed >> 8) / double(1u << 24) * 2 - 1;
        low += a * (white - low);
        slow += b * (low - slow);
        if (i < warm) continue;
        double t = double(i - warm) / kRate;
        mix.Add(l.start + t, l.gain * Envelope(l, t) * (low - slow), l.pan);
    }
}

bool RenderNotes(Mix& mix, const tools::Recipe& recipe, const tools::RecipeLine& line, Layer l,
                 const std::string& seq, double beat, double len, const std::string& wave, double transpose,
                 int repeat)
{
    std::vector<std::vector<double>> steps;
    size_t pos = 0;
    while (pos <= seq.size())
    {
        size_t comma = seq.find(',', pos);
        std::string token = seq.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        std::vector<double> chord;
        if (token != "-")
        {
            size_t p = 0;
            while (p <= token.size())
            {
                size_t plus = token.find('+', p);
                std::string note = token.substr(p, plus == std::string::npos ? std::string::npos : plus - p);
                char* end = nullptr;
                double m = std::strtod(note.c_str(), &end);
                if (note.empty() || *end != 0)
                {
                    recipe.Fail(line.number, "'" + note + "' is not a MIDI note");
                    return false;
                }
                chord.push_back(m);
                if (plus == std::string::npos) break;
                p = plus + 1;
            }
        }
        steps.push_back(chord);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    double start = l.start;
    for (int r = 0; r < repeat; r++)
        for (size_t s = 0; s < steps.size(); s++)
            for (double m : steps[s])
            {
                Layer note = l;
                note.start = start + (double(r) * steps.size() + double(s)) * beat;
                note.dur = len * beat;
                double f = 440.0 * std::pow(2.0, (m + transpose - 69) / 12);
                RenderTone(mix, note, f, 0, wave, 0, 0);
            }
    return true;
}

bool Encode(const Mix& mix, double quality, const std::string& path)
{
    // the serial number comes from the file name, so a rebuild gives the same bytes
    uint32_t serial = 2166136261u;
    for (char c : path.substr(path.find_last_of('/') + 1))
        serial = (serial ^ uint8_t(c)) * 16777619u;

    std::vector<uint8_t> bytes;
    auto sample = [&mix](size_t frame, int channel)
    { return channel == 0 ? mix.left[frame] : mix.right[frame]; };
    if (!tools::EncodeVorbis(bytes, mix.channels, kRate, mix.length, float(quality), int(serial & 0x7FFFFFFF),
                             "soundmake", sample))
    {
        std::fprintf(stderr, "Cannot encode '%s'. The encoder refused the settings.\n", path.c_str());
        return false;
    }
    return tools::WriteWholeFile(path, bytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: soundmake <recipe.snd> <out.ogg>\n");
        return 2;
    }
    tools::Recipe recipe;
    if (!recipe.Load(argv[1])) return 1;

    // settings first, so that layers may come in any order around them
    Mix mix;
    double seconds = 0, quality = 0.3, peak = 0.8;
    for (const tools::RecipeLine& line : recipe.Lines())
    {
        const std::string& cmd = line.words[0];
        double v = 0;
        if (cmd != "length" && cmd != "channels" && cmd != "loop" && cmd != "quality" && cmd != "peak")
            continue;
        if (!recipe.Number(line, 1, v)) return 1;
        if (cmd == "length")
            seconds = v;
        else if (cmd == "channels")
            mix.channels = int(v);
        else if (cmd == "loop")
            mix.loop = v != 0;
        else if (cmd == "quality")
            quality = v;
        else
            peak = v;
    }
    if (seconds <= 0 || seconds > 600 || (mix.channels != 1 && mix.channels != 2) || quality < -0.1 ||
        quality > 1 || peak <= 0 || peak > 1)
    {
        std::fprintf(stderr,
                     "%s: needs a length of up to 600 s, 1 or 2 channels, a quality of -0.1 to 1 "
                     "and a peak of 0 to 1.\n",
                     argv[1]);
        return 1;
    }
    mix.length = size_t(std::lround(seconds * kRate));
    mix.fade = mix.loop ? std::min<size_t>(kRate / 20, mix.length / 4) : 0;
    mix.left.assign(mix.length + mix.fade, 0.0f);
    mix.right.assign(mix.channels == 2 ? mix.length + mix.fade : 0, 0.0f);
    if (mix.channels == 1) mix.right.clear();

    for (const tools::RecipeLine& line : recipe.Lines())
    {
        const std::string& cmd = line.words[0];
        if (cmd == "length" || cmd == "channels" || cmd == "loop" || cmd == "quality" || cmd == "peak")
            continue;
        Reader r(recipe, line);
        Layer l;
        r.Common(l);
        if (l.dur < 0 || l.start < 0 || l.dur > 600 || l.start > 600)
        {
            recipe.Fail(line.number, "'start' and 'dur' must lie between 0 and 600 seconds");
            return 1;
        }
        // a layer that lasts to the end of a loop runs on through the seam's cross-fade
        if (mix.loop && l.start + l.dur >= seconds - 1e-6) l.dur += double(mix.fade) / kRate;
        bool ok = true;
        if (cmd == "tone")
        {
            double freq = r.Number("freq", 440), to = r.Number("to", 0);
            std::string wave = r.Text("wave", "sine");
            double vibrato = r.Number("vibrato", 0), vibdepth = r.Number("vibdepth", 0);
            if (!r.Finish()) return 1;
            if (freq <= 0 || to < 0)
            {
                recipe.Fail(line.number, "'freq' must be above 0 and 'to' not below 0");
                return 1;
            }
            RenderTone(mix, l, freq, to, wave, vibrato, vibdepth);
        }
        else if (cmd == "noise")
        {
            double lowpass = r.Number("lowpass", 0), highpass = r.Number("highpass", 0);
            uint32_t seed = uint32_t(int64_t(r.Number("seed", 1)));
            if (!r.Finish()) return 1;
            RenderNoise(mix, l, lowpass, highpass, seed);
        }
        else if (cmd == "notes")
        {
            double beat = r.Number("beat", 0.5), len = r.Number("len", 1),
                   transpose = r.Number("transpose", 0);
            int repeat = int(std::clamp(r.Number("repeat", 1), 0.0, 1000.0));
            std::string wave = r.Text("wave", "sine"), seq = r.Text("seq", "");
            if (!r.Finish()) return 1;
            ok = RenderNotes(mix, recipe, line, l, seq, beat, len, wave, transpose, repeat);
        }
        else
        {
            recipe.Fail(line.number, "unknown command '" + cmd + "'");
            ok = false;
        }
        if (!ok) return 1;
    }

    // the seam of a loop: the sound after the end fades into the start
    if (mix.loop)
        for (size_t i = 0; i < mix.fade; i++)
        {
            float w = float(i) / float(mix.fade);
            mix.left[i] = mix.left[i] * w + mix.left[mix.length + i] * (1 - w);
            if (mix.channels == 2) mix.right[i] = mix.right[i] * w + mix.right[mix.length + i] * (1 - w);
        }
    mix.left.resize(mix.length);
    if (mix.channels == 2) mix.right.resize(mix.length);

    float loudest = 0;
    for (float v : mix.left)
        loudest = std::max(loudest, std::fabs(v));
    for (float v : mix.right)
        loudest = std::max(loudest, std::fabs(v));
    if (loudest > 0)
    {
        float k = float(peak) / loudest;
        for (float& v : mix.left)
            v *= k;
        for (float& v : mix.right)
            v *= k;
    }
    return Encode(mix, quality, argv[2]) ? 0 : 1;
}
