// Reads at offsets: a file, memory and the cached block in front of either give the same
// bytes and counts, short where the source ends and none outside it; the block turns the
// open's small reads near one another into one read of the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/byte_source.h"
#include "platform/files.h"
#include "support/decode_fixtures.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Bytes;

Bytes Counting(size_t count) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Counts the reads that reach the source beneath.
class CountedSource final : public platform::ByteSource {
 public:
  explicit CountedSource(platform::ByteSource& source) : source_(source) {}
  int64_t Size() const override { return source_.Size(); }
  uint32_t ReadAt(int64_t offset, uint8_t* buffer, uint32_t bytes) override {
    ++reads;
    return source_.ReadAt(offset, buffer, bytes);
  }
  int reads = 0;

 private:
  platform::ByteSource& source_;
};

TEST(ByteSource, EverySourceGivesTheBytesAtAnOffsetAndStopsAtItsEnd) {
  testing_support::TempDir dir;
  const Bytes content = Counting(50000);
  const std::string path = dir.File("bytes");
  testing_support::WriteBytes(path, content);
  platform::FileHandle handle = platform::FileOpenRead(path.c_str());
  ASSERT_NE(handle, platform::kInvalidFile);
  const int64_t size = static_cast<int64_t>(content.size());
  ASSERT_EQ(platform::MeasureFile(handle), size);

  platform::FileByteSource file(handle, size);
  platform::MemoryByteSource memory(content.data(), content.size());
  platform::CachedByteSource cachedFile(file);
  platform::CachedByteSource cachedMemory(memory);
  struct Read {
    int64_t offset;
    uint32_t bytes;
    uint32_t expected;
  };
  const Read reads[] = {
      {0, 4, 4},          {4093, 8, 8},          // across an alignment step
      {16380, 10, 10},    {20000, 10240, 10240}, // across a block's end; the open's read
      {1000, 30000, 30000},                      // larger than a block
      {size - 100, 128, 100}, {size - 10, 4, 4}, // short at the end; then served from there
      {size, 4, 0},       {size + 5, 4, 0},      {-1, 4, 0}, {100, 0, 0},
  };
  for (platform::ByteSource* source :
       std::vector<platform::ByteSource*>{&file, &memory, &cachedFile, &cachedMemory}) {
    EXPECT_EQ(source->Size(), size);
    for (const Read& read : reads) {
      SCOPED_TRACE(testing::Message() << "offset " << read.offset << ", " << read.bytes << " bytes");
      Bytes got(read.bytes + 1, 0xee);
      ASSERT_EQ(source->ReadAt(read.offset, got.data(), read.bytes), read.expected);
      EXPECT_EQ(source->ReadAll(read.offset, got.data(), read.bytes), read.expected == read.bytes);
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + read.expected, content.begin() + std::max<int64_t>(read.offset, 0)));
      EXPECT_EQ(got[read.expected], 0xee) << "nothing is written behind the bytes counted";
    }
  }
  // A file source of fewer bytes than the file reads nothing behind them.
  platform::FileByteSource front(handle, 1000);
  uint8_t byte[8];
  EXPECT_EQ(front.ReadAt(996, byte, 8), 4u);
  EXPECT_EQ(front.ReadAt(1000, byte, 1), 0u);
  platform::FileClose(handle);
}

TEST(ByteSource, SmallReadsNearOneAnotherCostOneReadOfTheSource) {
  const Bytes content = Counting(100000);
  platform::MemoryByteSource memory(content.data(), content.size());
  CountedSource counted(memory);
  platform::CachedByteSource cached(counted);
  uint8_t buffer[platform::CachedByteSource::kLargestCachedRead + 1];
  // Frame headers and tag markers within one block: one read.
  for (int64_t offset : {5000, 5004, 5421, 4096, 12000, 20479 - 12}) {
    ASSERT_TRUE(cached.ReadAll(offset, buffer, 12));
  }
  EXPECT_EQ(counted.reads, 1);
  // A read behind the block loads the block that holds it; the largest cached read fits.
  ASSERT_TRUE(cached.ReadAll(20478, buffer, 4));
  EXPECT_EQ(counted.reads, 2);
  ASSERT_TRUE(cached.ReadAll(32767, buffer, platform::CachedByteSource::kLargestCachedRead));
  EXPECT_EQ(counted.reads, 3);
  // A larger read goes straight to the source, each time, and leaves the block alone.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(cached.ReadAll(20480, buffer, platform::CachedByteSource::kLargestCachedRead + 1));
  }
  EXPECT_EQ(counted.reads, 5);
  ASSERT_TRUE(cached.ReadAll(30000, buffer, 100));
  EXPECT_EQ(counted.reads, 5);
  // The tags at the end: the last block, short, serves every read up to the end.
  EXPECT_EQ(cached.ReadAt(100000 - 128, buffer, 128), 128u);
  EXPECT_EQ(cached.ReadAt(100000 - 32, buffer, 64), 32u);
  EXPECT_EQ(cached.ReadAt(100000, buffer, 4), 0u);
  EXPECT_EQ(counted.reads, 6);
}

}  // namespace
