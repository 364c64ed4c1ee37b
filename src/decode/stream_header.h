// Forwards to the bitstream room's Xing/Info/VBRI tag while callers outside the open
// path still name it here; the open path itself uses mp3/stream_tag.h.
#pragma once
#include "mp3/stream_tag.h"

namespace decode {

using StreamHeader = mp3::StreamTag;
constexpr uint32_t kDecoderDelaySamples = mp3::kDecoderDelaySamples;

inline StreamHeader FindStreamHeader(const uint8_t* data, uint32_t bytes, int64_t audioBytes) {
  return mp3::FindStreamTag(data, bytes, audioBytes);
}

inline bool IsStreamHeaderFrame(const uint8_t* frame, uint32_t bytes) {
  return mp3::IsStreamTagFrame(frame, bytes);
}

using mp3::StreamSamples;

}  // namespace decode
