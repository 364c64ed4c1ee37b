// The walk from frame to frame.
#include "mp3/frame_walk.h"

namespace mp3 {

// Yields one frame per Next call, holding each header against the first and moving the offset only
// on success, so a failed call leaves the position unchanged.
FrameWalk::FrameWalk(const uint8_t* data, size_t bytes, size_t offset, uint32_t freeFormatBytes)
    : data_(data), bytes_(bytes), offset_(offset), freeFormatBytes_(freeFormatBytes) {}

bool FrameWalk::Next(Frame* frame) {
  // Testing offset_ first keeps the unsigned subtraction from wrapping.
  if (offset_ > bytes_ || bytes_ - offset_ < kHeaderBytes) return false;
  FrameHeader header = ParseFrameHeader(data_ + offset_);
  if (!started_) {
    if (header.valid && header.freeFormat && freeFormatBytes_ == 0) {
      freeFormatBytes_ = FreeFormatBaseBytes(header, FreeFormatFrameBytes(data_, bytes_, offset_));
    }
    first_ = header;
  }
  if (!SameStream(first_, header)) return false;
  if (header.freeFormat) header = ParseFrameHeader(data_ + offset_, freeFormatBytes_);
  // Zero here means a free-format length that stayed unknown; accepting it would leave the walk
  // standing still.
  if (header.frameBytes == 0 || header.frameBytes > bytes_ - offset_) return false;
  started_ = true;
  *frame = Frame{offset_, header.frameBytes, header};
  offset_ += header.frameBytes;
  return true;
}

}  // namespace mp3
