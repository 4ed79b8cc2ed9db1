// Integer helpers on 32-bit ARGB colours (alpha in the top byte): blending, desaturating, brightening
// and setting the alpha. No colour spaces, no gamma: the results are the exact integer formulas.
#pragma once

#include <cstdint>

uint32_t LerpColor(uint32_t from, uint32_t to, float f); // f clamped to 0..1; channels at most 254
uint32_t DesaturateColor(uint32_t colour);               // alpha kept
uint32_t SetColorAlpha(int alpha, uint32_t colour);      // alpha clamped to 0..255
uint32_t BrightenColor(uint32_t colour, int amount);     // R, G, B clamped to 0..255; alpha kept
uint32_t ScaleColorAlpha(uint32_t colour, int factor); // alpha (alpha x factor) >> 8, factor 0..256; RGB kept
