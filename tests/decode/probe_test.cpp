// The probe claims MPEG audio and nothing else: every other kind of file is refused (and
// gets no handle from the open either), MPEG files with junk or a large tag in front of
// the first frame are accepted, and so is a WAVE file of MPEG audio.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "frame/exports.h"
#include "open_pass.h"
#include "support/outside_programs.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

namespace {

using namespace testing_support;
using decode_tests::MakeLameMp3;
using decode_tests::RunPass;

void MakeWithSox(const std::string& path, const std::string& format, const std::string& synth) {
  ASSERT_TRUE(RunQuietly("sox -R -n " + format + " '" + path + "' synth 2 " + synth)) << path;
}

TEST(Probe, RefusesAudioOtherThanMpegAndOtherFiles) {
  TempDir dir;
  std::vector<std::string> refused;
  const std::pair<const char*, const char*> kSignals[] = {
      {"tone", "sine 440 vol 0.5"},
      {"noise", "whitenoise vol 0.9"},
      {"silence", "sine 0 vol 0"},
      {"dithered_silence", "whitenoise vol 0.00003"},  // about one step either side
      {"few_lsb_noise", "pinknoise vol 0.0002"},
      {"music_minus60dB", "pluck C3 pluck E3 pluck G3 pluck C4 vol -60dB"},
  };
  for (int bits : {8, 16, 24}) {
    for (const auto& [name, synth] : kSignals) {
      std::string path = dir.File(std::string(name) + "_" + std::to_string(bits) + ".wav");
      MakeWithSox(path, "-r 44100 -c 2 -b " + std::to_string(bits), synth);
      refused.push_back(path);
    }
  }
  std::string music = dir.File("music_16.wav");
  MakeWithSox(music, "-r 44100 -c 2 -b 16", "pluck C3 pluck E3 pluck G3 pluck C4 vol -12dB");
  refused.push_back(music);
  for (const char* other : {"music.flac", "music.ogg", "music.aiff"}) {
    ASSERT_TRUE(RunQuietly("sox '" + music + "' '" + dir.File(other) + "'")) << other;
    refused.push_back(dir.File(other));
  }
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -f lavfi -i testsrc=size=320x240 -frames:v 1 '" +
                         dir.File("picture.png") + "'"));
  refused.push_back(dir.File("picture.png"));
  std::string text;
  for (int line = 0; line < 400; ++line) text += "Line " + std::to_string(line) + " of a text file.\r\n";
  WriteBytes(dir.File("notes.txt"), Bytes(text.begin(), text.end()));
  refused.push_back(dir.File("notes.txt"));
  WriteBytes(dir.File("empty"), {});
  refused.push_back(dir.File("empty"));
  refused.push_back(dir.File("does-not-exist"));
  Bytes onlyTag = MakeId3v2Tag(4000);
  WriteBytes(dir.File("tag-only.mp3"), onlyTag);
  refused.push_back(dir.File("tag-only.mp3"));

  for (const std::string& path : refused) {
    EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 0u) << path;
  }
}

TEST(Probe, RefusesRandomBytes) {
  TempDir dir;
  std::mt19937 random(20261215);
  std::string path = dir.File("random.bin");
  for (int round = 0; round < 400; ++round) {
    Bytes bytes(1 + random() % 20000);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    WriteBytes(path, bytes);
    ASSERT_EQ(FilterUnderstandsFormat(path.c_str()), 0u) << "round " << round;
  }
}

TEST(Probe, AcceptsMpegAudioBehindJunkOrATagAndShortStreams) {
  TempDir dir;
  Bytes mp3 = ReadFileBytes(decode_tests::MakeLameMp3(dir.path(), "s", 44100, 2, 1.0, "-b 128"));
  std::mt19937 random(7);
  Bytes junk(700);
  for (uint8_t& byte : junk) byte = static_cast<uint8_t>(random());
  Bytes behindJunk = junk;
  behindJunk.insert(behindJunk.end(), mp3.begin(), mp3.end());
  WriteBytes(dir.File("junk.mp3"), behindJunk);

  // A tag larger than one read, as cover art makes it.
  Bytes behindTag = MakeId3v2Tag(400000);
  behindTag.insert(behindTag.end(), mp3.begin(), mp3.end());
  WriteBytes(dir.File("art.mp3"), behindTag);

  // One frame alone: 144 x 64000 / 48000 = 192 bytes.
  Bytes single = ReadFileBytes(decode_tests::MakeLameMp3(dir.path(), "one", 48000, 1, 0.1, "-t -b 64"));
  single.resize(192);
  WriteBytes(dir.File("one.mp3"), single);

  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i '" + dir.File("s.wav") + "' -c:a mp2 -b:a 192k '" +
                         dir.File("layer2.mp2") + "'"));
  std::string low = decode_tests::MakeLameMp3(dir.path(), "low", 8000, 1, 0.5, "-b 8");

  for (const std::string& path : {dir.File("s.mp3"), dir.File("junk.mp3"), dir.File("art.mp3"),
                                  dir.File("one.mp3"), dir.File("layer2.mp2"), low}) {
    EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u) << path;
  }
}

TEST(Probe, ClaimsVbrFilesWhoseFirstFrameTheDecoderPassesOver) {
  // The Xing/Info frame at the start decodes to nothing, so the first frame decoded is
  // the second of the file; the stream still starts where the audio does.
  TempDir dir;
  std::vector<std::string> paths = {
      decode_tests::MakeLameMp3(dir.path(), "v2", 44100, 2, 1.0, "-V2"),
      decode_tests::MakeLameMp3(dir.path(), "abr", 22050, 1, 1.0, "--abr 40"),
      decode_tests::MakeLameMp3(dir.path(), "v9", 8000, 1, 1.0, "-V9"),
  };
  // ffmpeg: an ID3v2.4 tag, then a Xing frame.
  paths.push_back(dir.File("ffmpeg.mp3"));
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i '" + dir.File("v2.wav") +
                         "' -c:a libmp3lame -q:a 4 -metadata title=Song '" + paths.back() + "'"));
  for (const std::string& path : paths) EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u) << path;
}

TEST(Probe, LoneFrameCountsOnlyWhereTheAudioStarts) {
  // Random bytes held now and then a chance header whose frame reached exactly the end
  // of the file; behind junk a lone frame is therefore not enough, even a real one.
  TempDir dir;
  Bytes single = ReadFileBytes(decode_tests::MakeLameMp3(dir.path(), "one", 48000, 1, 0.1, "-t -b 64"));
  single.resize(192);
  Bytes behindJunk(500, 0x20);
  behindJunk.insert(behindJunk.end(), single.begin(), single.end());
  WriteBytes(dir.File("junk-one.mp3"), behindJunk);
  EXPECT_EQ(FilterUnderstandsFormat(dir.File("junk-one.mp3").c_str()), 0u);
  Bytes two = behindJunk;
  two.insert(two.end(), single.begin(), single.end());
  WriteBytes(dir.File("junk-two.mp3"), two);
  EXPECT_EQ(FilterUnderstandsFormat(dir.File("junk-two.mp3").c_str()), 1u);
}

TEST(Probe, FreeFormatIsClaimed) {
  // Its header carries no frame length: the next header must sit where the length the
  // decoder measured says, padding included.
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "s", 44100, 2, 1.0);
  std::vector<std::string> claimed;
  for (const char* lameArgs : {"--freeformat -b 200", "--freeformat -b 450 -t",
                               "--freeformat -b 40 --resample 22.05 -m m"}) {
    std::string path = dir.File("free" + std::to_string(claimed.size()) + ".mp3");
    ASSERT_TRUE(RunQuietly(std::string("lame --quiet ") + lameArgs + " '" + wav + "' '" + path + "'"));
    claimed.push_back(path);
  }
  Bytes behindTag = MakeId3v2Tag(3000);
  Bytes free = ReadFileBytes(claimed.front());
  behindTag.insert(behindTag.end(), free.begin(), free.end());
  WriteBytes(dir.File("tagged-free.mp3"), behindTag);
  claimed.push_back(dir.File("tagged-free.mp3"));
  for (const std::string& path : claimed) {
    EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u) << path;
    EXPECT_TRUE(decode_tests::RunPass(path, 16384).opened) << path;
  }
}

TEST(Probe, FreeFormatConformanceStreamIsClaimed) {
  VRL_REQUIRE_TESTDATA(corpus, "conformance");
  std::string path = corpus + "l3-he_free.bit";
  EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u);
  EXPECT_TRUE(decode_tests::RunPass(path, 16384).opened);
}

// The bytes of a literal, zero bytes included.
template <size_t N>
std::string Raw(const char (&bytes)[N]) {
  return std::string(bytes, N - 1);
}

TEST(Probe, RefusesFilesThatBeginWithAnotherFormatsSignature) {
  // A real MP3 stream 128 bytes into the file would be claimed behind junk; behind the
  // first bytes of another kind of file it is not, nor behind them behind an ID3v2 tag.
  TempDir dir;
  Bytes mp3 = ReadFileBytes(decode_tests::MakeLameMp3(dir.path(), "s", 44100, 2, 1.0, "-b 128"));
  const std::pair<const char*, std::string> kStarts[] = {
      {"program", Raw("\x7f" "ELF\x02\x01\x01")},
      {"windows-dll", Raw("MZ\x90")},
      {"zip", Raw("PK\x03\x04")},
      {"pdf", Raw("%PDF-1.4\n")},
      {"ogg", Raw("OggS\0\x02")},
      {"flac", Raw("fLaC\0\0\0\x22")},
      {"wave-pcm", Raw("RIFF\x24\0\x10\0WAVEfmt \x10\0\0\0\x01\0\x02\0")},
      {"avi", Raw("RIFF\x24\0\x10\0" "AVI LIST")},
      {"aiff", Raw("FORM\0\x10\0\0" "AIFFCOMM")},
      {"png", Raw("\x89PNG\r\n\x1a\n")},
      {"gif", Raw("GIF89a")},
      {"mp4", Raw("\0\0\0\x20" "ftypM4A ")},
      {"gzip", Raw("\x1f\x8b\x08")},
  };
  for (const auto& [name, start] : kStarts) {
    Bytes bytes(start.begin(), start.end());
    bytes.resize(128, 0x20);
    bytes.insert(bytes.end(), mp3.begin(), mp3.end());
    WriteBytes(dir.File(name), bytes);
    EXPECT_EQ(FilterUnderstandsFormat(dir.File(name).c_str()), 0u) << name;
    Bytes tagged = MakeId3v2Tag(1000);
    tagged.insert(tagged.end(), bytes.begin(), bytes.end());
    WriteBytes(dir.File(name), tagged);
    EXPECT_EQ(FilterUnderstandsFormat(dir.File(name).c_str()), 0u) << "tagged " << name;
  }
  Bytes text(128, 0x20);
  text.insert(text.end(), mp3.begin(), mp3.end());
  WriteBytes(dir.File("text-then-mp3"), text);
  EXPECT_EQ(FilterUnderstandsFormat(dir.File("text-then-mp3").c_str()), 1u);

  // A WAVE file of MPEG audio is no other format: its stream starts at its data.
  std::string wav = dir.File("s.wav");
  for (const char* codec : {"libmp3lame -b:a 128k", "mp2 -b:a 192k"}) {
    std::string path = dir.File(std::string("mpeg-") + codec[0] + ".wav");
    ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i '" + wav + "' -c:a " + codec + " -f wav '" + path + "'"));
    EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u) << codec;
  }
}

TEST(Probe, ChainsBehindJunkNeedMoreEvidence) {
  // Program code: jump-table entries 64 bytes apart that begin ff ff 25, an MPEG-1
  // Layer I header of 64 kbit/s at 48000 Hz whose frame is exactly 64 bytes long. The
  // decoder takes them for frames; behind junk only Layer III counts.
  TempDir dir;
  std::mt19937 random(19);
  auto randomBytes = [&random](size_t count) {
    Bytes bytes(count);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
  };
  Bytes code = randomBytes(4096);
  for (int entry = 0; entry < 100; ++entry) {
    Bytes header = {0xff, 0xff, 0x25, static_cast<uint8_t>(random())};
    Bytes rest = randomBytes(60);
    code.insert(code.end(), header.begin(), header.end());
    code.insert(code.end(), rest.begin(), rest.end());
  }
  WriteBytes(dir.File("jump-table.bin"), code);
  EXPECT_EQ(FilterUnderstandsFormat(dir.File("jump-table.bin").c_str()), 0u);

  // A table of 384-byte records that begin like a free-format MPEG-2 Layer III header:
  // the decoder takes the record length for the frame length.
  Bytes records = randomBytes(2277);
  Bytes record = randomBytes(384);
  std::memcpy(record.data(), "\xff\xf3\x0b\xbf", 4);
  for (int entry = 0; entry < 30; ++entry) records.insert(records.end(), record.begin(), record.end());
  WriteBytes(dir.File("free-format-records.bin"), records);
  EXPECT_EQ(FilterUnderstandsFormat(dir.File("free-format-records.bin").c_str()), 0u);

  std::string wav = MakeSweepWav(dir.path(), "s", 44100, 2, 1.0);
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i '" + wav + "' -c:a mp2 -b:a 192k '" +
                         dir.File("s.mp2") + "'"));
  Bytes mp2 = ReadFileBytes(dir.File("s.mp2"));
  Bytes mp3 = ReadFileBytes(decode_tests::MakeLameMp3(dir.path(), "s", 44100, 2, 1.0, "-b 128"));
  auto write = [&dir](const std::string& name, Bytes front, const Bytes& stream) {
    front.insert(front.end(), stream.begin(), stream.end());
    WriteBytes(dir.File(name), front);
    return dir.File(name);
  };
  // Layer II behind junk is claimed on the evidence Layer III needs there (eight frames
  // within 4096 bytes), and refused behind more; behind a tag and the zero bytes a tagger
  // left behind it, it is where the audio starts.
  EXPECT_EQ(FilterUnderstandsFormat(write("junk.mp2", randomBytes(700), mp2).c_str()), 1u);
  EXPECT_EQ(FilterUnderstandsFormat(write("far.mp2", randomBytes(6000), mp2).c_str()), 0u);
  Bytes padded = MakeId3v2Tag(2000);
  padded.resize(5000, 0);
  EXPECT_EQ(FilterUnderstandsFormat(write("padded-tag.mp2", padded, mp2).c_str()), 1u);
  // Layer III behind more junk than a damaged file carries.
  EXPECT_EQ(FilterUnderstandsFormat(write("far.mp3", randomBytes(6000), mp3).c_str()), 0u);
  EXPECT_EQ(FilterUnderstandsFormat(write("near.mp3", randomBytes(3000), mp3).c_str()), 1u);
}

// An APEv2 tag (or APEv1: no header, footer version 1000) holding one text item.
Bytes MakeApeTag(uint32_t version, bool withHeader) {
  auto le32 = [](Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
  };
  const std::string key = "Title", value = "A short song";
  Bytes item;
  le32(item, static_cast<uint32_t>(value.size()));
  le32(item, 0);
  item.insert(item.end(), key.begin(), key.end());
  item.push_back(0);
  item.insert(item.end(), value.begin(), value.end());
  auto block = [&](uint32_t flags) {
    Bytes out = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
    le32(out, version);
    le32(out, static_cast<uint32_t>(item.size() + 32));  // items and footer
    le32(out, 1);
    le32(out, flags);
    out.resize(out.size() + 8, 0);
    return out;
  };
  constexpr uint32_t kHasHeader = 1u << 31, kIsHeader = 1u << 29;
  Bytes tag = withHeader ? block(kHasHeader | kIsHeader) : Bytes{};
  tag.insert(tag.end(), item.begin(), item.end());
  Bytes footer = block(withHeader ? kHasHeader : 0);
  tag.insert(tag.end(), footer.begin(), footer.end());
  return tag;
}

TEST(Probe, ShortStreamsEndingInATrailingTagAreClaimed) {
  TempDir dir;
  Bytes frames = ReadFileBytes(decode_tests::MakeLameMp3(dir.path(), "one", 48000, 1, 0.1, "-t -b 64"));
  Bytes id3v1(128, 0);
  std::memcpy(id3v1.data(), "TAG", 3);
  std::string lyrics = "LYRICSBEGININD0000210LYR00005Hello000034LYRICS200";
  Bytes lyrics3(lyrics.begin(), lyrics.end());
  lyrics3.insert(lyrics3.end(), id3v1.begin(), id3v1.end());
  Bytes apeAndId3v1 = MakeApeTag(2000, false);
  apeAndId3v1.insert(apeAndId3v1.end(), id3v1.begin(), id3v1.end());
  Bytes apeLyricsId3v1 = MakeApeTag(2000, true);
  apeLyricsId3v1.insert(apeLyricsId3v1.end(), lyrics3.begin(), lyrics3.end());
  // An appended ID3v2.4 tag, found from the end by its footer: 300 bytes of body.
  Bytes id3v24 = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 2, 44};
  id3v24.resize(310, 0);
  const uint8_t kFooter[] = {'3', 'D', 'I', 4, 0, 0x10, 0, 0, 2, 44};
  id3v24.insert(id3v24.end(), std::begin(kFooter), std::end(kFooter));
  const struct {
    const char* name;
    int frameCount;
    Bytes tail;
  } kCases[] = {
      {"ape2", 1, MakeApeTag(2000, true)},  {"ape2", 2, MakeApeTag(2000, true)},
      {"ape1", 1, MakeApeTag(1000, false)}, {"ape2-id3v1", 2, apeAndId3v1},
      {"lyrics3", 1, lyrics3},              {"id3v2", 2, MakeId3v2Tag(600)},
      {"id3v24", 1, id3v24},                {"ape-lyrics3-id3v1", 1, apeLyricsId3v1},
  };
  constexpr size_t kFrameBytes = 192;  // 144 x 64000 / 48000
  for (const auto& c : kCases) {
    Bytes bytes(frames.begin(), frames.begin() + c.frameCount * kFrameBytes);
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    std::string path = dir.File(c.name + std::to_string(c.frameCount) + ".mp3");
    WriteBytes(path, bytes);
    EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 1u) << path;
  }
  // Behind junk a lone frame is not enough, whatever follows it.
  Bytes junk(500, 0x20);
  junk.insert(junk.end(), frames.begin(), frames.begin() + kFrameBytes);
  Bytes ape = MakeApeTag(2000, true);
  junk.insert(junk.end(), ape.begin(), ape.end());
  WriteBytes(dir.File("junk-one-ape.mp3"), junk);
  EXPECT_EQ(FilterUnderstandsFormat(dir.File("junk-one-ape.mp3").c_str()), 0u);
}

Bytes JoinBytes(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string WriteFile(const TempDir& dir, const std::string& name, const Bytes& bytes) {
  std::string path = dir.File(name);
  WriteBytes(path, bytes);
  return path;
}

// A RIFF WAVE file around an MPEG stream: the format chunk names Layer III (0x55).
Bytes MpegWave(const Bytes& stream) {
  auto le32 = [](uint32_t value) {
    return Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                 static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  };
  Bytes format = {0x55, 0, 2, 0, 0x44, 0xac, 0, 0, 0x00, 0x3e, 0, 0, 1, 0, 0, 0};
  Bytes chunks = JoinBytes({{'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}, le32(16), format,
                       {'d', 'a', 't', 'a'}, le32(static_cast<uint32_t>(stream.size())), stream});
  return JoinBytes({{'R', 'I', 'F', 'F'}, le32(static_cast<uint32_t>(chunks.size())), chunks});
}

TEST(Probe, OtherFormatsGetNoHandleFromTheOpen) {
  // A host hands the open any file named .mp3; decoded, the chance headers in another
  // format's data are loud noise.
  ProfileDir profile;
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "s", 44100, 2, 1.0);
  std::vector<std::string> refused;
  for (const char* codec : {"aac -f adts", "ac3 -f ac3", "flac -f flac", "libvorbis -f ogg", "flac -f ogg"}) {
    std::string path = dir.File(std::string("other") + std::to_string(refused.size()) + ".mp3");
    ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i " + ShellQuote(wav) + " -c:a " + codec + " " + ShellQuote(path)))
        << codec;
    refused.push_back(path);
  }
  // ADTS behind an ID3v2 tag, as podcasts carry it.
  refused.push_back(WriteFile(dir, "tagged-adts.mp3", JoinBytes({MakeId3v2Tag(500), ReadFileBytes(refused[0])})));
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FilterUnderstandsFormat(path.c_str()), 0u);
    int32_t rate = 0, block = 0;
    int16_t bits = 0, channels = 0;
    EXPECT_EQ(OpenFilterInput(path.c_str(), &rate, &bits, &channels, 0, &block), 0u);
    EXPECT_EQ(block, 16384);
  }
  // A WAVE file of MPEG audio opens from its data chunk: the stream's own audio.
  std::string mp3 = MakeLameMp3(dir.path(), "m", 44100, 2, 1.0, "-b 128");
  std::string wave = WriteFile(dir, "mpeg.wav", MpegWave(ReadFileBytes(mp3)));
  EXPECT_EQ(FilterUnderstandsFormat(wave.c_str()), 1u);
  decode_tests::Pass pass = RunPass(wave, 16384);
  ASSERT_TRUE(pass.opened);
  decode_tests::Pass plain = RunPass(mp3, 16384);
  EXPECT_TRUE(pass.pcm == plain.pcm) << pass.pcm.size() << " against " << plain.pcm.size();
  EXPECT_EQ(pass.sizeEstimate, plain.sizeEstimate);
}

}  // namespace
