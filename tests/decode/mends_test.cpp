// The open path where it departs from the plain loop: need data is not a broken frame,
// a full decoder store is not the end of the file, short streams open, a leading ID3v2
// tag is skipped, and every entry point refuses a handle that is no live input context.
#include <gtest/gtest.h>

#include "decode/input_context.h"
#include "decode/input_pump.h"
#include "frame/exports.h"
#include "open_pass.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
using decode_tests::MakeLameMp3;
using decode_tests::RunPass;

TEST(OpenMends, LargeReadsOfAHighBitrateStreamGetNoSilence) {
  // A read of 100000 bytes needs about 22 frames, some 23000 compressed bytes at
  // 320 kbit/s: more than one refill brings.
  ProfileDir profile;
  TempDir dir;
  std::string mp3 = MakeLameMp3(dir.path(), "hi", 44100, 2, 2.0, "-b 320");
  decode_tests::Pass pass = RunPass(mp3, 100000);
  ASSERT_TRUE(pass.opened);
  EXPECT_TRUE(pass.pcm == DecodeWithMpg123(mp3, /*gapless=*/true));
}

TEST(OpenMends, FullStoreIsNotTheEndOfTheFile) {
  TempDir dir;
  std::string mp3 = MakeLameMp3(dir.path(), "s", 44100, 2, 1.0, "-b 128");
  decode::InputContext context{};
  context.head.file = static_cast<int16_t>(platform::FileOpenRead(mp3.c_str()));
  ASSERT_NE(context.head.file, -1);
  context.feedEnd = platform::FileSeek(context.head.file, 0, platform::SeekOrigin::End);
  platform::FileSeek(context.head.file, 0, platform::SeekOrigin::Begin);
  uint8_t input[decode::kFileReadBytes];
  context.inputBuffer = input;
  ASSERT_EQ(codec::DecoderCreate(&context.decoder, 0, 0, 0), codec::kDecoderOk);
  while (decode::Refill(context) == decode::RefillResult::Fed) {
  }
  uint32_t wanted = 1;
  codec::DecoderGetWanted(context.decoder, &wanted);
  EXPECT_EQ(wanted, 0u);
  int32_t position = platform::FileSeek(context.head.file, 0, platform::SeekOrigin::Current);
  EXPECT_EQ(decode::Refill(context), decode::RefillResult::StoreFull);
  EXPECT_EQ(context.endOfInput, 0u);
  EXPECT_EQ(platform::FileSeek(context.head.file, 0, platform::SeekOrigin::Current), position);
  // The decoder still decodes: the stream did not end.
  std::vector<uint8_t> pcm(decode::kPcmBufferBytes);
  context.pcmBuffer = pcm.data();
  uint32_t produced = 0;
  EXPECT_EQ(decode::DecodeFrame(context, produced), codec::kDecoderOk);
  EXPECT_GT(produced, 0u);
  codec::DecoderRelease(context.decoder);
  platform::FileClose(context.head.file);
}

TEST(OpenMends, StreamsOfFewerThanEightFramesOpen) {
  ProfileDir profile;
  TempDir dir;
  Bytes stream = ReadFileBytes(MakeLameMp3(dir.path(), "s", 48000, 1, 1.0, "-t -b 64"));
  // 64 kbit/s at 48000 Hz: every frame is 192 bytes, none padded.
  for (size_t frames : {1u, 3u, 7u}) {
    SCOPED_TRACE(frames);
    Bytes cut(stream.begin(), stream.begin() + static_cast<long>(192 * frames));
    std::string path = dir.File("cut.mp3");
    WriteBytes(path, cut);
    decode_tests::Pass pass = RunPass(path, 4607);
    ASSERT_TRUE(pass.opened);
    EXPECT_EQ(pass.pcm.size(), frames * 1152 * 2);
    if (frames > 1) {
      EXPECT_TRUE(pass.pcm == DecodeWithMpg123(path));
    }
    EXPECT_EQ(pass.description, "MPEG Layer-3, 64 Kbps");
  }
}

TEST(OpenMends, LeadingId3v2TagIsSkippedAndNotCounted) {
  ProfileDir profile;
  TempDir dir;
  std::string mp3 = MakeLameMp3(dir.path(), "s", 44100, 2, 1.0, "-b 128");
  Bytes plain = ReadFileBytes(mp3);
  Bytes tagged = MakeId3v2Tag(500000);
  tagged.insert(tagged.end(), plain.begin(), plain.end());
  WriteBytes(dir.File("art.mp3"), tagged);
  decode_tests::Pass withTag = RunPass(dir.File("art.mp3"), 16384);
  decode_tests::Pass without = RunPass(mp3, 16384);
  ASSERT_TRUE(withTag.opened);
  EXPECT_EQ(withTag.sizeEstimate, without.sizeEstimate);
  EXPECT_TRUE(withTag.pcm == without.pcm);
}

TEST(OpenMends, EntryPointsRefuseHandlesThatAreNoInputContext) {
  ProfileDir profile;
  TempDir dir;
  std::string mp3 = MakeLameMp3(dir.path(), "s", 44100, 2, 0.5, "-b 128");
  int32_t rate = 0, block = 0;
  int16_t bits = 0, channels = 0;
  uint32_t handle = OpenFilterInput(mp3.c_str(), &rate, &bits, &channels, 0, &block);
  ASSERT_NE(handle, 0u);
  CloseFilterInput(handle);  // now stale

  // A save's context begins with the same head; its questions answer from it, the rest
  // refuse it.
  platform::MemHandle other = platform::MemAlloc(sizeof(ContextHead) + 40);
  auto* head = static_cast<ContextHead*>(platform::MemLock(other));
  head->dataSize = 4242;
  head->options = 0;
  platform::MemUnlock(other);
  EXPECT_EQ(FilterGetFileSize(other), 4242);
  EXPECT_EQ(FilterOptions(other), 0u);

  char text[64] = "untouched";
  uint8_t pcm[64];
  for (uint32_t bad : {0u, handle, 0x7fff1234u, other}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ReadFilterInput(bad, pcm, sizeof(pcm)), 0);
    EXPECT_EQ(FilterOptionsString(bad, text), 0u);
    EXPECT_STREQ(text, "untouched");
    CloseFilterInput(bad);
    if (bad != other) {
      EXPECT_EQ(FilterGetFileSize(bad), 0);
      EXPECT_EQ(FilterOptions(bad), 0u);
    }
  }
  EXPECT_EQ(FilterGetFileSize(other), 4242) << "closing refused it, too";
  platform::MemFree(other);

  EXPECT_EQ(OpenFilterInput(mp3.c_str(), nullptr, &bits, &channels, 0, &block), 0u);
  EXPECT_EQ(OpenFilterInput(nullptr, &rate, &bits, &channels, 0, &block), 0u);
  EXPECT_EQ(FilterUnderstandsFormat(nullptr), 0u);
  block = 0;
  EXPECT_EQ(OpenFilterInput(dir.File("missing.mp3").c_str(), &rate, &bits, &channels, 0, &block), 0u);
  EXPECT_EQ(block, 0) << "no out-value when the file cannot be opened";
}

TEST(OpenMends, FailedAllocationFailsTheOpenCleanly) {
  ProfileDir profile;
  TempDir dir;
  std::string mp3 = MakeLameMp3(dir.path(), "s", 44100, 2, 0.5, "-b 128");
  // The context, the input block and the PCM block.
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    platform::FailAllocationAfter(n);
    int32_t rate = 0, block = 0;
    int16_t bits = 0, channels = 0;
    EXPECT_EQ(OpenFilterInput(mp3.c_str(), &rate, &bits, &channels, 0, &block), 0u);
    EXPECT_EQ(block, 16384);
    EXPECT_EQ(rate, 0);
    platform::FailAllocationAfter(n);
    EXPECT_EQ(FilterUnderstandsFormat(mp3.c_str()), n < 2 ? 0u : 1u);
    platform::ResetAllocationFailure();
  }
  EXPECT_TRUE(RunPass(mp3, 16384).opened);
}

}  // namespace
