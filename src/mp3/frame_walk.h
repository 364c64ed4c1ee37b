// The walk over a stream's frames in a span of bytes: from a first header on, each frame
// where the one before ends, as long as a header of the same stream stands there and the
// frame ends within the bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mp3/frame_header.h"

namespace mp3 {

// One frame: where it starts in the bytes, its length and its header.
struct Frame {
  size_t offset = 0;
  uint32_t bytes = 0;
  FrameHeader header;
};

class FrameWalk {
 public:
  // Walks the bytes from the header at data[offset]. A free-format stream's frames take
  // their length from freeFormatBytes (its frame length without padding) or, when that is
  // 0, from the distance to the first frame's successor (FreeFormatFrameBytes).
  FrameWalk(const uint8_t* data, size_t bytes, size_t offset, uint32_t freeFormatBytes = 0);

  // The next frame; false when the walk ends: where the bytes hold no whole frame of the
  // first frame's stream.
  bool Next(Frame* frame);

  // Where the walk stands: behind the last frame given (at first, the offset given).
  size_t offset() const { return offset_; }

 private:
  const uint8_t* data_;
  size_t bytes_;
  size_t offset_;
  uint32_t freeFormatBytes_;
  FrameHeader first_;
  bool started_ = false;
};

}  // namespace mp3
