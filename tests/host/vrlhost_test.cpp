// vrlhost end to end: WAV files of every kind saved as MP3 through the plug-in and opened
// again, song information carried both ways, and the one-line failures that leave no
// output behind. Outside programs (sox, python3-mutagen) make inputs and judge outputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host/wav.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "vrl/version.h"

namespace {

using testing_support::ProgramResult;
using testing_support::RunProgram;

constexpr int kRateHz = 44100;

std::vector<uint8_t> Bytes(const std::string& text, bool terminate = true) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  if (terminate) bytes.push_back(0);
  return bytes;
}

std::vector<uint8_t> DispBytes(const std::string& title) {
  std::vector<uint8_t> bytes{1, 0, 0, 0};  // clipboard format 1: text
  std::vector<uint8_t> text = Bytes(title);
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

// A few notes with attack and decay over a bass line, about -10 dBFS at its peaks.
std::vector<int16_t> MusicLike(double seconds, int channels) {
  const double notesHz[] = {261.63, 329.63, 392.0, 523.25};
  const int frames = static_cast<int>(seconds * kRateHz);
  const double noteSeconds = seconds / 4;
  std::vector<int16_t> samples;
  for (int n = 0; n < frames; ++n) {
    double t = double(n) / kRateHz;
    int k = std::min(3, int(t / noteSeconds));
    double phase = t - k * noteSeconds;
    double lead = std::exp(-3 * phase) * std::min(1.0, phase * 200) * std::sin(2 * M_PI * notesHz[k] * t);
    double bass = 0.4 * std::sin(2 * M_PI * 65.41 * t);
    samples.push_back(int16_t(9000 * (lead + 0.5 * bass)));
    if (channels == 2) samples.push_back(int16_t(9000 * (0.7 * lead + 0.6 * bass)));
  }
  return samples;
}

void WriteWav(const std::string& path, int channels, const std::vector<host::SongItem>& items,
              double seconds = 1.5) {
  std::vector<int16_t> samples = MusicLike(seconds, channels);
  host::WavWriter writer;
  ASSERT_TRUE(writer.Open(path, kRateHz, channels, items));
  ASSERT_TRUE(writer.Write(samples.data(), samples.size() * 2));
  ASSERT_TRUE(writer.Finish());
}

double Rms(const std::string& wavPath, int64_t* frames) {
  host::WavReader reader;
  std::string error;
  EXPECT_TRUE(reader.Open(wavPath, error)) << error;
  std::vector<int16_t> block(4096 * reader.channels());
  double sum = 0;
  int64_t count = 0, got;
  while ((got = reader.Read(block.data(), 4096)) > 0) {
    for (int64_t i = 0; i < got * reader.channels(); ++i) sum += double(block[i]) * block[i];
    count += got * reader.channels();
  }
  *frames = count / std::max(1, reader.channels());
  return count ? std::sqrt(sum / count) : 0;
}

// The child inherits VRLMPEG_PROFILE_DIR from the test's ProfileDir.
ProgramResult Host(const std::vector<std::string>& args) {
  std::vector<std::string> argv{VRL_HOST_PATH, "--plugin", VRL_PLUGIN_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

std::map<std::string, std::string> ParseInfo(const std::string& text) {
  std::map<std::string, std::string> keys;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    size_t colon = line.find(": ");
    if (colon != std::string::npos) keys[line.substr(0, colon)] = line.substr(colon + 2);
    at = end + 1;
  }
  return keys;
}

int FilesIn(const std::string& dir) {
  int count = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir)) count += entry.is_regular_file();
  return count;
}

TEST(Vrlhost, SongInformationAndAudioSurviveBothWays) {
  testing_support::ProfileDir profile;
  const auto& dir = profile.dir();
  const std::string wav = dir.File("song.wav"), mp3 = dir.File("song.mp3"), back = dir.File("back.wav");
  WriteWav(wav, 2,
           {{"INFO", "INAM", Bytes("An Album Name That Is Longer Than Thirty")},
            {"INFO", "IART", Bytes("The Artist")},
            {"INFO", "ICMT", Bytes("a comment")},
            {"INFO", "ICRD", Bytes("2026-12-15")},
            {"INFO", "ISBJ", Bytes("7")},
            {"INFO", "IGNR", Bytes("Jazz")},
            {"WAVE", "DISP", DispBytes("Scale Study")}});

  ProgramResult encoded = Host({"encode", wav, mp3});
  ASSERT_EQ(encoded.exitStatus, 0) << encoded.err;

  // An outside reader sees the same fields, cut to the tag's widths.
  ProgramResult tags = RunProgram(
      {"/usr/bin/python3", "-c",  // Debian's python, which has python3-mutagen
       "import sys\nfrom mutagen.mp3 import MP3\nt = MP3(sys.argv[1]).tags\n"
       "for k in ('TIT2','TPE1','TALB','TDRC','COMM:ID3v1 Comment:eng','TRCK','TCON'):\n"
       "    f = t.get(k) if t else None\n"
       "    print(k + '=' + (str(f.text[0]) if f else ''))\n",
       mp3});
  ASSERT_EQ(tags.exitStatus, 0) << tags.err;
  EXPECT_NE(tags.out.find("TIT2=Scale Study\n"), std::string::npos) << tags.out;
  EXPECT_NE(tags.out.find("TPE1=The Artist\n"), std::string::npos) << tags.out;
  EXPECT_NE(tags.out.find("TALB=An Album Name That Is Longer T\n"), std::string::npos) << tags.out;
  EXPECT_NE(tags.out.find("TDRC=2026\n"), std::string::npos) << tags.out;
  EXPECT_NE(tags.out.find("COMM:ID3v1 Comment:eng=a comment\n"), std::string::npos) << tags.out;
  EXPECT_NE(tags.out.find("TRCK=7\n"), std::string::npos) << tags.out;
  EXPECT_NE(tags.out.find("TCON=Jazz\n"), std::string::npos) << tags.out;

  ProgramResult info = Host({"info", mp3});
  ASSERT_EQ(info.exitStatus, 0) << info.err;
  auto keys = ParseInfo(info.out);
  EXPECT_EQ(keys["understands"], "1");
  EXPECT_EQ(keys["description"], "MPEG Layer-3, 128 Kbps");
  EXPECT_EQ(keys["rate"], "44100");
  EXPECT_EQ(keys["bits"], "16");
  EXPECT_EQ(keys["channels"], "2");
  EXPECT_EQ(keys["tag INFO/IART"], "The Artist");
  EXPECT_EQ(keys["tag WAVE/DISP"], "Scale Study");

  ProgramResult decoded = Host({"decode", mp3, back});
  ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
  std::map<std::string, std::string> carried;
  for (const host::SongItem& item : host::ReadSongItems(back)) {
    size_t skip = item.chunkId == "DISP" ? 4 : 0;
    carried[item.listType + "/" + item.chunkId] =
        std::string(reinterpret_cast<const char*>(item.data.data() + skip));
  }
  EXPECT_EQ(carried["WAVE/DISP"], "Scale Study");
  EXPECT_EQ(carried["INFO/IART"], "The Artist");
  EXPECT_EQ(carried["INFO/INAM"], "An Album Name That Is Longer T");
  EXPECT_EQ(carried["INFO/ICMT"], "a comment");
  EXPECT_EQ(carried["INFO/ICRD"], "2026");
  EXPECT_EQ(carried["INFO/ISBJ"], "7");
  EXPECT_EQ(carried["INFO/IGNR"], "Jazz");

  int64_t inFrames = 0, outFrames = 0;
  double inRms = Rms(wav, &inFrames), outRms = Rms(back, &outFrames);
  // Longer by the encoder's delay and the last frame's padding, never shorter.
  EXPECT_GE(outFrames, inFrames);
  EXPECT_LE(outFrames, inFrames + 2 * 1152 + 576 * 2);
  EXPECT_NEAR(outRms / inRms, 1.0, 0.1);

  // Other programs read what vrlhost wrote.
  ProgramResult soxi = RunProgram({"soxi", "-r", back});
  EXPECT_EQ(soxi.out, "44100\n") << soxi.err;
  ProgramResult probe = RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=channels",
                                    "-of", "csv=p=0", back});
  EXPECT_EQ(probe.out, "2\n") << probe.err;
}

TEST(Vrlhost, InfoPrintsSongInformationInTheLocalesCharacterSet) {
  // The plug-in hands Windows-1252 bytes: info shows them as the terminal's character
  // set has them, decode writes them into the WAV as they came.
  testing_support::ProfileDir profile;
  const auto& dir = profile.dir();
  const std::string wav = dir.File("song.wav"), mp3 = dir.File("song.mp3"), back = dir.File("back.wav");
  WriteWav(wav, 2, {{"INFO", "IART", Bytes("M\xfcller \x80 \x81")}, {"WAVE", "DISP", DispBytes("Caf\xe9")}}, 0.5);
  ASSERT_EQ(Host({"encode", wav, mp3}).exitStatus, 0);
  const struct {
    const char* locale;
    const char* artist;
    const char* title;
  } kCases[] = {
      {"C.UTF-8", "M\xc3\xbcller \xe2\x82\xac ?", "Caf\xc3\xa9"},  // 0x81 is no character
      {"C", "M?ller ? ?", "Caf?"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.locale);
    ProgramResult info = RunProgram({VRL_HOST_PATH, "--plugin", VRL_PLUGIN_PATH, "info", mp3},
                                    {{"LC_ALL", c.locale}});
    ASSERT_EQ(info.exitStatus, 0) << info.err;
    auto keys = ParseInfo(info.out);
    EXPECT_EQ(keys["tag INFO/IART"], c.artist);
    EXPECT_EQ(keys["tag WAVE/DISP"], c.title);
  }
  ProgramResult decoded = RunProgram({VRL_HOST_PATH, "--plugin", VRL_PLUGIN_PATH, "decode", mp3, back},
                                     {{"LC_ALL", "C.UTF-8"}});
  ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
  std::map<std::string, std::string> carried;
  for (const host::SongItem& item : host::ReadSongItems(back)) {
    carried[item.chunkId] = std::string(reinterpret_cast<const char*>(item.data.data() + (item.chunkId == "DISP" ? 4 : 0)));
  }
  EXPECT_EQ(carried["IART"], "M\xfcller \x80 \x81");
  EXPECT_EQ(carried["DISP"], "Caf\xe9");
}

struct WavKind {
  const char* name;
  std::vector<std::string> soxFormat;  // sox output options
  int channels;
};

TEST(Vrlhost, EveryWavKindConverts) {
  const WavKind kinds[] = {
      {"u8-mono", {"-b", "8", "-e", "unsigned-integer"}, 1},
      {"s16-stereo", {"-b", "16"}, 2},
      {"s24-stereo", {"-b", "24"}, 2},
      {"s24-mono", {"-b", "24"}, 1},
      {"f32-stereo", {"-b", "32", "-e", "floating-point"}, 2},
      {"f32-mono", {"-b", "32", "-e", "floating-point"}, 1},
  };
  testing_support::ProfileDir profile;
  const auto& dir = profile.dir();
  for (const WavKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::string source = dir.File(std::string(kind.name) + "-src.wav");
    WriteWav(source, kind.channels, {}, 1.0);
    std::string wav = dir.File(std::string(kind.name) + ".wav");
    std::vector<std::string> sox{"sox", source};
    sox.insert(sox.end(), kind.soxFormat.begin(), kind.soxFormat.end());
    sox.push_back(wav);
    ASSERT_EQ(RunProgram(sox).exitStatus, 0);

    std::string mp3 = dir.File(std::string(kind.name) + ".mp3");
    std::string back = dir.File(std::string(kind.name) + "-back.wav");
    ProgramResult encoded = Host({"encode", wav, mp3});
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.err;
    ProgramResult decoded = Host({"decode", mp3, back});
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    int64_t inFrames = 0, outFrames = 0;
    double inRms = Rms(source, &inFrames), outRms = Rms(back, &outFrames);
    EXPECT_GE(outFrames, inFrames);
    EXPECT_LE(outFrames, inFrames + 4 * 1152);
    EXPECT_NEAR(outRms / inRms, 1.0, 0.12);
  }
}

// A WAVE_FORMAT_EXTENSIBLE file, written by hand: 16-bit stereo PCM with the PCM
// sub-format GUID.
TEST(Vrlhost, ExtensibleWavConverts) {
  testing_support::ProfileDir profile;
  const auto& dir = profile.dir();
  std::vector<int16_t> samples = MusicLike(0.5, 2);
  std::vector<uint8_t> file;
  auto le = [&](uint32_t v, int n) { for (int i = 0; i < n; ++i) file.push_back(uint8_t(v >> (8 * i))); };
  auto text = [&](const char* s) { file.insert(file.end(), s, s + 4); };
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  text("RIFF"); le(4 + 8 + 40 + 8 + dataBytes, 4); text("WAVE");
  text("fmt "); le(40, 4); le(0xFFFE, 2); le(2, 2); le(kRateHz, 4); le(kRateHz * 4, 4); le(4, 2); le(16, 2);
  le(22, 2); le(16, 2); le(3, 4);  // valid bits, channel mask FL|FR
  const uint8_t pcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  file.insert(file.end(), pcmGuid, pcmGuid + 16);
  text("data"); le(dataBytes, 4);
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(samples.data());
  file.insert(file.end(), raw, raw + dataBytes);
  std::string wav = dir.File("extensible.wav");
  std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());

  ProgramResult encoded = Host({"encode", wav, dir.File("extensible.mp3")});
  EXPECT_EQ(encoded.exitStatus, 0) << encoded.err;
}

// Chunks in a file need no terminator; vrlhost hands each to the plug-in with one, so the
// plug-in's text reads end inside the chunk (the sanitizer build sees any read past it).
TEST(Vrlhost, SongChunksWithoutATerminatorKeepTheirText) {
  testing_support::ProfileDir profile;
  const auto& dir = profile.dir();
  const std::string wav = dir.File("song.wav"), mp3 = dir.File("song.mp3");
  std::vector<uint8_t> disp = DispBytes("No Zero");
  disp.pop_back();
  WriteWav(wav, 1, {{"INFO", "IART", Bytes("Unterminated", false)}, {"WAVE", "DISP", disp}}, 0.3);
  ProgramResult encoded = Host({"encode", wav, mp3});
  ASSERT_EQ(encoded.exitStatus, 0) << encoded.err;
  ProgramResult info = Host({"info", mp3});
  ASSERT_EQ(info.exitStatus, 0) << info.err;
  auto keys = ParseInfo(info.out);
  EXPECT_EQ(keys["tag INFO/IART"], "Unterminated");
  EXPECT_EQ(keys["tag WAVE/DISP"], "No Zero");
}

// A file-size limit met while the blocks go out, at the flush of the close or in the tag:
// vrlhost learns of it from the plug-in's box, says so in one line and exits 1, and an
// earlier file of the output's name stays as it was, with nothing left beside it.
TEST(Vrlhost, ASaveCutShortByAFileSizeLimitFailsAndKeepsTheEarlierFile) {
  testing_support::ProfileDir profile;
  const auto& dir = profile.dir();
  const std::string wav = dir.File("song.wav"), whole = dir.File("whole.mp3");
  WriteWav(wav, 2, {{"INFO", "IART", Bytes("The Artist")}, {"WAVE", "DISP", DispBytes("Limits")}});
  ASSERT_EQ(Host({"encode", wav, whole}).exitStatus, 0);
  const long wholeBytes = static_cast<long>(std::filesystem::file_size(whole));

  struct Case {
    const char* where;
    long limitBytes;
  } cases[] = {
      {"writes", wholeBytes / 2},
      {"flush", wholeBytes - 128 - 1},  // the flush's own last frames, short of the tag
      {"tag", wholeBytes - 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    testing_support::TempDir outDir;
    const std::string out = outDir.File("song.mp3");
    std::ofstream(out, std::ios::binary) << "an earlier file";
    // SIGXFSZ ignored, so the write past the limit fails with EFBIG instead of killing.
    ProgramResult result = RunProgram(
        {"/bin/bash", "-c", "trap '' XFSZ; exec prlimit --fsize=$0:$0 \"$@\"",
         std::to_string(c.limitBytes), VRL_HOST_PATH, "--plugin", VRL_PLUGIN_PATH, "encode", wav, out});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("vrlhost: writing " + out + " failed and nothing was saved"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("the file has reached the largest size allowed"), std::string::npos)
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    std::ifstream earlier(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier file");
    EXPECT_EQ(FilesIn(outDir.path()), 1);
  }
}

// Whatever box the plug-in shows while the blocks go out or at close fails the save, on one
// encoder and in segments, at any thread count: an encoder that stops taking PCM (the
// "Writing" box, from a build of the plug-in whose encoders stall after 1 MB) and a
// file-size limit met in a long save, where a segment's frames may reach the file only
// at close.
TEST(Vrlhost, ABoxDuringTheSaveFailsItAtEveryThreadCount) {
  testing_support::ProfileDir profile;
  const auto& dir = profile.dir();
  const std::string shortWav = dir.File("short.wav"), longWav = dir.File("long.wav");
  WriteWav(shortWav, 2, {}, 10.0);  // one encoder: less than two segments
  WriteWav(longWav, 2, {}, 30.0);   // in segments
  const std::string whole = dir.File("whole.mp3");
  ASSERT_EQ(Host({"encode", longWav, whole}).exitStatus, 0);
  const std::string limit = std::to_string(std::filesystem::file_size(whole) / 2);

  struct Case {
    const char* what;
    const std::string& wav;
    bool stall;  // else the file-size limit
    const char* says;
  } cases[] = {
      {"stall on one encoder", shortWav, true, "Writing: lBytes="},
      {"stall in segments", longWav, true, "Writing: lBytes="},
      {"size limit in segments", longWav, false, "the file has reached the largest size allowed"},
  };
  for (const Case& c : cases) {
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + threads);
      testing_support::TempDir outDir;
      const std::string out = outDir.File("song.mp3");
      std::ofstream(out, std::ios::binary) << "an earlier file";
      const std::vector<std::pair<std::string, std::string>> env{{"VRLMPEG_SAVE_THREADS", threads}};
      const ProgramResult result =
          c.stall ? RunProgram({VRL_HOST_PATH, "--plugin", VRL_STALLING_PLUGIN_PATH, "encode", c.wav, out}, env)
                  : RunProgram({"/bin/bash", "-c", "trap '' XFSZ; exec prlimit --fsize=$0:$0 \"$@\"", limit,
                                VRL_HOST_PATH, "--plugin", VRL_PLUGIN_PATH, "encode", c.wav, out},
                               env);
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_NE(result.err.find("vrlhost: writing " + out + " failed and nothing was saved"),
                std::string::npos)
          << result.err;
      EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      std::ifstream earlier(out, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier file");
      EXPECT_EQ(FilesIn(outDir.path()), 1);
    }
  }
}

// A full disk under the destination fails the save with the plug-in's reason, on one
// encoder and in segments at any thread count, and leaves nothing there. Its box must reach
// vrlhost although nothing more fits beside the output. The small disk is a tmpfs mounted in
// a mount namespace of the test's own; where the machine allows none, the test skips.
TEST(Vrlhost, AFullDiskFailsTheSaveAtEveryThreadCount) {
  testing_support::ProfileDir profile;
  const auto& dir = profile.dir();
  const std::string shortWav = dir.File("short.wav"), longWav = dir.File("long.wav");
  WriteWav(shortWav, 2, {}, 10.0);  // one encoder: less than two segments
  WriteWav(longWav, 2, {}, 30.0);   // in segments
  const std::string whole = dir.File("whole.mp3");
  ASSERT_EQ(Host({"encode", longWav, whole}).exitStatus, 0);
  const long wholeBytes = static_cast<long>(std::filesystem::file_size(whole));

  testing_support::TempDir mountPoint;
  const std::string disk = mountPoint.path();
  // Mounts a tmpfs of $0 bytes on the folder, runs vrlhost, then lists what the disk holds
  // on stdout, one name a line.
  const std::string script =
      "mount -t tmpfs -o size=$0 tmpfs " + disk + " || exit 99; \"$@\"; status=$?; ls -A " + disk +
      "; exit $status";
  // Root needs only a mount namespace; others map themselves to root in a user namespace
  // of their own. In a sanitizer build the child looks for no leaks: LeakSanitizer's scan
  // at exit trips over the thread-local storage that the unloaded plug-in left behind
  // once a box was shown, and stops the program with a fault of its own.
  const bool root = geteuid() == 0;
  auto saveOnSmallDisk = [&](const std::string& wav, long diskBytes, const char* threads) {
    std::vector<std::string> argv{"unshare", "--mount"};
    if (!root) argv.insert(argv.begin() + 1, "--map-root-user");
    for (const std::string& word : {std::string("/bin/sh"), std::string("-c"), script, std::to_string(diskBytes),
                                    std::string(VRL_HOST_PATH), std::string("--plugin"),
                                    std::string(VRL_PLUGIN_PATH), std::string("encode"), wav, disk + "/song.mp3"}) {
      argv.push_back(word);
    }
    return RunProgram(argv, {{"VRLMPEG_SAVE_THREADS", threads},
                             {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}});
  };
  if (saveOnSmallDisk(shortWav, 1 << 20, "1").exitStatus == 99) {
    GTEST_SKIP() << "no mount namespace with a tmpfs here (unshare --map-root-user --mount)";
  }

  struct Case {
    const char* what;
    const std::string& wav;
    long diskBytes;
    const char* threads;
  } cases[] = {
      {"one encoder", shortWav, wholeBytes / 6, "1"},
      {"segments on 1 thread", longWav, wholeBytes / 2, "1"},
      {"segments on 2 threads", longWav, wholeBytes / 2, "2"},
      {"segments on 5 threads", longWav, wholeBytes - 4096, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult result = saveOnSmallDisk(c.wav, c.diskBytes, c.threads);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("vrlhost: writing " + disk + "/song.mp3 failed and nothing was saved"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("the disk is full"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "") << "left on the disk";
  }
}

TEST(Vrlhost, FailuresSayWhatFailedAndLeaveNoOutput) {
  testing_support::ProfileDir profile;
  testing_support::TempDir outDir;
  const auto& dir = profile.dir();
  std::string wav = dir.File("ok.wav");
  WriteWav(wav, 2, {}, 0.5);
  std::string broken = dir.File("broken.wav");
  std::ofstream(broken, std::ios::binary) << "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0garbage";
  std::string mp3 = dir.File("ok.mp3");
  ASSERT_EQ(Host({"encode", wav, mp3}).exitStatus, 0);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {"missing input", {"encode", dir.File("nothing.wav"), outDir.File("a.mp3")}, "file not found"},
      {"broken wav", {"encode", broken, outDir.File("b.mp3")}, "WAV"},
      {"unwritable output", {"encode", wav, "/nonexistent-folder/c.mp3"}, "cannot write"},
      {"not an mp3", {"decode", wav, outDir.File("d.wav")}, "not an MP3 file"},
      {"missing mp3", {"decode", dir.File("nothing.mp3"), outDir.File("e.wav")}, "file not found"},
      {"info of a wav", {"info", wav}, "not an MP3 file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramResult result = Host(c.args);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(FilesIn(outDir.path()), 0);
  }
}

TEST(Vrlhost, DescribeAndUsage) {
  testing_support::ProfileDir profile;
  ProgramResult described = Host({"describe"});
  ASSERT_EQ(described.exitStatus, 0);
  EXPECT_EQ(described.out,
            "short name: MPEG 3 (VRL)\nlong name: MPEG-3 - VRL Audio Labs\nextension: MP3\n"
            "block size: 16384\ncapabilities: 0x967\nversion: " VRL_VERSION_TEXT "\n");
  EXPECT_EQ(Host({"frobnicate"}).exitStatus, 1);
  EXPECT_EQ(Host({"encode", "a.wav", "b.mp3", "--options", "0x1zz"}).exitStatus, 1);
}

}  // namespace
