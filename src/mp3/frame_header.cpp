// The search for a free-format frame's end: the next header of its stream.
#include "mp3/frame_header.h"

#include <algorithm>

#include "mp3/side_info.h"

namespace mp3 {

uint32_t FreeFormatFrameBytes(const uint8_t* data, size_t bytes, size_t offset) {
  if (offset + kHeaderBytes > bytes) return 0;
  FrameHeader header = ParseFrameHeader(data + offset);
  if (!header.valid || !header.freeFormat) return 0;
  auto sameStream = [&](size_t at) {
    return at + kHeaderBytes <= bytes && SameStream(header, ParseFrameHeader(data + at));
  };
  // The shortest frame holds its header and side information (whatever the layer: no
  // shorter frame is taken).
  size_t first = offset + kHeaderBytes + SideInfoBytes(header);
  size_t last = std::min(bytes, offset + kMaxFreeFormatFrameBytes + 1);
  for (size_t at = first; at + kHeaderBytes <= last; ++at) {
    if (data[at] != 0xff || !sameStream(at)) continue;
    // A chance pattern in the frame's data is passed over: a header of the stream
    // follows the one found a frame's length on (a padding byte more or less), unless
    // the bytes end first.
    size_t length = at - offset;
    size_t after = at + length;
    if (after + kHeaderBytes > bytes || sameStream(after - 1) || sameStream(after) ||
        sameStream(after + 1)) {
      return static_cast<uint32_t>(length);
    }
  }
  return 0;
}

}  // namespace mp3
