// The frame walk behind a segment's kept frames.
#include "encode/kept_frames.h"

#include "encode/seam_room.h"

namespace encode {

// Steps through back-to-back Layer III frames by their sizes, noting the byte offsets where the
// kept run begins and ends.
KeptFrames FindKeptFrames(const uint8_t* frames, int64_t bytes, int64_t dropped, int64_t kept,
                          bool last) {
  KeptFrames found{0, 0, false};
  int64_t at = 0;
  int64_t frame = 0;
  while (at < bytes && (last || frame < dropped + kept)) {
    const int32_t size = Layer3FrameBytes(frames + at, bytes - at);
    if (size == 0 || size > bytes - at) return found;
    at += size;
    ++frame;
    // With dropped at 0 this never matches, as frame is already 1, and begin keeps its 0.
    if (frame == dropped) found.begin = at;
  }
  found.end = at;
  found.whole = last ? frame >= dropped : frame == dropped + kept;
  return found;
}

}  // namespace encode
