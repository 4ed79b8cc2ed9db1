// Colour helpers and the colour and value curves, with the script commands that fill them.
#include "base/ColorHelpers.h"
#include "base/cCharacteristic.h"
#include "base/cColorGradient.h"
#include "core/cInterpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// Packs the channels without clamping, so each must be 0 to 255. The casts come before the shifts
// because an alpha of 128 or more would not fit a signed int once shifted by 24.
uint32_t Argb(int a, int r, int g, int b)
{
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

const uint32_t kOpaqueBlack = 0xff000000u;
const uint32_t kOpaqueWhite = 0xffffffffu;
} // namespace

TEST(ColorHelpers, LerpColorDividesBy256)
{
    // Weights that add up to 255 over a divisor of 256 give these values: halfway, 255 * 127 / 256
    // is cut to 126, and a full end gives 255 * 255 / 256, cut to 254. White therefore never comes
    // back as 255. Fractions outside 0 to 1 act as the nearer end, and a NaN yields the first
    // colour.
    struct
    {
        uint32_t from, to;
        float f;
        uint32_t expected;
    } cases[] = {
        {kOpaqueBlack, kOpaqueWhite, 0.5f, Argb(254, 126, 126, 126)},
        {kOpaqueWhite, 0x00000000u, 0.0f, Argb(254, 254, 254, 254)},
        {0x12345678u, kOpaqueWhite, 1.0f, Argb(254, 254, 254, 254)},
        {kOpaqueWhite, 0x00000000u, -3.0f, Argb(254, 254, 254, 254)},
        {0x00000000u, kOpaqueWhite, 7.0f, Argb(254, 254, 254, 254)},
        {0x00000000u, kOpaqueWhite, std::nanf(""), 0x00000000u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LerpColor(c.from, c.to, c.f), c.expected)
            << std::hex << c.from << " " << c.to << " " << c.f;
}

TEST(ColorHelpers, DesaturateSetAlphaBrighten)
{
    // With a grey of 85, a third of 255, red becomes (255 * 63 + 85 * 192) / 256 = 126.5 and the
    // other channels 63.75, all cut down. Alpha passes through unchanged.
    EXPECT_EQ(DesaturateColor(Argb(255, 255, 0, 0)), Argb(255, 126, 63, 63));
    EXPECT_EQ(DesaturateColor(Argb(7, 90, 90, 90)), Argb(7, 89, 89, 89)); // weights 63 + 192 over 256
    // The alpha is clamped to 0 to 255 before it is packed, so 300 cannot spill over and -5 cannot
    // wrap; the colour bits stay.
    EXPECT_EQ(SetColorAlpha(300, 0x00123456u), 0xff123456u);
    EXPECT_EQ(SetColorAlpha(-5, 0xff123456u), 0x00123456u);
    EXPECT_EQ(SetColorAlpha(128, 0x11223344u), 0x80223344u);
    // Each colour channel saturates on its own: 240 + 20 stops at 255, while 16 - 20 and 5 - 20
    // stop at 0. Alpha is left out of it.
    EXPECT_EQ(BrightenColor(Argb(128, 240, 16, 5), 20), Argb(128, 255, 36, 25));
    EXPECT_EQ(BrightenColor(Argb(128, 240, 16, 5), -20), Argb(128, 220, 0, 0));
    // 2 + 2147483647 is beyond an int, so the largest amount has to saturate without that sum
    // overflowing.
    EXPECT_EQ(BrightenColor(Argb(1, 2, 3, 4), 2147483647), Argb(1, 255, 255, 255));
    // a disabled button's colours
    EXPECT_EQ(BrightenColor(DesaturateColor(Argb(255, 255, 0, 0)), -32), Argb(255, 94, 31, 31));
}

TEST(ColorGradient, EvaluatesWithTruncation)
{
    cColorGradient gradient;
    // No keys give 0, fully transparent black; a single key gives its colour at any position,
    // before or after it.
    EXPECT_EQ(gradient.Evaluate(0.3f), 0u);
    gradient.AddColor(0.4f, 0x80112233u);
    EXPECT_EQ(gradient.Evaluate(-5), 0x80112233u);
    EXPECT_EQ(gradient.Evaluate(5), 0x80112233u);

    gradient.Clear();
    EXPECT_EQ(gradient.GetKeyCount(), 0);
    gradient.AddColor(0, kOpaqueBlack);
    gradient.AddColor(1, kOpaqueWhite);
    // Unlike LerpColor, the ends come back exactly. Between them values are truncated, not
    // rounded: 127.5 gives 127 and 63.75 gives 63.
    struct
    {
        float t;
        uint32_t colour;
    } cases[] = {{0.5f, Argb(255, 127, 127, 127)},
                 {-1, kOpaqueBlack},
                 {2, kOpaqueWhite},
                 {1, kOpaqueWhite},
                 {0, kOpaqueBlack},
                 {0.25f, Argb(255, 63, 63, 63)}};
    for (const auto& c : cases)
        EXPECT_EQ(gradient.Evaluate(c.t), c.colour) << c.t;
}

TEST(ColorGradient, BlendsEveryChannelOnItsOwn)
{
    cColorGradient gradient;
    gradient.AddColor(0, 0x00FF00FFu);
    gradient.AddColor(0.5f, 0xFF00FF00u);
    gradient.AddColor(1, 0x80FF0001u);
    // At 0.999 the way between the last two keys is 0.998, so alpha is 128.25, red 254.49, green
    // 0.51 and blue 0.998; truncation makes the last two 0.
    struct
    {
        float t;
        uint32_t colour;
    } cases[] = {
        {0.125f, Argb(63, 191, 63, 191)}, // a quarter of the way: 63.75 and 191.25 truncated
        {0.5f, 0xFF00FF00u},              // on a middle key: that key's colour
        {0.75f, Argb(191, 127, 127, 0)},  // 255 - 63.5, 127.5, 127.5, 0.5
        {0.999f, Argb(128, 254, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gradient.Evaluate(c.t), c.colour) << c.t << " " << std::hex << gradient.Evaluate(c.t);

    // every channel of many colours at many fractions, against the channel-by-channel reading
    uint32_t seed = 1;
    // A fixed seed and wrapping unsigned arithmetic give the same colours on every run, so a
    // failure can be repeated.
    auto next = [&seed]() { return seed = seed * 69069u + 1u; };
    for (int i = 0; i < 200; i++)
    {
        uint32_t a = next(), b = next();
        gradient.Clear();
        gradient.AddColor(0, a);
        gradient.AddColor(1, b);
        // 1/64 is exact in binary, so the sum carries no rounding error and the loop does reach t
        // = 1, testing both keys themselves.
        for (float t = 0; t <= 1; t += 1.0f / 64)
        {
            float f = (t - 0) / (1 - 0);
            uint32_t expected = 0;
            for (int shift = 0; shift < 32; shift += 8)
            {
                // The comparison is exact, so the order of these float operations matters: a
                // regrouped formula could land just under a whole number and truncate to one less.
                float v = float((a >> shift) & 0xff) * (1 - f) + float((b >> shift) & 0xff) * f;
                expected |= uint32_t(std::min(255, std::max(0, int(v)))) << shift;
            }
            ASSERT_EQ(gradient.Evaluate(t), expected) << std::hex << a << " " << b << " " << t;
        }
    }
}

TEST(ColorGradient, KeysStaySortedAndUnique)
{
    cColorGradient gradient;
    // Added out of order on purpose; the gradient has to sort them by position.
    gradient.AddColor(1, 1);
    gradient.AddColor(0, 2);
    gradient.AddColor(0.5f, 3);
    ASSERT_EQ(gradient.GetKeyCount(), 3);
    EXPECT_EQ(gradient.GetKey(0).t, 0);
    EXPECT_EQ(gradient.GetKey(1).t, 0.5f);
    EXPECT_EQ(gradient.GetKey(2).t, 1);
    // A key at a position already taken replaces the colour there instead of adding a second key.
    gradient.AddColor(0, 9);
    EXPECT_EQ(gradient.GetKeyCount(), 3);
    EXPECT_EQ(gradient.GetKey(0).colour, 9u);
    // The index is that of the key above the position: 0.75 lies below key 2, and 2 lies past the
    // last key, which gives the count. With no keys the result is -1.
    EXPECT_EQ(gradient.FindKey(0.75f), 2);
    EXPECT_EQ(gradient.FindKey(2), 3);
    EXPECT_EQ(cColorGradient().FindKey(0), -1);
}

TEST(Characteristic, Evaluates)
{
    cCharacteristic curve;
    EXPECT_EQ(curve.Evaluate(0.5f), 0.0f);
    curve.AddValue(0, 1.0f);
    curve.AddValue(1, 3.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 2.0f);
    // Outside the keys the curve holds its end values rather than extrapolating.
    EXPECT_FLOAT_EQ(curve.Evaluate(-1), 1.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(9), 3.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.1f), 1.2f);
    // The value at 1 is replaced, so the midpoint moves from (1 + 3) / 2 to (1 + 5) / 2.
    curve.AddValue(1, 5.0f);
    EXPECT_EQ(curve.GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 3.0f);
}

// Each test gets its own interpreter, which exists before the curves in the test body are
// constructed and outlives them.
struct CurveCommands : ::testing::Test
{
    std::unique_ptr<cInterpreter> interpreter{new cInterpreter()};
};

TEST_F(CurveCommands, FillTheCurvesFromScriptLines)
{
    cColorGradient gradient;
    cCharacteristic curve;
    EXPECT_TRUE(interpreter->IsTypeRegistered("COLORGRADIENT"));
    EXPECT_TRUE(interpreter->IsTypeRegistered("CHARACTERISTIC"));
    EXPECT_STREQ(gradient.GetName().CStr(), "ColorGradient");
    EXPECT_STREQ(curve.GetType().CStr(), "CHARACTERISTIC");

    interpreter->Execute(&gradient, "addcolor 0.5 FF0000FF");
    // The same position again: the script command replaces the key just as AddColor does.
    interpreter->Execute(&gradient, "addcolor 0.5 FF00FF00");
    ASSERT_EQ(gradient.GetKeyCount(), 1);
    EXPECT_EQ(gradient.GetKey(0).colour, 0xff00ff00u);
    // Missing arguments fall back to position 0 and opaque white, and the new key sorts ahead of
    // the one at 0.5.
    interpreter->Execute(&gradient, "addcolor");
    ASSERT_EQ(gradient.GetKeyCount(), 2);
    EXPECT_EQ(gradient.GetKey(0).t, 0.0f);
    EXPECT_EQ(gradient.GetKey(0).colour, 0xffffffffu);
    interpreter->Execute(&gradient, "clear");
    EXPECT_EQ(gradient.GetKeyCount(), 0);

    interpreter->Execute(&curve, "addvalue 0.25 7.5");
    // Only the position is given, so the value defaults to 0.
    interpreter->Execute(&curve, "addvalue 1");
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(0).value, 7.5f);
    EXPECT_EQ(curve.GetKey(1).value, 0.0f);
    interpreter->Execute(&curve, "clear");
    EXPECT_EQ(curve.GetKeyCount(), 0);

    // a second module of the type registers nothing again
    int commands = interpreter->GetCommands().GetCount();
    // Constructed only for its effect on the command list, whose count was taken just before.
    cColorGradient another;
    EXPECT_EQ(interpreter->GetCommands().GetCount(), commands);
}
