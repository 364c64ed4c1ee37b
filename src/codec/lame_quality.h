// How the quality field (0 fastest .. 15) and the HQ flag map onto LAME's quality (0 best
// and slowest .. 9 fastest). Kept apart from the LAME adapter so the tests and the
// benchmark can name the LAME setting a field gives.
#pragma once
#include <cstdint>

namespace codec {

// LAME's settings come in tiers (LAME 3.100, lame_init_qval): 9 runs without the
// psychoacoustic model, 8 is 7, and 7 uses the model but no noise shaping; from 6 down
// every setting shapes the quantisation noise, 4 adds the best Huffman table choice, 3 and
// below amplify the bands over the masking threshold and search the step sizes more
// finely. Everything a person can pick (fields 0-9) therefore stays at 6 or better; the
// default field 3 lands on 4, inside LAME's recommended 5-3; the top of the dialog reaches
// 2 and, with HQ, 1. The fields 10-15 only come from a hand-edited settings file and go on
// down to 0. The cost is small against what a person waits for: on 60 s of 44.1 kHz
// stereo at 128 kbit/s, 6-3 take about 0.7 s, 2 about 1.2 s, 1 about 2.2 s, 0 about 2.8 s
// (bench/encode_bench prints the table). HQ is one step better at every field.
constexpr int kLameQualityForField[16] = {6, 6, 5, 4, 4, 3, 3, 2, 2, 2, 2, 2, 1, 1, 1, 0};
constexpr int kHqLameSteps = 1;

constexpr int LameQuality(int32_t field, bool hq) {
  const int q = kLameQualityForField[field < 0 ? 0 : field > 15 ? 15 : field] - (hq ? kHqLameSteps : 0);
  return q < 0 ? 0 : q;
}

// The properties a person relies on; the tests check them over every field as well.
static_assert(LameQuality(0, false) <= 6, "the fastest field still shapes the noise");
static_assert(LameQuality(3, false) <= 5 && LameQuality(3, true) >= 3, "the default in LAME's recommended range");
static_assert(LameQuality(9, true) <= 1, "the top of the dialog reaches LAME's best tier");

}  // namespace codec
