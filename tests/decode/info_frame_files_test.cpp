// Files that begin with a Xing/Info frame, as the lame program and ffmpeg make them,
// opened through the entry points and played as the mpg123 program plays them gapless:
// the same PCM byte for byte, and the estimate exact wherever the stream's length is
// known. One row per way a file departs from the plain one: a CRC behind each header,
// MPEG-1, 2 and 2.5, mono, ffmpeg's LAME tag (whose CRC covers a fixed 190 bytes), a
// damaged tag CRC, free format, two files joined, zero bytes in front of the audio.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "frame/exports.h"
#include "open_pass.h"
#include "support/outside_programs.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
using decode_tests::MakeLameMp3;
using decode_tests::RunPass;

// What the mpg123 program plays: raw 16-bit PCM of the stream's own format.
Bytes Mpg123GaplessPcm(const std::string& path) {
  std::string raw = ShellOutput("mpg123 -q -s --gapless " + ShellQuote(path) + " 2>/dev/null");
  return Bytes(raw.begin(), raw.end());
}

std::string Write(const TempDir& dir, const std::string& name, const Bytes& bytes) {
  std::string path = dir.File(name);
  WriteBytes(path, bytes);
  return path;
}

// Where LAME's extension starts in a file whose first frame holds a Xing/Info tag:
// behind the tag's fields that its flags announce.
size_t LameExtensionAt(const Bytes& file) {
  for (size_t at = 0; at + 8 < file.size(); ++at) {
    if (std::memcmp(&file[at], "Info", 4) != 0 && std::memcmp(&file[at], "Xing", 4) != 0) continue;
    uint32_t flags = uint32_t{file[at + 4]} << 24 | file[at + 5] << 16 | file[at + 6] << 8 | file[at + 7];
    return at + 8 + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
  }
  return 0;
}

struct Row {
  const char* name;
  std::vector<const char*> programs;  // what the row needs besides sox and mpg123
  const char* ffmpegEncoder;          // the ffmpeg encoder it needs, or null
  // Makes the file in dir; its path.
  std::function<std::string(const TempDir& dir)> make;
  // The file whose mpg123 PCM the open must deliver, when not the file itself (the
  // mpg123 program gives up on more than 64 KB of zeros; the same audio without them is
  // what it would play).
  std::function<std::string(const TempDir& dir)> judge;
  bool exactLength;  // the stream's length is known: the estimate is what is delivered
};

// Test names and failures show the row by its name.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::string Lame(const TempDir& dir, const char* name, int rateHz, int channels, double seconds,
                 const std::string& args) {
  return MakeLameMp3(dir.path(), name, rateHz, channels, seconds, args);
}

std::string Ffmpeg(const TempDir& dir, const char* name, int rateHz, int channels, const std::string& codec) {
  std::string wav = MakeSweepWav(dir.path(), name, rateHz, channels, 2.0);
  std::string mp3 = dir.File(std::string(name) + ".mp3");
  if (!RunQuietly("ffmpeg -nostdin -y -i " + ShellQuote(wav) + " -c:a " + codec + " " + ShellQuote(mp3))) {
    ADD_FAILURE() << "ffmpeg failed: " << codec;
  }
  return mp3;
}

// A lame -V 2 file with one byte of LAME's extension changed (offset from its start).
std::string EditedLameTag(const TempDir& dir, const char* name, size_t offset, uint8_t flip) {
  Bytes file = ReadFileBytes(Lame(dir, "v2_source", 44100, 2, 3.0, "-V 2"));
  size_t extension = LameExtensionAt(file);
  if (extension == 0) ADD_FAILURE() << "no LAME tag";
  file[extension + offset] ^= flip;
  return Write(dir, std::string(name) + ".mp3", file);
}

Bytes Twice(const Bytes& bytes) {
  Bytes joined = bytes;
  joined.insert(joined.end(), bytes.begin(), bytes.end());
  return joined;
}

std::string ZerosInFront(const TempDir& dir, const char* name, size_t zeros, bool id3v2) {
  Bytes audio = ReadFileBytes(Lame(dir, "plain_v2", 44100, 2, 3.0, "-V 2"));
  Bytes file = id3v2 ? MakeId3v2Tag(1000) : Bytes{};
  file.resize(file.size() + zeros, 0);
  file.insert(file.end(), audio.begin(), audio.end());
  return Write(dir, std::string(name) + ".mp3", file);
}

constexpr size_t kLameCrcOffset = 34;     // within LAME's extension
constexpr size_t kRadioGainOffset = 15;   // the radio replay gain's first byte

const Row kRows[] = {
    // lame -p: a CRC behind every header; the tag stays where it is without one.
    {"crc_mpeg1_stereo_cbr", {"lame"}, nullptr,
     [](const TempDir& d) { return Lame(d, "crc128", 44100, 2, 3.0, "-p -b 128"); }, nullptr, true},
    {"crc_mpeg1_mono", {"lame"}, nullptr,
     [](const TempDir& d) { return Lame(d, "crc64m", 44100, 1, 3.0, "-p -b 64 -m m"); }, nullptr, true},
    {"crc_mpeg1_48k_320", {"lame"}, nullptr,
     [](const TempDir& d) { return Lame(d, "crc320", 48000, 2, 3.0, "-p -b 320"); }, nullptr, true},
    {"crc_mpeg2_vbr", {"lame"}, nullptr,
     [](const TempDir& d) { return Lame(d, "crc22v", 22050, 2, 3.0, "-p -V 4"); }, nullptr, true},
    {"crc_mpeg25_mono", {"lame"}, nullptr,
     [](const TempDir& d) { return Lame(d, "crc11m", 11025, 1, 3.0, "-p -b 32"); }, nullptr, true},
    // The first audio frame's main data begins inside the Info frame (main_data_begin 19):
    // the decoder must have the Info frame's bytes as that frame's reservoir.
    {"info_frame_bytes_as_reservoir", {"lame"}, nullptr,
     [](const TempDir& d) { return Lame(d, "res22_48", 22050, 2, 3.0, "-b 48"); }, nullptr, true},
    {"mpeg2_stereo", {"lame"}, nullptr,
     [](const TempDir& d) { return Lame(d, "m2_56", 22050, 2, 3.0, "-b 56"); }, nullptr, true},
    {"mpeg25_stereo", {"lame"}, nullptr,
     [](const TempDir& d) { return Lame(d, "m25_64", 12000, 2, 3.0, "-b 64"); }, nullptr, true},
    // ffmpeg's LAME tag, whose CRC checks only in MPEG-1 stereo frames.
    {"ffmpeg_mono", {}, "libmp3lame",
     [](const TempDir& d) { return Ffmpeg(d, "ff_mono", 44100, 1, "libmp3lame -b:a 128k"); }, nullptr, true},
    {"ffmpeg_22k_stereo", {}, "libmp3lame",
     [](const TempDir& d) { return Ffmpeg(d, "ff_22k", 22050, 2, "libmp3lame -b:a 64k"); }, nullptr, true},
    {"ffmpeg_shine_mono", {}, "libshine",
     [](const TempDir& d) { return Ffmpeg(d, "ff_shine", 44100, 1, "libshine"); }, nullptr, true},
    // A damaged tag CRC, and an edited replay gain (which leaves the CRC stale).
    {"tag_crc_flipped", {"lame"}, nullptr,
     [](const TempDir& d) { return EditedLameTag(d, "crc_flipped", kLameCrcOffset + 1, 0x01); }, nullptr, true},
    {"replay_gain_edited", {"lame"}, nullptr,
     [](const TempDir& d) { return EditedLameTag(d, "gain_edited", kRadioGainOffset + 1, 0x10); }, nullptr, true},
    // Free format: no bitrate in the headers, an Info frame with a LAME tag all the same.
    {"free_format_640", {"lame"}, nullptr,
     [](const TempDir& d) { return Lame(d, "free640", 44100, 2, 3.0, "--freeformat -b 640"); }, nullptr, true},
    {"free_format_200_resampled", {"lame"}, nullptr,
     [](const TempDir& d) { return Lame(d, "free200", 44100, 2, 3.0, "--freeformat -b 200 --resample 22.05"); },
     nullptr, true},
    // Two files joined: the first trimmed, the second played on whole.
    {"two_files_joined", {"lame"}, nullptr,
     [](const TempDir& d) {
       return Write(d, "joined.mp3", Twice(ReadFileBytes(Lame(d, "half", 44100, 2, 3.0, "-V 2"))));
     },
     nullptr, false},
    // Zero bytes in front: more than a read holds, with and without an ID3v2 tag, and
    // more than the mpg123 program passes over.
    {"zeros_60000", {"lame"}, nullptr, [](const TempDir& d) { return ZerosInFront(d, "zeros60k", 60000, false); },
     nullptr, true},
    {"id3v2_then_zeros_12000", {"lame"}, nullptr,
     [](const TempDir& d) { return ZerosInFront(d, "tag_zeros12k", 12000, true); }, nullptr, true},
    {"zeros_300000", {"lame"}, nullptr, [](const TempDir& d) { return ZerosInFront(d, "zeros300k", 300000, false); },
     [](const TempDir& d) { return d.File("plain_v2.mp3"); }, true},
};

class InfoFrameFiles : public testing::TestWithParam<Row> {};

TEST_P(InfoFrameFiles, PlayAsTheMpg123ProgramPlaysThemGapless) {
  const Row& row = GetParam();
  for (const char* program : {"sox", "mpg123"}) {
    if (!ProgramAvailable(program)) GTEST_SKIP() << program << " is not installed";
  }
  for (const char* program : row.programs) {
    if (!ProgramAvailable(program)) GTEST_SKIP() << program << " is not installed";
  }
  if (row.ffmpegEncoder != nullptr && !FfmpegHasEncoder(row.ffmpegEncoder)) {
    GTEST_SKIP() << "ffmpeg with the " << row.ffmpegEncoder << " encoder is not installed";
  }
  ProfileDir profile;
  TempDir dir;
  std::string path = row.make(dir);
  Bytes expected = Mpg123GaplessPcm(row.judge ? row.judge(dir) : path);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u);
  // One frame's PCM a read (MPEG-1 stereo), and large reads.
  for (int32_t readBytes : {4608, 100000}) {
    SCOPED_TRACE(readBytes);
    decode_tests::Pass pass = RunPass(path, readBytes);
    ASSERT_TRUE(pass.opened);
    EXPECT_TRUE(pass.pcm == expected) << pass.pcm.size() << " against " << expected.size();
    double delivered = static_cast<double>(pass.pcm.size());
    if (row.exactLength) {
      EXPECT_EQ(pass.sizeEstimate, static_cast<int32_t>(pass.pcm.size()));
    } else {
      EXPECT_NEAR(pass.sizeEstimate, delivered, 0.01 * delivered);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(MadeAtTestTime, InfoFrameFiles, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
