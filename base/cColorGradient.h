// A module holding colour keys over t (sorted, each t once), evaluated by linear interpolation of the
// four ARGB channels with truncation; particle systems and the terrain generator read it. Scripts fill
// it with "clear" and "addcolor"; it has no properties of its own and is not saved.
#pragma once

#include "base/cCurveModule.h"

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct cColorGradientKey
{
    float t;
    uint32_t colour; // ARGB
};

class cColorGradient : public cCurveModule<cColorGradientKey>
{
public:
    using cKey = cColorGradientKey;

    cColorGradient();

    uint32_t Evaluate(float t) const;        // 0 without keys; the end colours outside them
    void AddColor(float t, uint32_t colour); // replaces the colour of a key with exactly this t

    void OnCommand(cCommand* command) override;
    void RegisterCommands();

    // each channel a × (1 − f) + b × f, truncated toward zero and kept within 0 to 255
    static uint32_t Blend(uint32_t a, uint32_t b, float f);
};

// inline: particle systems evaluate it for every particle of every frame
inline uint32_t cColorGradient::Evaluate(float t) const
{
    return Interpolate(t, &cKey::colour, [](uint32_t a, uint32_t b, float f) { return Blend(a, b, f); });
}

inline uint32_t cColorGradient::Blend(uint32_t a, uint32_t b, float f)
{
#if defined(__SSE2__)
    // the four channels side by side, with the same operations as one at a time (no fused multiply-add)
    __m128i zero = _mm_setzero_si128();
    __m128i ca = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(a)), zero), zero);
    __m128i cb = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(b)), zero), zero);
    __m128 v = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(ca), _mm_set1_ps(1 - f)),
                          _mm_mul_ps(_mm_cvtepi32_ps(cb), _mm_set1_ps(f)));
    // truncation; out of range gives the lowest int, which saturates to 0 as the clamp below does
    __m128i channels = _mm_cvttps_epi32(v);
    __m128i packed = _mm_packs_epi32(channels, channels);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(packed, packed)));
#else
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        float v =
            static_cast<float>((a >> shift) & 0xff) * (1 - f) + static_cast<float>((b >> shift) & 0xff) * f;
        int channel =
            v > -2147483648.0f && v < 2147483648.0f ? static_cast<int>(v) : 0; // truncated toward zero
        channel = channel < 0 ? 0 : channel > 255 ? 255 : channel;
        result |= static_cast<uint32_t>(channel) << shift;
    }
    return result;
#endif
}
