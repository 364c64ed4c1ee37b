// How the quality field (0 fastest .. 15) and the HQ flag map onto LAME's quality (0 best
// and slowest .. 9 fastest). Kept apart from the LAME adapter so the benchmark can name the
// LAME setting it compares with.
#pragma once
#include <cstdint>

namespace codec {

// Two steps of ours make one of LAME's, so the field's top half reaches LAME's slower,
// better tiers; HQ moves two LAME steps further towards quality. Both directions are
// monotonic: a higher field or HQ never gives a faster, worse setting. LAME's speed comes
// in tiers (measured on 60 s of 44.1 kHz stereo at 128 kbit/s: q7-9 about 0.3 s, q3-6
// about 0.7 s, q2 1.2 s, q1 2.2 s, q0 2.8 s), so several fields share one speed; the
// benchmark bench/encode_bench prints the speed of each.
constexpr int kLameQualityForField[16] = {9, 9, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2};
constexpr int kHqLameSteps = 2;

constexpr int LameQuality(int32_t field, bool hq) {
  const int q = kLameQualityForField[field < 0 ? 0 : field > 15 ? 15 : field] - (hq ? kHqLameSteps : 0);
  return q < 0 ? 0 : q;
}
static_assert(LameQuality(0, false) == 9 && LameQuality(15, true) == 0, "ends of the scale");
static_assert(LameQuality(9, true) == 3, "the settings' defaults give LAME's own default");

}  // namespace codec
