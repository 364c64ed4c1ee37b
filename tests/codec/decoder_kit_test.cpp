// The decoder kit on its own: real files through libmpg123, judged by the mpg123 program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codec/decoder.h"
#include "support/decode_fixtures.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

namespace {

using codec::Decoder;
using namespace testing_support;

constexpr uint32_t kLimit = 32768;

struct KitRun {
  Bytes pcm;
  int frames = 0;
  uint32_t maxWanted = 0;
  codec::StreamInfo first{};
  codec::DecoderStatus last = 0;
};

// Feeds the bytes in chunks of at most chunkBytes as the kit asks for them, decodes every
// frame, and ends the input once all bytes are in.
KitRun DecodeAll(const Bytes& file, size_t chunkBytes) {
  KitRun run;
  Decoder* decoder = nullptr;
  EXPECT_EQ(codec::DecoderCreate(&decoder, 0, 0, 0), codec::kDecoderOk);
  size_t position = 0;
  uint8_t out[kLimit];
  for (int guard = 0; guard < 1000000; ++guard) {
    uint32_t produced = 0;
    codec::DecoderStatus status = codec::DecoderDecode(decoder, out, kLimit, &produced);
    run.last = status;
    if (codec::IsGood(status)) {
      if (run.frames++ == 0) run.first = *codec::DecoderGetInfo(decoder);
      run.pcm.insert(run.pcm.end(), out, out + produced);
      continue;
    }
    if (status != codec::kDecoderNeedData) break;
    uint32_t wanted = 0;
    EXPECT_EQ(codec::DecoderGetWanted(decoder, &wanted), codec::kDecoderOk);
    run.maxWanted = std::max(run.maxWanted, wanted);
    size_t offer = std::min({chunkBytes, file.size() - position, size_t{wanted}});
    if (position == file.size()) {
      codec::DecoderSetEndOfInput(decoder);
      continue;
    }
    uint32_t taken = 0;
    codec::DecoderFeed(decoder, file.data() + position, static_cast<uint32_t>(offer), &taken);
    position += taken;
  }
  codec::DecoderRelease(decoder);
  return run;
}

TEST(DecoderKit, DecodesWhatTheMpg123ProgramDecodes) {
  TempDir dir;
  struct Case {
    int rateHz;
    int channels;
    const char* lameArgs;
  } cases[] = {{44100, 2, "-b 128"}, {8000, 1, "-V 5"}, {22050, 2, "-b 320"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rateHz) + " Hz " + c.lameArgs);
    std::string wav = MakeSweepWav(dir.path(), "in", c.rateHz, c.channels, 1.0);
    std::string mp3 = dir.File("kit.mp3");
    ASSERT_TRUE(RunQuietly(std::string("lame --quiet ") + c.lameArgs + " '" + wav + "' '" + mp3 + "'"));
    Bytes expected = DecodeWithMpg123(mp3);
    ASSERT_FALSE(expected.empty());
    for (size_t chunk : {size_t{1000}, size_t{100000}}) {
      KitRun run = DecodeAll(ReadFileBytes(mp3), chunk);
      EXPECT_EQ(run.last, codec::kDecoderEndOfStream);
      EXPECT_TRUE(run.pcm == expected) << run.pcm.size() << " vs " << expected.size();
      EXPECT_EQ(run.first.layer, 3);
      EXPECT_EQ(run.first.sampleRateHz, c.rateHz);
      EXPECT_EQ(run.first.channels, c.channels);
    }
  }
}

TEST(DecoderKit, StoreStaysBoundedAndEndComesOnlyAfterEndOfInput) {
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "in", 44100, 2, 2.0);
  std::string mp3 = dir.File("long.mp3");
  ASSERT_TRUE(RunQuietly("lame --quiet -b 320 '" + wav + "' '" + mp3 + "'"));
  Bytes file = ReadFileBytes(mp3);

  Decoder* decoder = nullptr;
  ASSERT_EQ(codec::DecoderCreate(&decoder, 0, 0, 0), codec::kDecoderOk);
  uint32_t taken = 0;
  ASSERT_EQ(codec::DecoderFeed(decoder, file.data(), static_cast<uint32_t>(file.size()), &taken),
            codec::kDecoderOk);
  EXPECT_GT(taken, 0u);
  EXPECT_LT(taken, file.size()) << "the store takes only what fits";
  uint32_t wanted = 1;
  codec::DecoderGetWanted(decoder, &wanted);
  EXPECT_EQ(wanted, 0u);
  uint32_t more = 1;
  codec::DecoderFeed(decoder, file.data() + taken, 100, &more);
  EXPECT_EQ(more, 0u) << "a full store takes nothing";

  uint8_t out[kLimit];
  uint32_t produced = 0;
  codec::DecoderStatus status = codec::kDecoderOk;
  while ((status = codec::DecoderDecode(decoder, out, kLimit, &produced)) == codec::kDecoderOk) {
  }
  EXPECT_EQ(status, codec::kDecoderNeedData) << "no end of stream before end of input";
  EXPECT_EQ(produced, 0u);
  codec::DecoderSetEndOfInput(decoder);
  while ((status = codec::DecoderDecode(decoder, out, kLimit, &produced)) == codec::kDecoderOk) {
  }
  EXPECT_EQ(status, codec::kDecoderEndOfStream);
  codec::DecoderRelease(decoder);

  EXPECT_LE(DecodeAll(file, 100000).maxWanted, 16384u);
}

TEST(DecoderKit, OneFrameStreamDecodesAtEndOfInput) {
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "in", 48000, 1, 0.01);
  std::string mp3 = dir.File("one.mp3");
  // -t: no Info frame, so the file starts with an audio frame; keep only that one,
  // 144 x 64000 / 48000 = 192 bytes long.
  ASSERT_TRUE(RunQuietly("lame --quiet -t -b 64 '" + wav + "' '" + mp3 + "'"));
  Bytes file = ReadFileBytes(mp3);
  ASSERT_GT(file.size(), 192u);
  file.resize(192);

  KitRun run = DecodeAll(file, 100000);
  EXPECT_EQ(run.frames, 1);
  EXPECT_EQ(run.pcm.size(), 1152u * 2);
  EXPECT_EQ(run.last, codec::kDecoderEndOfStream);
}

TEST(DecoderKit, LargeTagInsideTheStreamPassesThroughTheStore) {
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "in", 44100, 2, 0.5);
  std::string mp3 = dir.File("tagged.mp3");
  ASSERT_TRUE(RunQuietly("lame --quiet -b 128 '" + wav + "' '" + mp3 + "'"));
  Bytes plain = ReadFileBytes(mp3);
  Bytes tagged = MakeId3v2Tag(200000);
  tagged.insert(tagged.end(), plain.begin(), plain.end());
  KitRun run = DecodeAll(tagged, 10240);
  EXPECT_EQ(run.last, codec::kDecoderEndOfStream);
  EXPECT_TRUE(run.pcm == DecodeAll(plain, 10240).pcm);
}

TEST(DecoderKit, FormatSwitchKeepsTheFirstFramesFormat) {
  // Ten mono frames, a hundred two-channel ones, eighteen mono ones again: the output
  // stays mono throughout.
  VRL_REQUIRE_TESTDATA(corpus, "conformance");
  Bytes file = ReadFileBytes(corpus + "l3-he_mode.bit");
  ASSERT_FALSE(file.empty());
  KitRun run = DecodeAll(file, 4096);
  EXPECT_EQ(run.first.channels, 1);
  EXPECT_EQ(run.frames, 128);
  EXPECT_EQ(run.pcm.size(), 128u * 1152 * 2);
}

TEST(DecoderKit, FrameOfAnotherLayerIsReportedNotDelivered) {
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "in", 44100, 2, 0.5);
  ASSERT_TRUE(RunQuietly("lame --quiet -t --nores -b 128 '" + wav + "' '" + dir.File("l3.mp3") + "'"));
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i '" + wav + "' -c:a mp2 -b:a 192k -f mp2 '" +
                         dir.File("l2.mp2") + "'"));
  std::vector<Bytes> layer3 = SplitMpegFrames(ReadFileBytes(dir.File("l3.mp3")));
  std::vector<Bytes> layer2 = SplitMpegFrames(ReadFileBytes(dir.File("l2.mp2")));
  ASSERT_GT(layer3.size(), 12u);
  ASSERT_GT(layer2.size(), 2u);
  Bytes spliced;
  for (size_t i = 0; i < 12; ++i) {
    const Bytes& frame = i == 6 ? layer2[1] : layer3[i];
    spliced.insert(spliced.end(), frame.begin(), frame.end());
  }
  Decoder* decoder = nullptr;
  ASSERT_EQ(codec::DecoderCreate(&decoder, 0, 0, 0), codec::kDecoderOk);
  uint32_t taken = 0;
  codec::DecoderFeed(decoder, spliced.data(), static_cast<uint32_t>(spliced.size()), &taken);
  ASSERT_EQ(taken, spliced.size());
  codec::DecoderSetEndOfInput(decoder);
  uint8_t out[kLimit];
  uint32_t produced = 0;
  int good = 0, wrongLayer = 0;
  codec::DecoderStatus status;
  while ((status = codec::DecoderDecode(decoder, out, kLimit, &produced)) != codec::kDecoderEndOfStream) {
    if (status == codec::kDecoderWrongLayer) {
      ++wrongLayer;
      EXPECT_EQ(produced, 0u);
    } else if (codec::IsGood(status)) {
      ++good;
      EXPECT_EQ(codec::DecoderGetInfo(decoder)->layer, 3);
    } else {
      ADD_FAILURE() << std::hex << status;
      break;
    }
  }
  EXPECT_EQ(wrongLayer, 1);
  EXPECT_EQ(good, 11);
  codec::DecoderRelease(decoder);
}

// What the kit delivers from a stream must be what the mpg123 program plays from it: no
// mend of the kit changes a byte of a frame's audio data, however much of it reads as a
// header the kit would mend, and a stream that goes on in another layer (two files
// joined) plays on. Each row is fed whole and in small pieces.
TEST(DecoderKit, PlaysWhatTheMpg123ProgramPlays) {
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "in", 44100, 2, 1.0);
  ASSERT_TRUE(RunQuietly("lame --quiet -t -b 128 '" + wav + "' '" + dir.File("l3.mp3") + "'"));
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i '" + wav + "' -c:a mp2 -b:a 192k -f mp2 '" +
                         dir.File("l2.mp2") + "'"));
  const Bytes layer3 = ReadFileBytes(dir.File("l3.mp3"));
  const Bytes layer2 = ReadFileBytes(dir.File("l2.mp2"));
  ASSERT_GT(layer3.size(), 4000u);
  ASSERT_GT(layer2.size(), 4000u);

  // A Layer II header the kit mends where it begins a frame (MPEG-1, 64 kbit/s, 44100 Hz,
  // joint stereo with a stereo bound above the subband limit), written into the audio
  // data of a stream's first frame, where the old kit mended it too.
  auto withHeaderInFirstFrame = [](Bytes stream) {
    const uint8_t pattern[4] = {0xff, 0xfd, 0x40, 0x74};
    std::copy(pattern, pattern + 4, stream.begin() + 100);
    return stream;
  };
  auto joined = [](const Bytes& a, const Bytes& b) {
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    return both;
  };
  struct Case {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"Layer III, a Layer II header in its first frame's audio", withHeaderInFirstFrame(layer3)},
      {"Layer II, a header to mend in its first frame's audio", withHeaderInFirstFrame(layer2)},
      {"Layer III, then Layer II", joined(layer3, layer2)},
      {"Layer II, then Layer III", joined(layer2, layer3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("case.mp3");
    WriteBytes(path, c.stream);
    const Bytes expected = DecodeWithMpg123(path);
    ASSERT_FALSE(expected.empty());
    for (size_t chunk : {size_t{417}, size_t{100000}}) {
      SCOPED_TRACE(chunk);
      KitRun run = DecodeAll(c.stream, chunk);
      EXPECT_EQ(run.last, codec::kDecoderEndOfStream);
      EXPECT_TRUE(run.pcm == expected) << run.pcm.size() << " bytes against " << expected.size();
    }
  }
}

// Everything written to stderr while body runs.
template <typename F>
std::string CaptureStderr(F body) {
  TempDir dir;
  std::string path = dir.File("stderr");
  std::fflush(stderr);
  int saved = dup(2);
  int file = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  dup2(file, 2);
  close(file);
  body();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  Bytes written = ReadFileBytes(path);
  return std::string(written.begin(), written.end());
}

TEST(DecoderKit, JointStereoAboveTheSubbandLimitDecodesWithNothingOnStderr) {
  // MPEG-1 Layer II, 64 kbit/s, 44100 Hz, joint stereo: 144 x 64000 / 44100 = 208 bytes
  // a frame; zero bodies allocate no bits, so each frame is silence. With mode
  // extension 3 the stereo bound (16) lies above the subband limit of this bitrate (8),
  // which the library reports on stderr when it decodes such a frame; the kit hands it
  // the equivalent plain stereo header instead. Fed a byte at a time, every header is
  // split across feeds.
  for (uint8_t modeByte : {0x40, 0x70}) {
    for (size_t chunkBytes : {size_t{1}, size_t{3}, size_t{4096}}) {
      SCOPED_TRACE(int{modeByte});
      SCOPED_TRACE(chunkBytes);
      Bytes stream;
      for (int i = 0; i < 20; ++i) {
        Bytes frame(208, 0);
        frame[0] = 0xff, frame[1] = 0xfd, frame[2] = 0x40, frame[3] = modeByte;
        stream.insert(stream.end(), frame.begin(), frame.end());
      }
      KitRun run;
      std::string written = CaptureStderr([&] { run = DecodeAll(stream, chunkBytes); });
      EXPECT_EQ(written, "");
      EXPECT_EQ(run.frames, 20);
      EXPECT_EQ(run.first.layer, 2);
      EXPECT_EQ(run.first.channels, 2);
    }
  }
}

TEST(DecoderKit, StatusClassesAndRefusedArguments) {
  EXPECT_EQ(codec::ClassOf(codec::kDecoderOk), codec::DecoderStatusClass::Success);
  EXPECT_EQ(codec::ClassOf(codec::kDecoderCrcError), codec::DecoderStatusClass::Information);
  EXPECT_EQ(codec::ClassOf(codec::kDecoderNeedData), codec::DecoderStatusClass::Warning);
  EXPECT_EQ(codec::ClassOf(codec::kDecoderWrongLayer), codec::DecoderStatusClass::Error);
  EXPECT_TRUE(codec::IsGood(codec::kDecoderMainDataMissing));
  EXPECT_FALSE(codec::IsGood(codec::kDecoderEndOfStream));

  EXPECT_EQ(codec::DecoderCreate(nullptr, 0, 0, 0), codec::kDecoderBadParameter);
  Decoder* decoder = reinterpret_cast<Decoder*>(1);
  EXPECT_EQ(codec::DecoderCreate(&decoder, 1, 0, 0), codec::kDecoderBadParameter);
  EXPECT_EQ(decoder, nullptr);
  uint32_t count = 0;
  uint8_t byte = 0;
  EXPECT_EQ(codec::DecoderDecode(nullptr, &byte, 1, &count), codec::kDecoderInvalidHandle);
  EXPECT_EQ(codec::DecoderFeed(nullptr, &byte, 1, &count), codec::kDecoderInvalidHandle);
  EXPECT_EQ(codec::DecoderGetWanted(nullptr, &count), codec::kDecoderInvalidHandle);
  EXPECT_EQ(codec::DecoderSetEndOfInput(nullptr), codec::kDecoderInvalidHandle);
  EXPECT_EQ(codec::DecoderGetInfo(nullptr), nullptr);

  ASSERT_EQ(codec::DecoderCreate(&decoder, 0, 0, 0), codec::kDecoderOk);
  EXPECT_EQ(codec::DecoderDecode(decoder, &byte, 1, nullptr), codec::kDecoderBadParameter);
  EXPECT_EQ(codec::DecoderDecode(decoder, nullptr, 1, &count), codec::kDecoderBadParameter);
  EXPECT_EQ(codec::DecoderFeed(decoder, nullptr, 1, &count), codec::kDecoderBadParameter);
  EXPECT_EQ(codec::DecoderGetWanted(decoder, nullptr), codec::kDecoderBadParameter);
  EXPECT_EQ(codec::DecoderDecode(decoder, &byte, 1, &count), codec::kDecoderNeedData);
  codec::DecoderRelease(decoder);
}

TEST(DecoderKit, MonoAndEightBitOutput) {
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "in", 44100, 2, 0.3);
  std::string mp3 = dir.File("s.mp3");
  ASSERT_TRUE(RunQuietly("lame --quiet -b 128 '" + wav + "' '" + mp3 + "'"));
  Bytes file = ReadFileBytes(mp3);
  Decoder* decoder = nullptr;
  ASSERT_EQ(codec::DecoderCreate(&decoder, 0, 1, 1), codec::kDecoderOk);
  uint32_t taken = 0;
  codec::DecoderFeed(decoder, file.data(), static_cast<uint32_t>(file.size()), &taken);
  uint8_t out[kLimit];
  uint32_t produced = 0;
  ASSERT_EQ(codec::DecoderDecode(decoder, out, kLimit, &produced), codec::kDecoderOk);
  EXPECT_EQ(produced, 1152u) << "one byte per sample, one channel";
  EXPECT_EQ(codec::DecoderGetInfo(decoder)->channels, 1);
  EXPECT_EQ(codec::DecoderDecode(decoder, out, 100, &produced), codec::kDecoderOutputTooSmall);
  EXPECT_EQ(produced, 0u);
  codec::DecoderRelease(decoder);
}

}  // namespace
