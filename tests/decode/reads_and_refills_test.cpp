// Whatever the host's read size, the PCM of a whole pass is what the mpg123 program
// decodes from the same file as it plays it: gapless where a LAME tag says what to drop
// (every file from lame and ffmpeg here has one; without one mpg123 trims nothing). Files
// from lame and ffmpeg, CBR and VBR, 8000 to 48000 Hz, mono and stereo, with and without
// ID3v1 and ID3v2 tags. And the refill loop where it departs from the plain one: large
// reads need more than one refill, a full decoder store is not the end of the file, and
// streams of fewer than eight frames open.
#include <gtest/gtest.h>

#include <vector>

#include "decode/input_context.h"
#include "platform/byte_source.h"
#include "decode/input_pump.h"
#include "open_pass.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
using decode_tests::MakeLameMp3;
using decode_tests::RunPass;

struct Source {
  const char* name;
  int rateHz;
  int channels;
  const char* tool;  // "lame" or "ffmpeg"
  const char* args;
};

const Source kSources[] = {
    {"cbr128_44k_stereo", 44100, 2, "lame", "-t -b 128"},
    {"cbr320_48k_stereo_v1", 48000, 2, "lame", "-b 320 --id3v1-only --tt Title --tn 7"},
    {"vbr_32k_stereo_v2", 32000, 2, "lame", "-V 2 --id3v2-only --tt Title --pad-id3v2-size 300000"},
    {"vbr_24k_mono_both", 24000, 1, "lame", "-V 6 --add-id3v2 --tt Both"},
    {"abr_22k_stereo", 22050, 2, "lame", "--abr 64"},
    {"cbr_16k_mono", 16000, 1, "lame", "-b 32"},
    {"cbr_12k_mono", 12000, 1, "lame", "-b 16"},
    {"vbr_11k_stereo", 11025, 2, "lame", "-V 4"},
    {"cbr_8k_mono", 8000, 1, "lame", "-b 8"},
    {"ffmpeg_cbr_44k_stereo_v2", 44100, 2, "ffmpeg", "-c:a libmp3lame -b:a 192k -metadata title=T"},
    {"ffmpeg_vbr_22k_mono_v1v2", 22050, 1, "ffmpeg",
     "-c:a libmp3lame -q:a 5 -write_id3v1 1 -metadata title=T -metadata artist=A"},
};

std::string MakeSource(const TempDir& dir, const Source& source) {
  double seconds = 1.0;
  if (std::string(source.tool) == "lame") {
    return MakeLameMp3(dir.path(), source.name, source.rateHz, source.channels, seconds, source.args);
  }
  std::string wav = MakeSweepWav(dir.path(), source.name, source.rateHz, source.channels, seconds);
  std::string mp3 = dir.File(std::string(source.name) + ".mp3");
  EXPECT_TRUE(RunQuietly("ffmpeg -nostdin -y -i '" + wav + "' " + source.args + " '" + mp3 + "'"));
  return mp3;
}

TEST(ReadsAndRefills, EveryReadSizeDeliversWhatMpg123Decodes) {
  ProfileDir profile;
  TempDir dir;
  for (const Source& source : kSources) {
    SCOPED_TRACE(source.name);
    std::string mp3 = MakeSource(dir, source);
    Bytes expected = DecodeWithMpg123(mp3, /*gapless=*/true);
    ASSERT_GT(expected.size(), 0u);
    for (int32_t readBytes : {1, 4607, 16384, 100000}) {
      SCOPED_TRACE(readBytes);
      decode_tests::Pass pass = RunPass(mp3, readBytes);
      ASSERT_TRUE(pass.opened);
      EXPECT_EQ(pass.sampleRateHz, source.rateHz);
      EXPECT_EQ(pass.channels, source.channels);
      EXPECT_EQ(pass.bitsPerSample, 16);
      EXPECT_EQ(pass.blockSize, 16384);
      EXPECT_EQ(pass.pcm.size(), expected.size());
      EXPECT_TRUE(pass.pcm == expected);
      // The estimate comes from the Info/Xing header where there is one (then it is
      // exact), else from the average bitrate of the first frames: for these short
      // files within a third of the truth even for VBR.
      EXPECT_NEAR(pass.sizeEstimate, static_cast<double>(expected.size()), expected.size() / 3.0);
    }
  }
}

TEST(ReadsAndRefills, LargeReadsOfAHighBitrateStreamGetNoSilence) {
  // A read of 100000 bytes needs about 22 frames, some 23000 compressed bytes at
  // 320 kbit/s: more than one refill brings.
  ProfileDir profile;
  TempDir dir;
  std::string mp3 = MakeLameMp3(dir.path(), "hi", 44100, 2, 2.0, "-b 320");
  decode_tests::Pass pass = RunPass(mp3, 100000);
  ASSERT_TRUE(pass.opened);
  EXPECT_TRUE(pass.pcm == DecodeWithMpg123(mp3, /*gapless=*/true));
}

TEST(ReadsAndRefills, FullStoreIsNotTheEndOfTheFile) {
  TempDir dir;
  std::string mp3 = MakeLameMp3(dir.path(), "s", 44100, 2, 1.0, "-b 128");
  decode::InputContext context{};
  context.head.file = static_cast<int16_t>(platform::FileOpenRead(mp3.c_str()));
  ASSERT_NE(context.head.file, -1);
  context.feedEnd = platform::MeasureFile(context.head.file);
  uint8_t input[decode::kFileReadBytes];
  context.inputBuffer = input;
  ASSERT_EQ(codec::DecoderCreate(&context.decoder, 0, 0, 0), codec::kDecoderOk);
  while (decode::Refill(context) == decode::RefillResult::Fed) {
  }
  uint32_t wanted = 1;
  codec::DecoderGetWanted(context.decoder, &wanted);
  EXPECT_EQ(wanted, 0u);
  int32_t fed = context.feedOffset;
  EXPECT_LT(fed, context.feedEnd);  // the file goes on behind what the store holds
  EXPECT_EQ(decode::Refill(context), decode::RefillResult::StoreFull);
  EXPECT_EQ(context.endOfInput, 0u);
  EXPECT_EQ(context.feedOffset, fed);
  // The decoder still decodes: the stream did not end.
  std::vector<uint8_t> pcm(decode::kPcmBufferBytes);
  context.pcmBuffer = pcm.data();
  uint32_t produced = 0;
  EXPECT_EQ(decode::DecodeFrame(context, produced), codec::kDecoderOk);
  EXPECT_GT(produced, 0u);
  codec::DecoderRelease(context.decoder);
  platform::FileClose(context.head.file);
}

TEST(ReadsAndRefills, StreamsOfFewerThanEightFramesOpen) {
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

}  // namespace
