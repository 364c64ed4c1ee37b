// The song information an open delivers to the host: ID3v2.3 and 2.4 text in the host's
// code page (ID3v1 preferred where both are present), 2.2 frame names padded into a 2.3
// tag, the ID3v1 tag read at open with and without a track number, and the title kept
// when an opened file is saved again. Judges: ffprobe, mutagen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "decode/file_tags.h"
#include "decode/input_context.h"
#include "frame/exports.h"
#include "open_pass.h"
#include "platform/files.h"
#include "support/outside_programs.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using decode_tests::Join;
using decode_tests::Write;

using namespace testing_support;
using decode_tests::DeliveredItems;
using decode_tests::Item;
using decode_tests::MakeLameMp3;
using decode_tests::Open;
using decode_tests::Opened;

// One value that ffprobe prints for the file (format or stream entry).
std::string Ffprobe(const std::string& path, const std::string& entry) {
  // The writer options drop section wrappers and key names, so ffprobe prints the bare value and a
  // line end, which the loop strips so that callers can compare with plain equality. The entry
  // goes into the shell command unquoted and must hold no shell characters; the path is quoted.
  std::string out = ShellOutput("ffprobe -v error -show_entries " + entry +
                                " -of default=nw=1:nk=1 " + ShellQuote(path));
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// ---- ID3v2 ------------------------------------------------------------------------------

// text in Windows-1252, '?' for what it lacks, cut to width bytes.
std::string Cp1252(const std::string& utf8, size_t width) {
  // printf '%s' passes percent signs and backslashes through unchanged and adds no line end that
  // would count towards the width.
  std::string out = ShellOutput("printf '%s' " + ShellQuote(utf8) +
                                " | /usr/bin/python3 -c \"import sys; sys.stdout.buffer.write("
                                "sys.stdin.buffer.read().decode('utf-8').encode('cp1252', 'replace'))\"");
  // Windows-1252 takes one byte per character, so cutting after the conversion counts characters;
  // cutting the UTF-8 input could split one.
  return out.substr(0, width);
}

TEST(SongInformation, Id3v2SongInformationInTheHostsCodePage) {
  ProfileDir profile;
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "s", 44100, 2, 1.0);
  // The literals are split where a hex digit follows an escape: \xaf with a c behind it would be
  // read as one longer escape. The title has 36 characters, so the cut to 30 ends behind "than"
  // and its blank. Windows-1252 has no Omega, so the artist is expected to start with "?mega".
  const std::string title = "\xc3\x9cn\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9 \xe2\x80\x94 a title longer than thirty";
  const std::string artist = "\xce\xa9mega \xc3\x84rtist";
  // ffmpeg: ID3v2.4 in UTF-8.
  std::string v24 = dir.File("v24.mp3");
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i " + ShellQuote(wav) + " -c:a libmp3lame -b:a 128k -id3v2_version 4" +
                         " -metadata title=" + ShellQuote(title) + " -metadata artist=" + ShellQuote(artist) +
                         " -metadata album=Albüm -metadata date=2019-03-04 -metadata track=5/12" +
                         " -metadata genre='Hard Rock' -metadata comment=Çomment " + ShellQuote(v24)));
  ASSERT_EQ(Ffprobe(v24, "format_tags=title"), title);  // the fixture holds what it should
  // The order matters, as the items are compared by position. INAM carries the album, while the
  // title goes out as DISP. The date 2019-03-04 is expected as its year and the track 5/12 as 5.
  const std::vector<Item> expected24 = {
      {"DISP", Cp1252(title, 30)}, {"IART", Cp1252(artist, 30)}, {"INAM", Cp1252("Albüm", 30)},
      {"ICMT", Cp1252("Çomment", 30)}, {"ICRD", "2019"}, {"ISBJ", "5"}, {"IGNR", "Hard Rock"}};
  // mutagen: ID3v2.3 in UTF-16, with a comment that has a description first.
  std::string v23 = dir.File("v23.mp3");
  // lame gets no title or other song options here, so the ID3v2 tag that mutagen adds next is the
  // one source of the delivered text.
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
  // Byte 3 of an ID3v2 header is the major version, so this confirms a 2.3 tag before anything is
  // concluded from the file.
  ASSERT_EQ(ReadFileBytes(v23)[3], 3);
  const std::vector<Item> expected23 = {
      {"DISP", "Fa\xe7" "ade \xdc" "berstra\xdf" "e"}, {"IART", "Bj\xf6rk & ?ukasz"}, {"INAM", "Caf\xe9"},
      {"ICMT", "Ni\xf1o"}, {"ICRD", "1987"}, {"ISBJ", "9"}, {"IGNR", "Pop"}};
  for (const auto& [path, expected] : {std::pair{v24, expected24}, std::pair{v23, expected23}}) {
    SCOPED_TRACE(path);
    std::vector<Item> items = DeliveredItems(path);
    // A fatal check, because the loop below indexes expected with the positions of items.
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
  // The ID3v1 tag is the last 128 bytes and its title starts at offset 3, hence size - 125. lame
  // wrote "One" into both tags; without a different title here the check could not tell which tag
  // was delivered.
  std::memcpy(&bothBytes[bothBytes.size() - 125], "V1 title", 8);
  WriteBytes(both, bothBytes);
  std::vector<Item> items = DeliveredItems(both);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].data, "V1 title");
}

TEST(SongInformation, SavingAnOpenedFileKeepsItsId3v2SongInformation) {
  ProfileDir profile;
  TempDir dir;
  std::string wav = MakeSweepWav(dir.path(), "s", 44100, 2, 1.0);
  std::string mp3 = dir.File("in.mp3");
  ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i " + ShellQuote(wav) +
                         " -c:a libmp3lame -b:a 128k -metadata title=Résumé -metadata artist=Artist" +
                         " -metadata track=3/10 " + ShellQuote(mp3)));
  std::string decoded = dir.File("decoded.wav");
  std::string saved = dir.File("saved.mp3");
  // Decoding and encoding run as two separate processes that share this profile directory and the
  // decoded WAV, so the song information has to outlive the process that read it from the MP3.
  std::vector<std::pair<std::string, std::string>> env = {{"VRLMPEG_PROFILE_DIR", profile.dir().path()}};
  ProgramResult decode = RunProgram({VRL_HOST_PATH, "decode", mp3, decoded}, env);
  ASSERT_EQ(decode.exitStatus, 0) << decode.err;
  ProgramResult encode = RunProgram({VRL_HOST_PATH, "encode", decoded, saved}, env);
  ASSERT_EQ(encode.exitStatus, 0) << encode.err;
  Bytes out = ReadFileBytes(saved);
  ASSERT_GT(out.size(), 128u);
  // The saved file carries its song information as an ID3v1 tag, the last 128 bytes: title at 3,
  // artist at 33, track number at 126.
  const uint8_t* tag = &out[out.size() - 128];
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(tag), 3), "TAG");
  // The string is limited to the 30-byte field, and c_str() then ends the comparison at the first
  // zero of the padding. The two UTF-8 bytes of each é have become the single byte 0xe9.
  EXPECT_STREQ(std::string(reinterpret_cast<const char*>(tag + 3), 30).c_str(), "R\xe9sum\xe9");
  EXPECT_STREQ(std::string(reinterpret_cast<const char*>(tag + 33), 30).c_str(), "Artist");
  EXPECT_EQ(tag[126], 3);
}

TEST(SongInformation, ZeroPaddedTwoPointTwoNamesGiveTheirText) {
  // A 2.3 tag as a player's encoder writes it: 2.2 frame names padded with a zero byte.
  ProfileDir profile;
  TempDir dir;
  // Builds one frame with the 10-byte header of a 2.3 tag: four name bytes, the content size as a
  // plain big-endian number, two zero flag bytes. The title's content is 13 bytes, so its frame
  // takes 23. A name must come with its zero byte, or the header would be one byte short.
  auto frame = [](const std::string& name, const std::string& content) {
    uint32_t size = static_cast<uint32_t>(content.size());
    Bytes header(name.begin(), name.end());
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(size >> shift));
    header.insert(header.end(), {0, 0});
    header.insert(header.end(), content.begin(), content.end());
    return header;
  };
  using std::string_literals::operator""s;
  // The s suffix keeps the embedded zeros, at which a plain literal would end. Each content starts
  // with encoding byte 0 for Latin-1; the comment adds the language and an empty description
  // closed by a zero. The 64 zero bytes are the tag's padding.
  Bytes body = Join({frame("TT2\0"s, "\0Padded title"s), frame("TP1\0"s, "\0Padded artist"s),
                     frame("TAL\0"s, "\0Padded album"s), frame("COM\0"s, "\0eng\0Padded comment"s),
                     Bytes(64, 0)});
  // The argument is the length of the whole tag, so the 10 header bytes are added, and the frames
  // are copied in behind that header.
  Bytes tag = MakeId3v2Tag(static_cast<uint32_t>(10 + body.size()));
  std::copy(body.begin(), body.end(), tag.begin() + 10);
  std::string audio = MakeLameMp3(dir.path(), "s", 44100, 2, 0.5, "-b 128");
  std::string path = Write(dir, "padded.mp3", Join({tag, ReadFileBytes(audio)}));

  // mutagen reads the same file first, so a mistake in the handmade tag shows up here and not as a
  // failure of the filter. Its output is then the reference for the delivered text, joined in the
  // same order.
  std::string mutagen = ShellOutput(
      "/usr/bin/python3 -c \"import sys\nfrom mutagen.id3 import ID3\nt = ID3(sys.argv[1])\n"
      "print('|'.join(str(t.getall(k)[0].text[0]) for k in ('TIT2', 'TPE1', 'TALB', 'COMM')))\" " +
      ShellQuote(path));
  EXPECT_EQ(mutagen, "Padded title|Padded artist|Padded album|Padded comment\n");

  int32_t rate = 0, block = 0;
  int16_t bits = 0, channels = 0;
  uint32_t handle = OpenFilterInput(path.c_str(), &rate, &bits, &channels, 0, &block);
  ASSERT_NE(handle, 0u);
  std::string delivered;
  SpecialData item{};
  char buffer[64];
  item.dataBuffer = buffer;
  for (uint32_t more = FilterGetFirstSpecialData(handle, &item); more != 0;
       more = FilterGetNextSpecialData(handle, &item)) {
    bool disp = std::string(item.chunkId) == "DISP";
    // A DISP item starts with a 4-byte format value, so its text begins at offset 4. The text is
    // copied out at once because the next call reuses the same buffer.
    delivered += (delivered.empty() ? "" : "|") + std::string(buffer + (disp ? 4 : 0));
  }
  CloseFilterInput(handle);
  EXPECT_EQ(delivered + "\n", mutagen);
}

// ---- ID3v1 ------------------------------------------------------------------------------

Bytes Id3v1Tag(bool withTrack) {
  Bytes tag(128, 0);
  std::memcpy(tag.data(), "TAG", 3);
  std::memcpy(&tag[3], "A title that fills all thirty", 30);  // exactly 30 bytes
  std::memcpy(&tag[33], "Artist  ", 8);                       // trailing blanks stay
  std::memcpy(&tag[63], "Album", 5);
  std::memcpy(&tag[93], "1999", 4);
  std::memcpy(&tag[97], "Comment of twenty-eight char", 28);
  // Bytes 125 and 126 decide how the end of the comment is read. A zero at 125 with a nonzero 126
  // is an ID3v1.1 track number, here 7; otherwise both bytes belong to the comment, which then
  // fills all 30 bytes.
  if (withTrack) {
    tag[126] = 7;
  } else {
    tag[125] = 'X';
    tag[126] = 'Y';
  }
  tag[127] = 17;
  return tag;
}

TEST(SongInformation, TagWithAndWithoutTrack) {
  ProfileDir profile;
  TempDir dir;
  // No Info header (-t): the estimate comes from the first frames' bitrate.
  Bytes audio = ReadFileBytes(MakeLameMp3(dir.path(), "s", 44100, 2, 0.5, "-t -b 128"));
  for (bool withTrack : {true, false}) {
    SCOPED_TRACE(withTrack);
    Bytes file = audio;
    Bytes tag = Id3v1Tag(withTrack);
    file.insert(file.end(), tag.begin(), tag.end());
    WriteBytes(dir.File("tagged.mp3"), file);
    Opened opened = Open(dir.File("tagged.mp3"));
    ASSERT_NE(opened.handle, 0u);
    decode::InputContext* context = decode::LockInputContext(opened.handle);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->tag.hasTag, 1u);
    EXPECT_STREQ(context->tag.title, "A title that fills all thirty");
    EXPECT_STREQ(context->tag.artist, "Artist  ");
    EXPECT_STREQ(context->tag.album, "Album");
    EXPECT_STREQ(context->tag.year, "1999");
    // With X and Y the comment has no zero inside the tag's field, so the context must hold 30
    // characters and add the terminator itself.
    EXPECT_STREQ(context->tag.comment, withTrack ? "Comment of twenty-eight char"
                                                 : "Comment of twenty-eight charXY");
    EXPECT_EQ(context->tag.track, withTrack ? 7u : 0u);
    EXPECT_EQ(context->tag.genre, 17u);
    // The estimate counts the audio bytes only.
    double bytesPerSecond = context->bitrate / 8;
    // The quotient is rounded to the nearest sample frame, and a frame is 4 bytes of 16-bit
    // stereo. At 128 kbit/s, 8000 audio bytes would give 22050 frames or 88200 bytes. Counting the
    // 128 tag bytes as audio would add about 353 frames, so the exact comparison notices it.
    double samples = std::floor(static_cast<double>(audio.size()) / bytesPerSecond * 44100 + 0.5);
    EXPECT_EQ(context->head.dataSize, static_cast<int32_t>(samples) * 4);
    // Pairs with LockInputContext above and comes before the close; context must not be used after
    // this.
    platform::MemUnlock(opened.handle);
    CloseFilterInput(opened.handle);
  }
}

TEST(SongInformation, FileOf128BytesOrLessIsNeverSearchedForATag) {
  TempDir dir;
  Bytes tag = Id3v1Tag(true);
  Bytes longer = tag;
  // One byte in front makes the file 129 bytes long, the shortest in which the tag is looked for.
  // The bare tag of 128 bytes is the other side of that limit and must leave the fields zero.
  longer.insert(longer.begin(), 0);
  for (const auto& [bytes, found] : {std::pair{tag, false}, std::pair{longer, true}}) {
    platform::MemoryByteSource file(bytes.data(), bytes.size());
    TagFields fields{};
    EXPECT_EQ(decode::ReadId3v1(file, fields), found);
    EXPECT_EQ(fields.hasTag, found ? 1u : 0u);
  }
}

}  // namespace
