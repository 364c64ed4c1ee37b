// MP3 files as the lame program, ffmpeg and taggers make them today: the exact length
// and average bitrate from the Xing/Info (or VBRI) header, the gapless pass from the LAME
// tag, song information from ID3v2 tags, trailing tags kept away from the decoder and
// the estimate, Layer II joint stereo decoded quietly, failures after the end of input
// concealed, and the description within its bound. Judges: the source WAV, ffprobe and
// the mpg123 program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "decode/input_context.h"
#include "decode/stream_header.h"
#include "frame/exports.h"
#include "open_pass.h"
#include "support/outside_programs.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
using decode_tests::MakeLameMp3;
using decode_tests::RunPass;

// The 16-bit samples of a WAV file's data chunk.
std::vector<int16_t> WavSamples(const std::string& path) {
  Bytes wav = ReadFileBytes(path);
  for (size_t at = 12; at + 8 <= wav.size();) {
    uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | uint32_t{wav[at + 7]} << 24;
    if (std::memcmp(&wav[at], "data", 4) == 0) {
      std::vector<int16_t> samples(std::min<size_t>(size, wav.size() - at - 8) / 2);
      std::memcpy(samples.data(), &wav[at + 8], samples.size() * 2);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

std::vector<int16_t> AsSamples(const Bytes& pcm) {
  std::vector<int16_t> samples(pcm.size() / 2);
  std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
  return samples;
}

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

struct Item {
  std::string id;
  std::string data;  // the text, without the DISP format value and the zero
};

std::vector<Item> DeliveredItems(const std::string& path) {
  std::vector<Item> items;
  int32_t rate = 0, block = 0;
  int16_t bits = 0, channels = 0;
  uint32_t handle = OpenFilterInput(path.c_str(), &rate, &bits, &channels, 0, &block);
  if (handle == 0) return items;
  SpecialData item{};
  char buffer[64];
  item.dataBuffer = buffer;
  for (uint32_t more = FilterGetFirstSpecialData(handle, &item); more != 0;
       more = FilterGetNextSpecialData(handle, &item)) {
    EXPECT_LE(item.dataLength, 35u);
    bool disp = std::string(item.chunkId) == "DISP";
    items.push_back({item.chunkId, std::string(buffer + (disp ? 4 : 0))});
  }
  CloseFilterInput(handle);
  return items;
}

// ---- Xing/Info and the LAME tag ---------------------------------------------------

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
    {"cbr128", 44100, 2, 44100, 2, 6, "-b 128"},
    {"v0", 44100, 2, 44100, 2, 6, "-V 0"},
    {"v2", 44100, 2, 44100, 2, 6, "-V 2"},
    {"v9", 44100, 2, 22050, 2, 6, "-V 9"},           // lame resamples for -V 9
    {"abr96", 48000, 2, 32000, 2, 6, "--abr 96"},    // and for 96 kbit/s at 48000 Hz
    {"v2_mono_22k_resampled", 44100, 2, 22050, 1, 6, "-V 2 -m m --resample 22.05"},
    {"vbr_mpeg2_24k", 24000, 2, 24000, 2, 6, "-V 5"},
    {"cbr_8k_mono", 8000, 1, 8000, 1, 20, "-b 24"},  // at 16 kbit/s no Info frame fits
};

TEST(TodaysFiles, LameFilesGiveTheOriginalSamplesAndTheirExactLength) {
  ProfileDir profile;
  TempDir dir;
  for (const LameCase& c : kLameCases) {
    SCOPED_TRACE(c.name);
    std::string mp3 = MakeLameMp3(dir.path(), c.name, c.wavRateHz, c.wavChannels, c.seconds, c.args);
    std::vector<int16_t> source = WavSamples(dir.File(std::string(c.name) + ".wav"));
    Bytes expected = DecodeWithMpg123(mp3, /*gapless=*/true);
    ASSERT_FALSE(expected.empty());
    for (int32_t readBytes : {4608, 16384}) {
      decode_tests::Pass pass = RunPass(mp3, readBytes);
      ASSERT_TRUE(pass.opened);
      EXPECT_EQ(pass.sampleRateHz, c.rateHz);
      EXPECT_EQ(pass.channels, c.channels);
      EXPECT_TRUE(pass.pcm == expected) << pass.pcm.size() << " against " << expected.size();
      EXPECT_EQ(pass.sizeEstimate, static_cast<int32_t>(pass.pcm.size()));
    }
    decode_tests::Pass pass = RunPass(mp3, 4608);
    size_t frames = pass.pcm.size() / 2 / static_cast<size_t>(c.channels);
    if (c.rateHz == c.wavRateHz && c.channels == c.wavChannels) {
      // Exactly the source's samples, lined up with it.
      EXPECT_EQ(frames, source.size() / static_cast<size_t>(c.channels));
      EXPECT_EQ(BestLag(AsSamples(pass.pcm), source, c.channels, 40), 0);
    } else {
      size_t sourceFrames = source.size() / static_cast<size_t>(c.wavChannels);
      EXPECT_NEAR(static_cast<double>(frames),
                  static_cast<double>(sourceFrames) * c.rateHz / c.wavRateHz, 1.0);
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
}

// The Info frame of a lame file: where it starts behind any ID3v2 tag.
size_t InfoFrameAt(const Bytes& file) {
  for (size_t at = 0; at + 4 < file.size(); ++at) {
    if (std::memcmp(&file[at], "Info", 4) == 0 || std::memcmp(&file[at], "Xing", 4) == 0) return at;
  }
  return 0;
}

TEST(TodaysFiles, ImplausibleCountsAndBrokenLameTagsPlayAsMpg123PlaysThem) {
  // The mpg123 program trims by the frame count and LAME's delay and padding whatever
  // the tag's CRC and byte count say; counts that do not fit the file mark it as cut
  // short, and its estimate comes from its bytes.
  ProfileDir profile;
  TempDir dir;
  Bytes original = ReadFileBytes(MakeLameMp3(dir.path(), "cbr", 44100, 2, 2.0, "-b 128"));
  size_t tag = InfoFrameAt(original);
  ASSERT_NE(tag, 0u);
  // The 8-frame rule on the whole file: 128 kbit/s is 16000 bytes a second.
  int32_t ruleEstimate =
      static_cast<int32_t>(std::floor(static_cast<double>(original.size()) / 16000 * 44100 + 0.5)) * 4;
  enum class Estimate { Rule, FromTheBytes, Exact };
  const struct {
    const char* name;
    size_t offset;  // from the tag's "Info"
    std::vector<uint8_t> bytes;
    Estimate estimate;
  } kCases[] = {
      {"no_frames", 8, {0, 0, 0, 0}, Estimate::Rule},
      {"more_bytes_than_the_file", 12, {0x7f, 0, 0, 0}, Estimate::FromTheBytes},
      {"more_frames_than_fit", 8, {0, 0x10, 0, 0}, Estimate::FromTheBytes},
      {"lame_crc_broken", 8 + 4 + 4 + 100 + 4 + 10, {0x55}, Estimate::Exact},  // the lowpass byte
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes file = original;
    std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + static_cast<long>(tag + c.offset));
    std::string path = dir.File(std::string(c.name) + ".mp3");
    WriteBytes(path, file);
    decode_tests::Pass pass = RunPass(path, 4608);
    ASSERT_TRUE(pass.opened);
    EXPECT_TRUE(pass.pcm == DecodeWithMpg123(path, /*gapless=*/true)) << pass.pcm.size();
    double delivered = static_cast<double>(pass.pcm.size());
    switch (c.estimate) {
      case Estimate::Rule: EXPECT_EQ(pass.sizeEstimate, ruleEstimate); break;
      case Estimate::FromTheBytes: EXPECT_NEAR(pass.sizeEstimate, delivered, 0.02 * delivered); break;
      case Estimate::Exact: EXPECT_EQ(pass.sizeEstimate, static_cast<int32_t>(delivered)); break;
    }
  }
}

TEST(TodaysFiles, VbriHeaderGivesTheLength) {
  // The VBRI header sits 32 bytes behind the first frame's header in a frame of its
  // own; it is made here from a CBR stream's first frame.
  ProfileDir profile;
  TempDir dir;
  std::string base = MakeLameMp3(dir.path(), "base", 44100, 2, 2.0, "-t -b 128");
  Bytes audio = ReadFileBytes(base);
  std::vector<Bytes> frames = SplitMpegFrames(audio);
  ASSERT_GT(frames.size(), 10u);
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
  Bytes file = vbri;
  file.insert(file.end(), audio.begin(), audio.end());
  std::string path = dir.File("vbri.mp3");
  WriteBytes(path, file);
  decode_tests::Pass pass = RunPass(path, 16384);
  ASSERT_TRUE(pass.opened);
  EXPECT_TRUE(pass.pcm == DecodeWithMpg123(base));
  EXPECT_EQ(pass.sizeEstimate, static_cast<int32_t>(frames.size() * 1152 * 4));
  EXPECT_EQ(pass.description, "MPEG Layer-3, 128 Kbps");
}

// ---- ID3v2 song information ---------------------------------------------------------

// text in Windows-1252, '?' for what it lacks, cut to width bytes.
std::string Cp1252(const std::string& utf8, size_t width) {
  std::string out = ShellOutput("printf '%s' " + ShellQuote(utf8) +
                                " | /usr/bin/python3 -c \"import sys; sys.stdout.buffer.write("
                                "sys.stdin.buffer.read().decode('utf-8').encode('cp1252', 'replace'))\"");
  return out.substr(0, width);
}

TEST(TodaysFiles, Id3v2SongInformationInTheHostsCodePage) {
  ProfileDir profile;
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "s", 44100, 2, 1.0);
  const std::string title = "\xc3\x9cn\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9 \xe2\x80\x94 a title longer than thirty";
  const std::string artist = "\xce\xa9mega \xc3\x84rtist";
  // ffmpeg: ID3v2.4 in UTF-8.
  std::string v24 = dir.File("v24.mp3");
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i " + ShellQuote(wav) + " -c:a libmp3lame -b:a 128k -id3v2_version 4" +
                         " -metadata title=" + ShellQuote(title) + " -metadata artist=" + ShellQuote(artist) +
                         " -metadata album=Albüm -metadata date=2019-03-04 -metadata track=5/12" +
                         " -metadata genre='Hard Rock' -metadata comment=Çomment " + ShellQuote(v24)));
  ASSERT_EQ(Ffprobe(v24, "format_tags=title"), title);  // the fixture holds what it should
  const std::vector<Item> expected24 = {
      {"DISP", Cp1252(title, 30)}, {"IART", Cp1252(artist, 30)}, {"INAM", Cp1252("Albüm", 30)},
      {"ICMT", Cp1252("Çomment", 30)}, {"ICRD", "2019"}, {"ISBJ", "5"}, {"IGNR", "Hard Rock"}};
  // mutagen: ID3v2.3 in UTF-16, with a comment that has a description first.
  std::string v23 = dir.File("v23.mp3");
  ASSERT_TRUE(RunQuietly("lame --quiet -b 128 " + ShellQuote(wav) + " " + ShellQuote(v23)));
  std::string script =
      "import sys\n"
      "from mutagen.id3 import ID3, TIT2, TPE1, TALB, COMM, TYER, TRCK, TCON\n"
      "t = ID3()\n"
      "t.add(TIT2(encoding=1, text='Fa\\u00e7ade \\u00dcberstra\\u00dfe'))\n"
      "t.add(TPE1(encoding=1, text='Bj\\u00f6rk & \\u0141ukasz'))\n"
      "t.add(TALB(encoding=1, text='Caf\\u00e9'))\n"
      "t.add(COMM(encoding=1, lang='eng', desc='iTunNORM', text='numbers'))\n"
      "t.add(COMM(encoding=1, lang='eng', desc='', text='Ni\\u00f1o'))\n"
      "t.add(TYER(encoding=1, text='1987'))\n"
      "t.add(TRCK(encoding=1, text='9/12'))\n"
      "t.add(TCON(encoding=1, text='(13)'))\n"
      "t.save(sys.argv[1], v2_version=3)\n";
  WriteBytes(dir.File("tag.py"), Bytes(script.begin(), script.end()));
  ASSERT_TRUE(RunQuietly("/usr/bin/python3 " + ShellQuote(dir.File("tag.py")) + " " + ShellQuote(v23)));
  ASSERT_EQ(ReadFileBytes(v23)[3], 3);
  const std::vector<Item> expected23 = {
      {"DISP", "Fa\xe7" "ade \xdc" "berstra\xdf" "e"}, {"IART", "Bj\xf6rk & ?ukasz"}, {"INAM", "Caf\xe9"},
      {"ICMT", "Ni\xf1o"}, {"ICRD", "1987"}, {"ISBJ", "9"}, {"IGNR", "Pop"}};
  for (const auto& [path, expected] : {std::pair{v24, expected24}, std::pair{v23, expected23}}) {
    SCOPED_TRACE(path);
    std::vector<Item> items = DeliveredItems(path);
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].id, expected[i].id);
      EXPECT_EQ(items[i].data, expected[i].data) << items[i].id;
    }
  }
  // With an ID3v1 tag as well, the ID3v1 tag is what is delivered.
  std::string both = dir.File("both.mp3");
  ASSERT_TRUE(RunQuietly("lame --quiet -b 128 --add-id3v2 --tt One --ta Two " + ShellQuote(wav) + " " +
                         ShellQuote(both)));
  Bytes bothBytes = ReadFileBytes(both);
  std::memcpy(&bothBytes[bothBytes.size() - 125], "V1 title", 8);
  WriteBytes(both, bothBytes);
  std::vector<Item> items = DeliveredItems(both);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].data, "V1 title");
}

TEST(TodaysFiles, SavingAnOpenedFileKeepsItsId3v2SongInformation) {
  ProfileDir profile;
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "s", 44100, 2, 1.0);
  std::string mp3 = dir.File("in.mp3");
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i " + ShellQuote(wav) +
                         " -c:a libmp3lame -b:a 128k -metadata title=Résumé -metadata artist=Artist" +
                         " -metadata track=3/10 " + ShellQuote(mp3)));
  std::string decoded = dir.File("decoded.wav");
  std::string saved = dir.File("saved.mp3");
  std::vector<std::pair<std::string, std::string>> env = {{"VRLMPEG_PROFILE_DIR", profile.dir().path()}};
  ProgramResult decode = RunProgram({VRL_HOST_PATH, "decode", mp3, decoded}, env);
  ASSERT_EQ(decode.exitStatus, 0) << decode.err;
  ProgramResult encode = RunProgram({VRL_HOST_PATH, "encode", decoded, saved}, env);
  ASSERT_EQ(encode.exitStatus, 0) << encode.err;
  Bytes out = ReadFileBytes(saved);
  ASSERT_GT(out.size(), 128u);
  const uint8_t* tag = &out[out.size() - 128];
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(tag), 3), "TAG");
  EXPECT_STREQ(std::string(reinterpret_cast<const char*>(tag + 3), 30).c_str(), "R\xe9sum\xe9");
  EXPECT_STREQ(std::string(reinterpret_cast<const char*>(tag + 33), 30).c_str(), "Artist");
  EXPECT_EQ(tag[126], 3);
}

// ---- Trailing tags --------------------------------------------------------------------

Bytes Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A binary "picture" that is full of frame headers, as compressed data can be.
Bytes FalseFrames(size_t bytes) {
  Bytes picture(bytes);
  std::mt19937 random(7);
  for (size_t i = 0; i < bytes; ++i) picture[i] = static_cast<uint8_t>(random());
  for (size_t at = 0; at + 4 < bytes; at += 417) {
    const uint8_t header[4] = {0xff, 0xfb, 0x90, 0x64};
    std::memcpy(&picture[at], header, 4);
  }
  return picture;
}

// An APE tag with one text item and one binary item; version 2000 with header and footer,
// or version 1000 with a footer only.
Bytes ApeTag(int version, size_t pictureBytes) {
  Bytes items = Concat({Le32(5), Le32(0), Str("Title"), {0}, Str("Hello"),
                        Le32(static_cast<uint32_t>(pictureBytes)), Le32(2), Str("Cover Art (Front)"), {0},
                        FalseFrames(pictureBytes)});
  uint32_t size = static_cast<uint32_t>(items.size() + 32);
  auto block = [&](uint32_t flags) {
    return Concat({Str("APETAGEX"), Le32(static_cast<uint32_t>(version)), Le32(size), Le32(2), Le32(flags),
                   Bytes(8, 0)});
  };
  if (version == 1000) return Concat({items, block(0)});
  return Concat({block(0xa0000000u), items, block(0x80000000u)});
}

Bytes Lyrics3v2() {
  Bytes content = Concat({Str("LYRICSBEGIN"), Str("IND00003"), Str("110"), Str("LYR00011"), Str("[00:01]Hey!")});
  char size[7];
  std::snprintf(size, sizeof(size), "%06zu", content.size());
  return Concat({content, Str(size), Str("LYRICS200")});
}

Bytes AppendedId3v24(const std::string& title) {
  Bytes frame = Concat({Str("TIT2"), {0, 0, 0, static_cast<uint8_t>(title.size() + 1)}, {0, 0}, {3}, Str(title)});
  Bytes size = {0, 0, 0, static_cast<uint8_t>(frame.size())};
  return Concat({Str("ID3"), {4, 0, 0x10}, size, frame, Str("3DI"), {4, 0, 0x10}, size});
}

Bytes Id3v1(const std::string& title) {
  Bytes tag(128, 0);
  std::memcpy(tag.data(), "TAG", 3);
  std::memcpy(&tag[3], title.data(), title.size());
  tag[127] = 255;
  return tag;
}

TEST(TodaysFiles, TrailingTagsStayOutOfTheEstimateAndTheDecoder) {
  ProfileDir profile;
  TempDir dir;
  std::string basePath = MakeLameMp3(dir.path(), "base", 44100, 2, 2.0, "-t -b 128");
  Bytes audio = ReadFileBytes(basePath);
  decode_tests::Pass base = RunPass(basePath, 16384);
  ASSERT_TRUE(base.opened);
  const struct {
    const char* name;
    std::vector<Bytes> tags;  // in file order behind the audio
    const char* title;        // the delivered title, "" for none
  } kCases[] = {
      {"ape2_picture_52k", {ApeTag(2000, 52 * 1024)}, ""},
      {"ape2_picture_300k_id3v1", {ApeTag(2000, 300 * 1024), Id3v1("From v1")}, "From v1"},
      {"ape1_id3v1", {ApeTag(1000, 4000), Id3v1("From v1")}, "From v1"},
      {"lyrics3_id3v1", {Lyrics3v2(), Id3v1("From v1")}, "From v1"},
      {"appended_id3v24", {AppendedId3v24("Appended")}, "Appended"},
      {"ape_lyrics3_id3v1", {ApeTag(2000, 8000), Lyrics3v2(), Id3v1("From v1")}, "From v1"},
      {"id3v24_ape", {AppendedId3v24("Appended"), ApeTag(2000, 8000)}, "Appended"},
      {"lyrics3_ape_id3v24", {Lyrics3v2(), ApeTag(1000, 100), AppendedId3v24("Last")}, "Last"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes file = audio;
    for (const Bytes& tag : c.tags) file.insert(file.end(), tag.begin(), tag.end());
    std::string path = dir.File(std::string(c.name) + ".mp3");
    WriteBytes(path, file);
    decode_tests::Pass pass = RunPass(path, 4608);
    ASSERT_TRUE(pass.opened);
    EXPECT_TRUE(pass.pcm == base.pcm) << pass.pcm.size() << " against " << base.pcm.size();
    EXPECT_EQ(pass.sizeEstimate, base.sizeEstimate);
    std::vector<Item> items = DeliveredItems(path);
    if (std::string(c.title).empty()) {
      EXPECT_TRUE(items.empty());
    } else {
      ASSERT_FALSE(items.empty());
      EXPECT_EQ(items[0].data, c.title);
    }
  }
}

// ---- Layer II, failures at the end, the description -------------------------------------

// Every header of a Layer II stream (no CRC) set to joint stereo with the given mode
// extension: bound 16 above the limit of 8 subbands at 64 kbit/s is plain stereo coded
// the joint way.
Bytes JointStereo(Bytes stream, size_t firstFrame, size_t lastFrame) {
  std::vector<Bytes> frames = SplitMpegFrames(stream);
  size_t at = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (i >= firstFrame && i <= lastFrame) stream[at + 3] = static_cast<uint8_t>((stream[at + 3] & 0x0f) | 0x70);
    at += frames[i].size();
  }
  return stream;
}

TEST(TodaysFiles, LayerTwoJointStereoAboveTheLimitDecodesQuietly) {
  ProfileDir profile;
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "s", 48000, 2, 2.0);
  std::string mp2 = dir.File("stereo.mp2");
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i " + ShellQuote(wav) + " -c:a mp2 -b:a 64k -f mp2 " + ShellQuote(mp2)));
  Bytes stereo = ReadFileBytes(mp2);
  ASSERT_EQ(stereo[3] >> 6, 0) << "ffmpeg wrote plain stereo";
  Bytes expected = DecodeWithMpg123(mp2);
  size_t frames = SplitMpegFrames(stereo).size();
  ASSERT_GT(frames, 20u);
  const struct {
    const char* name;
    size_t first, last;
  } kCases[] = {{"all_joint", 0, frames}, {"three_near_the_end", frames - 5, frames - 3}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File(std::string(c.name) + ".mp2");
    WriteBytes(path, JointStereo(stereo, c.first, c.last));
    EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u);
    // Through vrlhost, so that anything the decoder writes to stderr shows.
    std::string out = dir.File(std::string(c.name) + ".wav");
    ProgramResult result = RunProgram({VRL_HOST_PATH, "decode", path, out},
                                      {{"VRLMPEG_PROFILE_DIR", profile.dir().path()}});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    std::vector<int16_t> decoded = WavSamples(out);
    EXPECT_TRUE(decoded == AsSamples(expected)) << decoded.size() << " against " << expected.size() / 2;
  }
}

TEST(TodaysFiles, AFailureAfterTheEndOfInputIsConcealedLikeAnyOther) {
  // Without the bit reservoir (--nores) a bad frame harms no other frame's audio.
  ProfileDir profile;
  TempDir dir;
  std::string path = MakeLameMp3(dir.path(), "s", 44100, 2, 3.0, "-t --nores -b 128");
  Bytes file = ReadFileBytes(path);
  Bytes original = DecodeWithMpg123(path);
  std::vector<Bytes> frames = SplitMpegFrames(file);
  ASSERT_GT(frames.size(), 100u);
  // Eight frames before the end, well inside the file's last 16 KB (which the decoder
  // holds once the file has given its last byte), a frame that claims Layer II: at
  // 128 kbit/s it has the same length, so the stream goes on behind it, but it does not
  // decode as this stream.
  size_t at = 0;
  for (size_t i = 0; i + 8 < frames.size(); ++i) at += frames[i].size();
  file[at + 1] = static_cast<uint8_t>((file[at + 1] & ~0x06) | 0x04);
  WriteBytes(path, file);
  decode_tests::Pass pass = RunPass(path, 4608);
  ASSERT_TRUE(pass.opened);
  // The pass goes on to the end of the stream: as long as the file's audio, the bad
  // frame silent, the last frames the file's own (the library mutes the three frames
  // behind a frame of another layer, and its filter bank settles in the fourth).
  ASSERT_EQ(pass.pcm.size(), original.size());
  Bytes silence(4608, 0);
  size_t bad = (frames.size() - 8) * 4608;
  EXPECT_TRUE(std::equal(silence.begin(), silence.end(), pass.pcm.begin() + static_cast<long>(bad)));
  size_t tail = 3 * 4608;
  EXPECT_TRUE(std::equal(pass.pcm.end() - static_cast<long>(tail), pass.pcm.end(),
                         original.end() - static_cast<long>(tail)));
}

TEST(TodaysFiles, DescriptionStaysWithinItsBound) {
  const struct {
    uint32_t layer;
    int32_t bitrateBps;
    const char* text;
  } kCases[] = {
      {3, 320000, "MPEG Layer-3, 320 Kbps"},
      {3, 1100000, "MPEG Layer-3, 1100Kbps"},
      {1, 9999000, "MPEG Layer-1, 9999Kbps"},
      {2, 123456789, "MPEG Layer-2, 123456Kb"},  // no bitrate of a real stream, but cut all the same
  };
  for (const auto& c : kCases) {
    decode::InputContext context{};
    context.layer = c.layer;
    context.bitrate = c.bitrateBps;
    char text[64];
    std::memset(text, 'x', sizeof(text));
    decode::DescribeStream(context, text);
    EXPECT_STREQ(text, c.text);
    for (size_t i = decode::kDescriptionChars + 1; i < sizeof(text); ++i) ASSERT_EQ(text[i], 'x');
  }
}

}  // namespace
