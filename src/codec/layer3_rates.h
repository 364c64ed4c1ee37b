// Layer III stream constants the encoder instance needs: the standard bitrates for each
// sample rate, the neighbours of a non-standard bitrate, frame durations and the size of
// the largest frame.
#pragma once
#include <cstdint>

#include "mp3/frame_header.h"

namespace codec {

// MPEG-1 (32000, 44100, 48000 Hz).
constexpr int32_t kMpeg1BitratesKbps[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
// MPEG-2 (16000, 22050, 24000 Hz).
constexpr int32_t kMpeg2BitratesKbps[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
// MPEG 2.5 (8000, 11025, 12000 Hz): the same table as MPEG-2, but LAME stops at 64.
constexpr int32_t kMpeg25BitratesKbps[] = {8, 16, 24, 32, 40, 48, 56, 64};

struct BitrateList {
  const int32_t* kbps;
  int32_t count;
};

constexpr bool IsMpeg1Rate(int32_t rateHz) { return rateHz >= 32000; }

constexpr BitrateList BitratesForRate(int32_t rateHz) {
  if (IsMpeg1Rate(rateHz)) return {kMpeg1BitratesKbps, 14};
  if (rateHz >= 16000) return {kMpeg2BitratesKbps, 14};
  return {kMpeg25BitratesKbps, 8};
}

// A bitrate as the stream makes it: one standard bitrate (lowKbps == highKbps), or the two
// standard neighbours whose mix averages a non-standard one. valid false: outside the
// table's range for the rate.
struct BitratePlan {
  bool valid;
  int32_t lowKbps;
  int32_t highKbps;
};

constexpr BitratePlan PlanBitrate(int32_t kbps, int32_t rateHz) {
  const BitrateList list = BitratesForRate(rateHz);
  for (int32_t i = 0; i < list.count; ++i) {
    if (list.kbps[i] == kbps) return {true, kbps, kbps};
    if (list.kbps[i] > kbps) {
      if (i == 0) return {false, 0, 0};
      return {true, list.kbps[i - 1], list.kbps[i]};
    }
  }
  return {false, 0, 0};
}

// Samples per channel in one frame.
constexpr int32_t FrameSamples(int32_t rateHz) {
  return static_cast<int32_t>(mp3::SamplesPerFrame(3, IsMpeg1Rate(rateHz)));
}

// Bytes of the largest frame at this bitrate: a padded one.
constexpr int32_t MaxFrameBytes(int32_t kbps, int32_t rateHz) {
  return static_cast<int32_t>(mp3::FrameBytes(3, IsMpeg1Rate(rateHz), static_cast<uint32_t>(kbps) * 1000,
                                              static_cast<uint32_t>(rateHz), true));
}

static_assert(MaxFrameBytes(320, 32000) == 1441, "the largest Layer III frame");
static_assert(MaxFrameBytes(8, 8000) == 73 && MaxFrameBytes(160, 24000) == 481, "MPEG-2.5 and MPEG-2");
static_assert(MaxFrameBytes(128, 44100) == 418, "417 bytes plus padding");
static_assert(PlanBitrate(20, 11025).lowKbps == 16 && PlanBitrate(20, 11025).highKbps == 24, "20");
static_assert(PlanBitrate(144, 44100).lowKbps == 128 && PlanBitrate(144, 44100).highKbps == 160, "144");
static_assert(!PlanBitrate(320, 22050).valid && !PlanBitrate(80, 8000).valid, "outside the table");
static_assert(!PlanBitrate(24, 44100).valid, "below the MPEG-1 table");

}  // namespace codec
