// main_data_begin, read from the side information's first bits.
#include "mp3/side_info.h"

namespace mp3 {

int32_t MainDataBegin(const uint8_t* frame, size_t bytes) {
  if (bytes < kHeaderBytes) return -1;
  FrameHeader header = ParseFrameHeader(frame);
  if (!header.valid || header.layer != 3 || bytes < MainDataOffset(header)) return -1;
  const uint8_t* side = frame + MainDataOffset(header) - SideInfoBytes(header);
  return header.mpeg1() ? (side[0] << 1 | side[1] >> 7) : side[0];
}

}  // namespace mp3
