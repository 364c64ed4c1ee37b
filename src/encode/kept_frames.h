// Walking the Layer III frames one segment's encoder made, to find those the segment
// keeps: the first `dropped` are its priming, the next `kept` are its own, and the rest
// (the frames past its seam, which the next segment's encoder makes again) go.
#pragma once
#include <cstdint>

namespace encode {

struct KeptFrames {
  int64_t begin;  // the first kept frame's first byte
  int64_t end;    // the byte after the last kept frame
  // Every frame was whole and, but for the last segment, all `kept` were there; the last
  // segment's stream simply ends, after its priming at the least.
  bool whole;
};

KeptFrames FindKeptFrames(const uint8_t* frames, int64_t bytes, int64_t dropped, int64_t kept,
                          bool last);

}  // namespace encode
