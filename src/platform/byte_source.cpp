// File, memory and one cached block: the three ways the open path's bytes are read.
#include "platform/byte_source.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform {

namespace {

// The count of bytes at offset that a source of sizeBytes holds, at most bytes.
uint32_t BytesHeld(int64_t offset, uint32_t bytes, int64_t sizeBytes) {
  if (offset < 0 || offset >= sizeBytes) return 0;
  return static_cast<uint32_t>(std::min<int64_t>(bytes, sizeBytes - offset));
}

}  // namespace

int32_t MeasureFile(FileHandle file) {
  return platform::FileSeek(file, 0, platform::SeekOrigin::End);
}

uint32_t FileByteSource::ReadAt(int64_t offset, uint8_t* buffer, uint32_t bytes) {
  uint32_t held = BytesHeld(offset, bytes, sizeBytes_);
  // The file calls count in 32 bits.
  if (held == 0 || offset > std::numeric_limits<int32_t>::max() ||
      platform::FileSeek(file_, static_cast<int32_t>(offset), platform::SeekOrigin::Begin) != offset) {
    return 0;
  }
  int32_t got = platform::FileRead(file_, buffer, held);
  return got < 0 ? 0 : static_cast<uint32_t>(got);
}

uint32_t MemoryByteSource::ReadAt(int64_t offset, uint8_t* buffer, uint32_t bytes) {
  uint32_t held = BytesHeld(offset, bytes, Size());
  if (held != 0) std::memcpy(buffer, data_ + offset, held);
  return held;
}

uint32_t CachedByteSource::ReadAt(int64_t offset, uint8_t* buffer, uint32_t bytes) {
  if (BytesHeld(offset, bytes, Size()) == 0) return 0;
  int64_t blockEnd = blockStart_ + blockFill_;
  // The block serves a read that lies in it, or that runs to the source's end from it.
  bool inBlock = offset >= blockStart_ && offset < blockEnd &&
                 (offset + bytes <= blockEnd || blockEnd == Size());
  if (!inBlock) {
    if (bytes > kLargestCachedRead) return source_.ReadAt(offset, buffer, bytes);
    blockStart_ = offset - offset % kAlignBytes;
    blockFill_ = source_.ReadAt(blockStart_, block_, kBlockBytes);
    blockEnd = blockStart_ + blockFill_;
    if (offset >= blockEnd) return 0;
  }
  uint32_t copied = static_cast<uint32_t>(std::min<int64_t>(bytes, blockEnd - offset));
  std::memcpy(buffer, block_ + (offset - blockStart_), copied);
  return copied;
}

}  // namespace platform
