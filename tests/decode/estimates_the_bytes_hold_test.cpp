// The size estimate against what a file's bytes can hold: counts in a Xing/Info frame
// that the frames behind it contradict, junk and an oversized tag in front of the
// frames, files joined at another bitrate or rate, and files cut short. Each file is
// made at test time; the pass delivers what the mpg123 program plays, and the estimate
// stays within what the source material's frames hold and within a frame of what the
// pass delivers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "frame/exports.h"
#include "open_pass.h"
#include "support/outside_programs.h"
#include "support/temp_dir.h"

namespace {

using decode_tests::Join;

using namespace testing_support;
using decode_tests::MakeLameMp3;
using decode_tests::RunPass;

Bytes RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// Where the Xing/Info tag's flags stand in the file's first frame.
size_t InfoFlagsAt(const Bytes& file) {
  for (size_t at = 0; at + 8 < file.size() && at < 200; ++at) {
    if (std::memcmp(&file[at], "Info", 4) == 0 || std::memcmp(&file[at], "Xing", 4) == 0) return at + 4;
  }
  return 0;
}

void Put32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint32_t Get32(const Bytes& bytes, size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// An ID3v2 tag whose size says more bytes than it holds: the bytes behind it that it
// claims are the stream's start.
Bytes OversizedId3v2Tag(uint32_t totalBytes, uint32_t claimedMore) {
  Bytes tag = MakeId3v2Tag(totalBytes);
  uint32_t body = totalBytes - 10 + claimedMore;
  for (int i = 0; i < 4; ++i) tag[6 + i] = static_cast<uint8_t>((body >> (21 - 7 * i)) & 0x7f);
  return tag;
}

TEST(EstimatesTheBytesHold, EstimateStaysWithinTheFramesTheFileHolds) {
  ProfileDir profile;
  TempDir dir;
  const std::string cbrPath = MakeLameMp3(dir.path(), "cbr", 44100, 2, 3.0, "-b 128");
  const Bytes cbr = ReadFileBytes(cbrPath);
  const std::string plainPath = MakeLameMp3(dir.path(), "plain", 44100, 2, 3.0, "-t -b 128");
  const Bytes plain = ReadFileBytes(plainPath);
  const std::string vbrPath = MakeLameMp3(dir.path(), "vbr", 44100, 2, 3.0, "-V 2");
  const Bytes vbr = ReadFileBytes(vbrPath);
  const std::string slowPath = MakeLameMp3(dir.path(), "slow", 44100, 2, 2.5, "--resample 44.1 -b 64");
  const std::string fastPath = MakeLameMp3(dir.path(), "fast", 44100, 2, 2.5, "--resample 44.1 -b 80");
  const std::string otherRatePath = MakeLameMp3(dir.path(), "other_rate", 48000, 2, 1.5, "-t -b 128");
  const std::string monoPath = MakeLameMp3(dir.path(), "mono", 44100, 1, 1.5, "-t -b 64");
  const std::string narrowPath = MakeLameMp3(dir.path(), "narrow", 8000, 1, 40.0, "-b 32");
  const Bytes narrow = ReadFileBytes(narrowPath);
  const std::string riffPath = dir.File("riff.wav");
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i " + ShellQuote(plainPath) + " -c:a copy -f wav " + ShellQuote(riffPath)));
  const Bytes free = ReadFileBytes(MakeLameMp3(dir.path(), "free", 44100, 2, 2.0, "-t --freeformat -b 400"));
  // What every frame of a file holds, no gapless trim.
  auto held = [](const std::string& path) { return static_cast<double>(DecodeWithMpg123(path).size()); };

  constexpr double kOwnFrames = -1;
  const size_t cbrFlags = InfoFlagsAt(cbr), narrowFlags = InfoFlagsAt(narrow);
  ASSERT_NE(cbrFlags, 0u);
  ASSERT_NE(narrowFlags, 0u);
  ASSERT_EQ(Get32(narrow, narrowFlags) & 3u, 3u) << "frames and bytes counted";
  Bytes countTooLarge = cbr;
  Put32(countTooLarge, cbrFlags + 4, Get32(cbr, cbrFlags + 4) ^ 0x100u);
  Bytes countsTooSmall = narrow;
  Put32(countsTooSmall, narrowFlags + 4, 1);
  Bytes onlyTheCountTooSmall = countsTooSmall;
  Put32(onlyTheCountTooSmall, narrowFlags, 1);

  const struct {
    const char* name;
    Bytes file;
    // The PCM of every whole frame: of the file itself as the mpg123 program decodes it
    // untrimmed (kOwnFrames), or of its parts where that program changes the format.
    double heldBytes;
    bool judgedByMpg123;     // false where the pass differs from mpg123 by design
    const char* description; // checked when not null
  } kCases[] = {
      {"count_too_large", countTooLarge, kOwnFrames, true, "MPEG Layer-3, 128 Kbps"},
      {"junk_in_front", Join({RandomBytes(3000, 3), plain}), kOwnFrames, true, nullptr},
      {"id3v2_claims_the_stream_start", Join({OversizedId3v2Tag(1000, 600), vbr}), kOwnFrames, true, nullptr},
      {"joined_at_another_bitrate", Join({ReadFileBytes(slowPath), ReadFileBytes(fastPath)}),
       kOwnFrames, true, nullptr},
      {"joined_at_another_rate", Join({cbr, ReadFileBytes(otherRatePath)}),
       held(cbrPath) + held(otherRatePath) * 44100 / 48000 + 4608, false, "MPEG Layer-3, 128 Kbps"},
      {"joined_at_another_channel_count", Join({cbr, ReadFileBytes(monoPath)}),
       held(cbrPath) + 2 * held(monoPath), false, nullptr},
      {"tagged_and_cut_off", Bytes(vbr.begin(), vbr.begin() + static_cast<long>(vbr.size() * 3 / 5)),
       kOwnFrames, true, nullptr},
      {"untagged_and_cut_off", Bytes(plain.begin(), plain.end() - 200), kOwnFrames, true, nullptr},
      {"free_format", free, kOwnFrames, true, nullptr},
      {"riff_wrapped", ReadFileBytes(riffPath), kOwnFrames, true, nullptr},
      // Here the pass plays one frame more than the mpg123 program does.
      {"counts_too_small", countsTooSmall, kOwnFrames, false, "MPEG Layer-3, 32 Kbps"},
      {"only_the_count_too_small", onlyTheCountTooSmall, kOwnFrames, true, "MPEG Layer-3, 32 Kbps"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File(std::string(c.name) + ".mp3");
    WriteBytes(path, c.file);
    ASSERT_EQ(FilterUnderstandsFormat(path.c_str()), 1u);
    decode_tests::Pass pass = RunPass(path, 16384);
    ASSERT_TRUE(pass.opened);
    if (c.judgedByMpg123) {
      EXPECT_EQ(pass.pcm.size(), DecodeWithMpg123(path, /*gapless=*/true).size());
    }
    double delivered = static_cast<double>(pass.pcm.size());
    double frameBytes = (pass.sampleRateHz >= 32000 ? 1152.0 : 576.0) * pass.channels * 2;
    EXPECT_LE(pass.sizeEstimate, c.heldBytes == kOwnFrames ? held(path) : c.heldBytes);
    EXPECT_NEAR(pass.sizeEstimate, delivered, frameBytes);
    if (c.description != nullptr) {
      EXPECT_EQ(pass.description, c.description);
      int kbps = std::stoi(pass.description.substr(14));
      EXPECT_EQ(pass.options >> 24, static_cast<uint32_t>(kbps / 2)) << "the word's bitrate";
    }
  }
}

}  // namespace
