// Files whose first frame is a Xing/Info (or VBRI) header, with or without a LAME tag,
// opened through the entry points and played as the mpg123 program plays them gapless:
// the same PCM byte for byte, and the estimate exact wherever the stream's length is
// known. One table row per way a file departs from the plain one: lame's CBR, VBR and
// ABR files, a CRC behind each header, MPEG-1, 2 and 2.5, mono, ffmpeg's LAME tag (whose
// CRC covers a fixed 190 bytes), damaged tag CRCs, counts that do not fit the file, a
// VBRI header, free format, files cut short, two files joined, zero bytes in front of the
// audio, splices behind an Info frame. Apart from the table: a LAME tag whose trim covers
// the whole stream, where the open departs from the mpg123 program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frame/exports.h"
#include "open_pass.h"
#include "support/outside_programs.h"
#include "support/temp_dir.h"

namespace {

using decode_tests::WavSamples;
using decode_tests::AsSamples;

using decode_tests::Join;
using decode_tests::Slice;
using decode_tests::FrameStarts;
using decode_tests::Write;

using namespace testing_support;
using decode_tests::MakeLameMp3;
using decode_tests::Pass;
using decode_tests::RunPass;

// What the mpg123 program plays: raw 16-bit PCM of the stream's own format.
Bytes Mpg123GaplessPcm(const std::string& path) {
  std::string raw = ShellOutput("mpg123 -q -s --gapless " + ShellQuote(path) + " 2>/dev/null");
  return Bytes(raw.begin(), raw.end());
}

// A fixture that cannot be made fails its row (gtest reports the exception).
void Require(bool holds, const std::string& what) {
  if (!holds) throw std::runtime_error("fixture: " + what);
}

// ---- What a row's open must give ------------------------------------------------------

// How the estimate relates to what the pass delivers.
struct Estimate {
  enum Kind { Delivered, Within, Unchecked } kind = Delivered;
  double share = 0;  // Within: of the bytes delivered
};
const Estimate kExact{Estimate::Delivered};
const Estimate kUnchecked{Estimate::Unchecked};
Estimate Within(double share) { return {Estimate::Within, share}; }

using MakeFile = std::function<std::string(const TempDir& dir)>;

struct Row {
  Row(const char* name, std::vector<const char*> programs, const char* ffmpegEncoder, MakeFile make,
      MakeFile judge, Estimate estimate = kExact, const char* description = nullptr)
      : name(name), programs(std::move(programs)), ffmpegEncoder(ffmpegEncoder), make(std::move(make)),
        judge(std::move(judge)), estimate(estimate), description(description) {}

  const char* name;
  std::vector<const char*> programs;  // what the row needs besides sox and mpg123
  const char* ffmpegEncoder;          // the ffmpeg encoder it needs, or null
  // Makes the file in dir; its path.
  MakeFile make;
  // The file whose mpg123 PCM the open must deliver, when not the file itself (the
  // mpg123 program gives up on more than 64 KB of zeros; the same audio without them is
  // what it would play).
  MakeFile judge;
  Estimate estimate;
  const char* description;  // the stream's description, where the row fixes it
  // Further judgements of each pass, for rows that have them.
  std::function<void(const TempDir& dir, const std::string& path, const Pass& pass)> alsoCheck;
};

// Test names and failures show the row by its name.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// ---- How the rows make their files --------------------------------------------------------

std::string Lame(const TempDir& dir, const char* name, int rateHz, int channels, double seconds,
                 const std::string& args) {
  return MakeLameMp3(dir.path(), name, rateHz, channels, seconds, args);
}

std::string Ffmpeg(const TempDir& dir, const char* name, int rateHz, int channels, const std::string& codec,
                   double seconds = 2.0) {
  std::string wav = MakeSweepWav(dir.path(), name, rateHz, channels, seconds);
  std::string mp3 = dir.File(std::string(name) + ".mp3");
  Require(RunQuietly("ffmpeg -nostdin -y -i " + ShellQuote(wav) + " -c:a " + codec + " " + ShellQuote(mp3)),
          "ffmpeg failed: " + codec);
  return mp3;
}

// Where the Xing/Info tag of a lame file starts (behind any ID3v2 tag).
size_t InfoTagAt(const Bytes& file) {
  for (size_t at = 0; at + 4 < file.size(); ++at) {
    if (std::memcmp(&file[at], "Info", 4) == 0 || std::memcmp(&file[at], "Xing", 4) == 0) return at;
  }
  return 0;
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

// A lame -V 2 file with one byte of LAME's extension changed (offset from its start).
std::string EditedLameTag(const TempDir& dir, const char* name, size_t offset, uint8_t flip) {
  Bytes file = ReadFileBytes(Lame(dir, "v2_source", 44100, 2, 3.0, "-V 2"));
  size_t extension = LameExtensionAt(file);
  Require(extension != 0, "no LAME tag");
  file[extension + offset] ^= flip;
  return Write(dir, std::string(name) + ".mp3", file);
}

// A lame -b 128 file of two seconds with bytes of its Info tag overwritten (offset from
// the tag's "Info").
std::string EditedInfoTag(const TempDir& dir, const char* name, size_t offset, const Bytes& bytes) {
  Bytes file = ReadFileBytes(Lame(dir, "cbr", 44100, 2, 2.0, "-b 128"));
  size_t tag = InfoTagAt(file);
  Require(tag != 0, "no Info tag");
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(tag + offset));
  return Write(dir, std::string(name) + ".mp3", file);
}

Bytes Twice(const Bytes& bytes) { return Join({bytes, bytes}); }

std::string ZerosInFront(const TempDir& dir, const char* name, size_t zeros, bool id3v2) {
  Bytes audio = ReadFileBytes(Lame(dir, "plain_v2", 44100, 2, 3.0, "-V 2"));
  Bytes file = id3v2 ? MakeId3v2Tag(1000) : Bytes{};
  file.resize(file.size() + zeros, 0);
  file.insert(file.end(), audio.begin(), audio.end());
  return Write(dir, std::string(name) + ".mp3", file);
}

// A VBRI header, in a frame of its own 32 bytes behind the frame's header, made from the
// first frame of a CBR stream without an Info frame and put in front of it; the stream
// is written as base.mp3, the judge.
std::string VbriInFront(const TempDir& dir) {
  std::string base = Lame(dir, "base", 44100, 2, 2.0, "-t -b 128");
  Bytes audio = ReadFileBytes(base);
  std::vector<Bytes> frames = SplitMpegFrames(audio);
  Require(frames.size() > 10, "too few frames");
  Bytes vbri(frames[0].size(), 0);
  std::copy(frames[0].begin(), frames[0].begin() + 4, vbri.begin());
  vbri[2] &= ~0x02;  // no padding: 417 bytes
  vbri.resize(417);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) vbri[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  std::memcpy(&vbri[36], "VBRI", 4);
  vbri[37 + 3] = 1;  // version 1
  put32(36 + 10, static_cast<uint32_t>(audio.size() + vbri.size()));
  put32(36 + 14, static_cast<uint32_t>(frames.size()));
  return Write(dir, "vbri.mp3", Join({vbri, audio}));
}

// ---- lame's own files: also the source's samples, its bitrate and its duration -----------

// The shift (in sample frames, within +-range) at which the first channel of decoded
// best matches the first channel of source.
int BestLag(const std::vector<int16_t>& decoded, const std::vector<int16_t>& source, int channels,
            int range) {
  int best = 0;
  double bestScore = -1e300;
  size_t frames = std::min(decoded.size(), source.size()) / static_cast<size_t>(channels);
  for (int lag = -range; lag <= range; ++lag) {
    double score = 0;
    for (size_t i = static_cast<size_t>(range); i + static_cast<size_t>(range) < frames; ++i) {
      score += static_cast<double>(decoded[(i + static_cast<size_t>(lag)) * static_cast<size_t>(channels)]) *
               source[i * static_cast<size_t>(channels)];
    }
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

// One value that ffprobe prints for the file (format or stream entry).
std::string Ffprobe(const std::string& path, const std::string& entry) {
  std::string out = ShellOutput("ffprobe -v error -show_entries " + entry +
                                " -of default=nw=1:nk=1 " + ShellQuote(path));
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

struct LameCase {
  const char* name;
  int wavRateHz;
  int wavChannels;
  int rateHz;     // of the MP3
  int channels;   // of the MP3
  double seconds;
  const char* args;
};

const LameCase kLameCases[] = {
    {"lame_cbr128", 44100, 2, 44100, 2, 6, "-b 128"},
    {"lame_v0", 44100, 2, 44100, 2, 6, "-V 0"},
    {"lame_v2", 44100, 2, 44100, 2, 6, "-V 2"},
    {"lame_v9", 44100, 2, 22050, 2, 6, "-V 9"},           // lame resamples for -V 9
    {"lame_abr96", 48000, 2, 32000, 2, 6, "--abr 96"},    // and for 96 kbit/s at 48000 Hz
    {"lame_v2_mono_22k_resampled", 44100, 2, 22050, 1, 6, "-V 2 -m m --resample 22.05"},
    {"lame_vbr_mpeg2_24k", 24000, 2, 24000, 2, 6, "-V 5"},
    {"lame_cbr_8k_mono", 8000, 1, 8000, 1, 20, "-b 24"},  // at 16 kbit/s no Info frame fits
};

// The pass of a lame file against its source WAV, and against ffprobe's view of the file.
void LineUpWithSource(const LameCase& c, const TempDir& dir, const std::string& mp3, const Pass& pass) {
  EXPECT_EQ(pass.sampleRateHz, c.rateHz);
  EXPECT_EQ(pass.channels, c.channels);
  std::vector<int16_t> source = WavSamples(dir.File(std::string(c.name) + ".wav"));
  size_t frames = pass.pcm.size() / 2 / static_cast<size_t>(c.channels);
  if (c.rateHz == c.wavRateHz && c.channels == c.wavChannels) {
    // Exactly the source's samples, lined up with it.
    EXPECT_EQ(frames, source.size() / static_cast<size_t>(c.channels));
    EXPECT_EQ(BestLag(AsSamples(pass.pcm), source, c.channels, 40), 0);
  } else {
    size_t sourceFrames = source.size() / static_cast<size_t>(c.wavChannels);
    EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(sourceFrames) * c.rateHz / c.wavRateHz, 1.0);
  }
  // The average bitrate: whole kbit/s within 2 % of bytes over duration as ffprobe
  // sees them, and its even part in the word.
  double ffprobeBps = std::stod(Ffprobe(mp3, "format=bit_rate"));
  int kbps = std::stoi(pass.description.substr(std::string("MPEG Layer-3, ").size()));
  EXPECT_NEAR(kbps * 1000.0, ffprobeBps, ffprobeBps * 0.02) << pass.description;
  EXPECT_EQ(pass.options >> 24, static_cast<uint32_t>(kbps / 2));
  double ffprobeSeconds = std::stod(Ffprobe(mp3, "format=duration"));
  // ffprobe counts the whole frames; the gapless pass lacks delay and padding, which
  // stay below three frames.
  double frameSeconds = (c.rateHz >= 32000 ? 1152.0 : 576.0) / c.rateHz;
  EXPECT_NEAR(static_cast<double>(frames) / c.rateHz, ffprobeSeconds, 3 * frameSeconds);
}

Row LameRow(const LameCase& c) {
  Row row{c.name, {"lame", "ffprobe"}, nullptr,
          [c](const TempDir& d) { return Lame(d, c.name, c.wavRateHz, c.wavChannels, c.seconds, c.args); },
          nullptr};
  row.alsoCheck = [c](const TempDir& d, const std::string& path, const Pass& pass) {
    LineUpWithSource(c, d, path, pass);
  };
  return row;
}

// ---- Files cut short: the header and tag describe the whole original -------------------

// The file cut to keptShare of its bytes (cutting a frame in two), or short of its end by
// keptBytesShort.
std::string CutShort(const TempDir& dir, const std::string& source, const char* name, double keptShare,
                     int keptBytesShort) {
  Bytes whole = ReadFileBytes(source);
  size_t kept = keptBytesShort != 0 ? whole.size() - static_cast<size_t>(keptBytesShort)
                                    : static_cast<size_t>(static_cast<double>(whole.size()) * keptShare) + 77;
  return Write(dir, std::string(name) + "_cut.mp3", Slice(whole, 0, kept));
}

// The start is intact: the delay is dropped as the mpg123 program drops it, and the word
// carries the bitrate of the description.
void KeepsTheDelay(bool cutMidFile, const std::string& path, const Pass& pass) {
  // The lead-in is gone: 576 samples of LAME's delay and 529 of the decoder's.
  size_t sampleFrameBytes = 2 * static_cast<size_t>(pass.channels);
  if (cutMidFile) {
    EXPECT_EQ(DecodeWithMpg123(path).size() - pass.pcm.size(), 1105 * sampleFrameBytes);
  }
  int kbps = std::atoi(pass.description.c_str() + std::strlen("MPEG Layer-3, "));
  EXPECT_EQ(pass.options >> 24, static_cast<uint32_t>(kbps / 2)) << pass.description;
}

Row CutRow(const char* name, std::vector<const char*> programs, const char* ffmpegEncoder,
           MakeFile source, double keptShare, int keptBytesShort,
           const char* description) {
  Row row{name, std::move(programs), ffmpegEncoder,
          [=](const TempDir& d) { return CutShort(d, source(d), name, keptShare, keptBytesShort); }, nullptr};
  // The estimate: the file's whole frames, counted one by one, less the trim.
  row.estimate = kExact;
  row.description = description;
  row.alsoCheck = [keptBytesShort](const TempDir&, const std::string& path, const Pass& pass) {
    KeepsTheDelay(keptBytesShort == 0, path, pass);
  };
  return row;
}

// ---- Splices behind an Info frame ----------------------------------------------------------

Bytes Le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Whether the bytes hold a sync word the decoder could resynchronise on: 0xff and the
// three high bits of the next byte set.
bool HoldsSyncWord(const Bytes& bytes, size_t from) {
  for (size_t at = from; at + 1 < bytes.size(); ++at) {
    if (bytes[at] == 0xff && (bytes[at + 1] & 0xe0) == 0xe0) return true;
  }
  return false;
}

// An APEv2 tag with header and footer around a binary item (value: the bytes given).
Bytes ApeTagWithHeader(const Bytes& itemValue) {
  Bytes items = Join({Le32(static_cast<uint32_t>(itemValue.size())), Le32(2), Text("Cover"), {0}, itemValue});
  auto block = [&](uint32_t flags) {
    return Join({Text("APETAGEX"), Le32(2000), Le32(static_cast<uint32_t>(items.size() + 32)), Le32(1),
                 Le32(flags), Bytes(8, 0)});
  };
  constexpr uint32_t kHasHeader = 0x80000000u, kIsHeader = 0x20000000u;
  return Join({block(kHasHeader | kIsHeader), items, block(kHasHeader)});
}

void PutBigEndian32(Bytes& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

constexpr size_t kSpliceWholeFrames = 74;

// ID3v2.4 of 1,280 bytes, an Info frame of 626 bytes, 585 bytes of a frame of another
// recording cut where the two were joined, 74 whole frames, then APEv2 (with header),
// Lyrics3v2 and ID3v1. The cut frame swallows the first bytes of the next one, so the
// chain breaks behind it; the Info frame at the start is what shows the stream. The
// mpg123 program plays the cut frame and the 73 frames behind the one it swallowed.
// Two Info frames: one whose tag announces no fields, and the peer's own layout: the
// header FF FA B0 6C (a CRC behind it, copyright and original set), the tag 36 bytes
// in all the same, flags 0x0F and stale counts of the recording it was cut from. The
// stream without the trailing tags is written as spliced_stream_only.mp3, the judge.
std::string SpliceBehindInfoFrame(const TempDir& dir, const char* name, const char* lameArgs, bool fieldsKept) {
  Bytes main = ReadFileBytes(MakeLameMp3(dir.path(), "main", 44100, 2, 4.0, lameArgs));
  Bytes other = ReadFileBytes(MakeLameMp3(dir.path(), "other", 44100, 2, 1.5, lameArgs));
  std::vector<size_t> frames = FrameStarts(main);
  std::vector<size_t> otherFrames = FrameStarts(other);
  Require(otherFrames.size() > 12, "too few frames in the other recording");
  constexpr size_t kInfoTagOffset = 4 + 32;  // MPEG-1 stereo side information, CRC or not
  constexpr size_t kInfoFrameBytes = 626;    // 192 kbit/s, 44100 Hz, no padding
  constexpr size_t kCutBytes = 585;
  Bytes info = Slice(main, 0, frames[1]);
  Require(info.size() >= kInfoFrameBytes, "Info frame too short");
  Require(std::string(info.begin() + kInfoTagOffset, info.begin() + kInfoTagOffset + 4) == "Info", "no Info tag");
  if (fieldsKept) {
    // Behind the tag's fields only zeros: the frame keeps its 626 bytes unpadded.
    info.resize(kInfoFrameBytes);
    const Bytes peerHeader = {0xff, 0xfa, 0xb0, 0x6c};
    std::copy(peerHeader.begin(), peerHeader.end(), info.begin());
    PutBigEndian32(info, kInfoTagOffset + 4, 0x0f);
    PutBigEndian32(info, kInfoTagOffset + 8, 8076);      // frames
    PutBigEndian32(info, kInfoTagOffset + 12, 5063783);  // bytes
  } else {
    Require(info.size() == kInfoFrameBytes, "Info frame padded");
    std::fill(info.begin() + kInfoTagOffset + 4, info.end(), 0);  // flags 0: no counts, no LAME tag
  }
  Bytes cut = Slice(other, otherFrames[10], otherFrames[10] + kCutBytes);
  size_t swallowed = otherFrames[11] - otherFrames[10] - kCutBytes;
  // The frames behind the splice start where the frame whose head the cut frame
  // swallows holds no sync word in the rest of its bytes, so the decoders resynchronise
  // on the next frame and not on a chance pattern in its data.
  size_t first = 1;
  while (first + kSpliceWholeFrames < frames.size() - 1 &&
         HoldsSyncWord(Slice(main, frames[first], frames[first + 1]), swallowed)) {
    ++first;
  }
  Require(first + kSpliceWholeFrames < frames.size(), "no frame to resynchronise on");
  Bytes stream =
      Join({MakeId3v2Tag(1280), info, cut, Slice(main, frames[first], frames[first + kSpliceWholeFrames])});
  stream[3] = 4;  // ID3v2.4
  // The APE item holds frames of the stream: fed to the decoder, they would be played.
  Bytes id3v1(128, 0);
  std::memcpy(id3v1.data(), "TAG" "Spliced", 10);
  const std::string lyrics = "LYRICSBEGININD0000210LYR00005Hello000034LYRICS200";
  Bytes file = Join({stream, ApeTagWithHeader(Slice(main, frames[2], frames[6])), Text(lyrics), id3v1});
  Write(dir, "spliced_stream_only.mp3", stream);
  return Write(dir, std::string(name) + ".mp3", file);
}

Row SpliceRow(const char* name, const char* lameArgs, bool fieldsKept) {
  // The stale counts lie far beyond the file: only LAME's delay is dropped, at the
  // start, and the estimate is what the file's bytes hold.
  Row row{name, {"lame"}, nullptr,
          [=](const TempDir& d) { return SpliceBehindInfoFrame(d, name, lameArgs, fieldsKept); },
          [](const TempDir& d) { return d.File("spliced_stream_only.mp3"); },
          fieldsKept ? Within(0.03) : kUnchecked, "MPEG Layer-3, 192 Kbps"};
  // What the judge plays (and so the pass): the whole frames, less the delay if trimmed.
  row.alsoCheck = [fieldsKept](const TempDir&, const std::string&, const Pass& pass) {
    size_t trimmed = fieldsKept ? (576 + 529) * 4 : 0;
    EXPECT_EQ(pass.pcm.size(), kSpliceWholeFrames * 4608 - trimmed);
  };
  return row;
}

constexpr size_t kLameCrcOffset = 34;     // within LAME's extension
constexpr size_t kRadioGainOffset = 15;   // the radio replay gain's first byte
// Within the Info tag, from its "Info": flags, frames, bytes, 100 TOC bytes, quality,
// then LAME's extension (9 bytes of version, then the revision/VBR byte, then lowpass).
constexpr size_t kFramesOffset = 8;
constexpr size_t kBytesOffset = 12;
constexpr size_t kLowpassOffset = 8 + 4 + 4 + 100 + 4 + 10;

std::vector<Row> Rows() {
  std::vector<Row> rows = {
      // lame -p: a CRC behind every header; the tag stays where it is without one.
      {"crc_mpeg1_stereo_cbr", {"lame"}, nullptr,
       [](const TempDir& d) { return Lame(d, "crc128", 44100, 2, 3.0, "-p -b 128"); }, nullptr},
      {"crc_mpeg1_mono", {"lame"}, nullptr,
       [](const TempDir& d) { return Lame(d, "crc64m", 44100, 1, 3.0, "-p -b 64 -m m"); }, nullptr},
      {"crc_mpeg1_48k_320", {"lame"}, nullptr,
       [](const TempDir& d) { return Lame(d, "crc320", 48000, 2, 3.0, "-p -b 320"); }, nullptr},
      {"crc_mpeg2_vbr", {"lame"}, nullptr,
       [](const TempDir& d) { return Lame(d, "crc22v", 22050, 2, 3.0, "-p -V 4"); }, nullptr},
      {"crc_mpeg25_mono", {"lame"}, nullptr,
       [](const TempDir& d) { return Lame(d, "crc11m", 11025, 1, 3.0, "-p -b 32"); }, nullptr},
      // The first audio frame's main data begins inside the Info frame (main_data_begin 19):
      // the decoder must have the Info frame's bytes as that frame's reservoir.
      {"info_frame_bytes_as_reservoir", {"lame"}, nullptr,
       [](const TempDir& d) { return Lame(d, "res22_48", 22050, 2, 3.0, "-b 48"); }, nullptr},
      {"mpeg2_stereo", {"lame"}, nullptr,
       [](const TempDir& d) { return Lame(d, "m2_56", 22050, 2, 3.0, "-b 56"); }, nullptr},
      {"mpeg25_stereo", {"lame"}, nullptr,
       [](const TempDir& d) { return Lame(d, "m25_64", 12000, 2, 3.0, "-b 64"); }, nullptr},
      // ffmpeg's LAME tag, whose CRC checks only in MPEG-1 stereo frames.
      {"ffmpeg_mono", {}, "libmp3lame",
       [](const TempDir& d) { return Ffmpeg(d, "ff_mono", 44100, 1, "libmp3lame -b:a 128k"); }, nullptr},
      {"ffmpeg_22k_stereo", {}, "libmp3lame",
       [](const TempDir& d) { return Ffmpeg(d, "ff_22k", 22050, 2, "libmp3lame -b:a 64k"); }, nullptr},
      {"ffmpeg_shine_mono", {}, "libshine",
       [](const TempDir& d) { return Ffmpeg(d, "ff_shine", 44100, 1, "libshine"); }, nullptr},
      // A damaged tag CRC, and an edited replay gain (which leaves the CRC stale).
      {"tag_crc_flipped", {"lame"}, nullptr,
       [](const TempDir& d) { return EditedLameTag(d, "crc_flipped", kLameCrcOffset + 1, 0x01); }, nullptr},
      {"replay_gain_edited", {"lame"}, nullptr,
       [](const TempDir& d) { return EditedLameTag(d, "gain_edited", kRadioGainOffset + 1, 0x10); }, nullptr},
      // The mpg123 program trims by the frame count and LAME's delay and padding whatever
      // the tag's CRC and byte count say; counts that do not fit the file mark it as cut
      // short. Either way the estimate is what the pass delivers: the frames behind the
      // Info frame, counted one by one, less the trim.
      {"counts_no_frames", {"lame"}, nullptr,
       [](const TempDir& d) { return EditedInfoTag(d, "no_frames", kFramesOffset, {0, 0, 0, 0}); }, nullptr,
       kExact},
      {"counts_more_bytes_than_the_file", {"lame"}, nullptr,
       [](const TempDir& d) { return EditedInfoTag(d, "more_bytes", kBytesOffset, {0x7f, 0, 0, 0}); }, nullptr,
       kExact},
      {"counts_more_frames_than_fit", {"lame"}, nullptr,
       [](const TempDir& d) { return EditedInfoTag(d, "more_frames", kFramesOffset, {0, 0x10, 0, 0}); }, nullptr,
       kExact},
      {"lowpass_edited_tag_crc_stale", {"lame"}, nullptr,
       [](const TempDir& d) { return EditedInfoTag(d, "lowpass", kLowpassOffset, {0x55}); }, nullptr},
      // A VBRI header gives the length; the stream behind it has no LAME tag to trim by,
      // and the VBRI frame itself plays as a frame of silence, as the mpg123 program plays it.
      {"vbri_header", {"lame"}, nullptr, VbriInFront, nullptr, kExact, "MPEG Layer-3, 128 Kbps"},
      // Free format: no bitrate in the headers, an Info frame with a LAME tag all the same.
      {"free_format_640", {"lame"}, nullptr,
       [](const TempDir& d) { return Lame(d, "free640", 44100, 2, 3.0, "--freeformat -b 640"); }, nullptr},
      {"free_format_200_resampled", {"lame"}, nullptr,
       [](const TempDir& d) { return Lame(d, "free200", 44100, 2, 3.0, "--freeformat -b 200 --resample 22.05"); },
       nullptr},
      // Two files joined: the first trimmed, the second played on whole.
      {"two_files_joined", {"lame"}, nullptr,
       [](const TempDir& d) {
         return Write(d, "joined.mp3", Twice(ReadFileBytes(Lame(d, "half", 44100, 2, 3.0, "-V 2"))));
       },
       nullptr, kExact},
      // Zero bytes in front: more than a read holds, with and without an ID3v2 tag, and
      // more than the mpg123 program passes over.
      {"zeros_60000", {"lame"}, nullptr, [](const TempDir& d) { return ZerosInFront(d, "zeros60k", 60000, false); },
       nullptr},
      {"id3v2_then_zeros_12000", {"lame"}, nullptr,
       [](const TempDir& d) { return ZerosInFront(d, "tag_zeros12k", 12000, true); }, nullptr},
      {"zeros_300000", {"lame"}, nullptr, [](const TempDir& d) { return ZerosInFront(d, "zeros300k", 300000, false); },
       [](const TempDir& d) { return d.File("plain_v2.mp3"); }},
  };
  // lame's files as they come: exactly the source's samples and their exact length.
  for (const LameCase& c : kLameCases) rows.push_back(LameRow(c));
  // Files cut short keep their LAME tag's start trim and end with the file.
  auto lameSix = [](const char* name, const char* args, int rateHz, int channels) {
    return [=](const TempDir& d) { return Lame(d, name, rateHz, channels, 6.0, args); };
  };
  rows.push_back(CutRow("cut_vbr", {"lame"}, nullptr, lameSix("vbr", "-V 2", 44100, 2), 0.6, 0, nullptr));
  rows.push_back(CutRow("cut_cbr", {"lame"}, nullptr, lameSix("cbr", "-b 128", 44100, 2), 0.6, 0,
                        "MPEG Layer-3, 128 Kbps"));
  rows.push_back(CutRow("cut_cbr_mono_mpeg2", {"lame"}, nullptr, lameSix("mono", "-b 64", 22050, 1), 0.3, 0,
                        "MPEG Layer-3, 64 Kbps"));
  // ffmpeg's file: ID3v2.4, Info, LAME tag.
  rows.push_back(CutRow("cut_ffmpeg", {}, "libmp3lame",
                        [](const TempDir& d) { return Ffmpeg(d, "ffmpeg", 44100, 2, "libmp3lame -b:a 128k", 6.0); },
                        0.5, 0, nullptr));
  // Cut within the last frame, whose samples are the original's padding: the end the tag
  // gives still lies within the file and holds.
  rows.push_back(CutRow("cut_cbr_last_frame", {"lame"}, nullptr, lameSix("cbr", "-b 128", 44100, 2), 1.0,
                        100, nullptr));
  // Splices behind an Info frame, with trailing tags whose items hold frames.
  rows.push_back(SpliceRow("splice_behind_info_without_fields", "-b 192", false));
  rows.push_back(SpliceRow("splice_behind_crc_header_and_stale_counts", "-p -b 192", true));
  return rows;
}

class GaplessAndHeaderFrameFiles : public testing::TestWithParam<Row> {};

TEST_P(GaplessAndHeaderFrameFiles, PlayAsTheMpg123ProgramPlaysThemGapless) {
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
  // One frame's PCM a read (MPEG-1 stereo), the host's block, and large reads.
  for (int32_t readBytes : {4608, 16384, 100000}) {
    SCOPED_TRACE(readBytes);
    Pass pass = RunPass(path, readBytes);
    ASSERT_TRUE(pass.opened);
    EXPECT_TRUE(pass.pcm == expected) << pass.pcm.size() << " against " << expected.size();
    double delivered = static_cast<double>(pass.pcm.size());
    switch (row.estimate.kind) {
      case Estimate::Delivered:
        EXPECT_EQ(pass.sizeEstimate, static_cast<int32_t>(pass.pcm.size()));
        break;
      case Estimate::Within:
        EXPECT_NEAR(pass.sizeEstimate, delivered, row.estimate.share * delivered);
        break;
      case Estimate::Unchecked:
        break;
    }
    if (row.description != nullptr) {
      EXPECT_EQ(pass.description, row.description);
    }
    if (row.alsoCheck) row.alsoCheck(dir, path, pass);
  }
}

INSTANTIATE_TEST_SUITE_P(MadeAtTestTime, GaplessAndHeaderFrameFiles, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// ---- Beyond what a row expresses ---------------------------------------------------------

TEST(GaplessAndHeaderFrame, LameTagCoveringTheWholeStreamIsNotTaken) {
  // lame on a WAV of no samples writes an Info frame and one frame whose delay and
  // padding cover all its samples. The mpg123 program delivers nothing; the open delivers
  // the frame's silence, so the host gets a file it can show and save again.
  ProfileDir profile;
  TempDir dir;
  std::string wav = dir.File("empty.wav");
  ASSERT_TRUE(RunQuietly("sox -n -r 44100 -c 2 -b 16 " + ShellQuote(wav) + " trim 0 0"));
  std::string mp3 = dir.File("empty.mp3");
  ASSERT_TRUE(RunQuietly("lame --quiet " + ShellQuote(wav) + " " + ShellQuote(mp3)));
  ASSERT_TRUE(DecodeWithMpg123(mp3, /*gapless=*/true).empty());
  EXPECT_EQ(FilterUnderstandsFormat(mp3.c_str()), 1u);
  decode_tests::Pass pass = RunPass(mp3, 16384);
  ASSERT_TRUE(pass.opened);
  EXPECT_TRUE(pass.pcm == DecodeWithMpg123(mp3));
  EXPECT_EQ(pass.pcm.size(), 1152u * 4);
  EXPECT_EQ(pass.sizeEstimate, static_cast<int32_t>(pass.pcm.size()));
  EXPECT_TRUE(std::all_of(pass.pcm.begin(), pass.pcm.end(), [](uint8_t byte) { return byte == 0; }));
}


}  // namespace
