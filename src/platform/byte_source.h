// Reading a file on open: bytes read at an offset, with no position kept between reads,
// so that no step of the probe or the open depends on where another one left the file.
// FileByteSource reads a file, MemoryByteSource a block of memory (tests and fuzzing),
// and CachedByteSource puts one block in front of either, so that the many small reads
// of headers and tag markers near one another cost one read of the file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/files.h"

namespace platform {

class ByteSource {
 public:
  // The source's length in bytes.
  virtual int64_t Size() const = 0;
  // Copies up to bytes at offset into buffer; the count copied: fewer where the source
  // ends sooner, 0 for an offset outside it or a read that fails.
  virtual uint32_t ReadAt(int64_t offset, uint8_t* buffer, uint32_t bytes) = 0;
  // Whether all of the bytes at offset were there.
  bool ReadAll(int64_t offset, uint8_t* buffer, uint32_t bytes) {
    return ReadAt(offset, buffer, bytes) == bytes;
  }

 protected:
  ~ByteSource() = default;
};

// The length of an open file, or -1 when it cannot be learned.
int32_t MeasureFile(FileHandle file);

// The first sizeBytes of an open file (sizeBytes may stop short of its end: nothing
// behind is read). Each read seeks first; the file's position is left wherever.
class FileByteSource final : public ByteSource {
 public:
  FileByteSource(FileHandle file, int64_t sizeBytes) : file_(file), sizeBytes_(sizeBytes) {}
  int64_t Size() const override { return sizeBytes_; }
  uint32_t ReadAt(int64_t offset, uint8_t* buffer, uint32_t bytes) override;

 private:
  FileHandle file_;
  int64_t sizeBytes_;
};

class MemoryByteSource final : public ByteSource {
 public:
  MemoryByteSource(const uint8_t* data, size_t sizeBytes) : data_(data), sizeBytes_(sizeBytes) {}
  int64_t Size() const override { return static_cast<int64_t>(sizeBytes_); }
  uint32_t ReadAt(int64_t offset, uint8_t* buffer, uint32_t bytes) override;

 private:
  const uint8_t* data_;
  size_t sizeBytes_;
};

// One block of another source, kept from the last read that did not find its bytes in
// it. A read that fits a block is served from the block that holds it, loaded at need;
// a larger one goes straight to the source.
class CachedByteSource final : public ByteSource {
 public:
  // A block starts at a multiple of kAlignBytes, so any read of up to kBlockBytes -
  // kAlignBytes (more than the open's reads of 10240 bytes) fits the block that holds
  // its first byte.
  static constexpr uint32_t kBlockBytes = 16384;
  static constexpr uint32_t kAlignBytes = 4096;
  static constexpr uint32_t kLargestCachedRead = kBlockBytes - kAlignBytes;

  explicit CachedByteSource(ByteSource& source) : source_(source) {}
  int64_t Size() const override { return source_.Size(); }
  uint32_t ReadAt(int64_t offset, uint8_t* buffer, uint32_t bytes) override;

 private:
  ByteSource& source_;
  int64_t blockStart_ = 0;
  uint32_t blockFill_ = 0;  // bytes of the block that hold the source's; 0: none yet
  uint8_t block_[kBlockBytes];
};

}  // namespace platform
