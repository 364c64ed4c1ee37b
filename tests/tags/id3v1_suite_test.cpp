// ID3v1 tags read through the plug-in's entry points: the suite's kinds of tag as a table
// of tag bytes written behind real frames, and, where the outside corpus is present, the
// published ID3v1/ID3v1.1 test suite, every file opened as a host would open it and its
// tag delivered as special-data items.
// The plug-in reads a tag the way the suite's valid cases expect; where the suite marks
// a file as one a reader should reject (a bad year, a genre past the list), the plug-in
// still delivers what the tag holds, and the test says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame/exports.h"
#include "support/decode_fixtures.h"
#include "support/mp3_frames.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/test_data.h"
#include "tags/genre_table.h"

namespace {

struct Expected {
  std::string file;
  bool valid;
  std::string title, artist, album, year, comment, track;
  int genre;
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.push_back("");
  return fields;
}

std::vector<Expected> LoadExpected(const std::string& suiteDir) {
  std::vector<Expected> cases;
  std::ifstream in(suiteDir + "expected.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> f = SplitTabs(line);
    if (f.size() != 9) continue;
    cases.push_back({f[0], f[1] == "1", f[2], f[3], f[4], f[5], f[6], f[7], std::stoi(f[8])});
  }
  return cases;
}

// The suite's expected texts are UTF-8; the tag holds bytes. A byte string that is not
// valid UTF-8 is taken as ISO-8859-1, the ID3v1 character set.
std::string AsUtf8(const std::string& bytes) {
  bool ascii = true, validUtf8 = true;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = bytes[i];
    if (c < 0x80) continue;
    ascii = false;
    int follow = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (follow < 0 || i + follow >= bytes.size()) {
      validUtf8 = false;
      break;
    }
    for (int k = 1; k <= follow; ++k) validUtf8 = validUtf8 && (bytes[i + k] & 0xC0) == 0x80;
    if (!validUtf8) break;
    i += follow;
  }
  if (ascii || validUtf8) return bytes;
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::map<std::string, std::string> Deliver(const std::string& path, bool* opened) {
  std::map<std::string, std::string> items;
  int32_t rate = 0, block = 0;
  int16_t bits = 0, channels = 0;
  uint32_t handle = OpenFilterInput(path.c_str(), &rate, &bits, &channels, 0, &block);
  *opened = handle != 0;
  if (handle == 0) return items;
  char buffer[64];
  SpecialData item{};
  item.dataBuffer = buffer;
  for (uint32_t more = FilterGetFirstSpecialData(handle, &item); more;
       more = FilterGetNextSpecialData(handle, &item)) {
    std::string key = std::string(item.listType) + "/" + item.chunkId;
    size_t skip = key == "WAVE/DISP" ? 4 : 0;
    EXPECT_LE(item.dataLength, 35u);
    EXPECT_EQ(buffer[item.dataLength - 1], '\0') << key;
    items[key] = std::string(buffer + skip, item.dataLength - skip - 1);
  }
  CloseFilterInput(handle);
  return items;
}

// One ID3v1 tag: fields as they stand in the 128 bytes (shorter texts NUL-padded).
struct TagBytes {
  const char* name;  // the kind of tag the case stands for
  const char* magic;
  std::string title, artist, album, year, comment;
  int trackByte;  // -1: no ID3v1.1 track (the comment may use all 30 bytes)
  int genreByte;
  std::map<std::string, std::string> expected;
};

std::string Filled(char first) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += static_cast<char>(first + i % 26);
  return text;
}

testing_support::Bytes Id3v1Bytes(const TagBytes& tag) {
  testing_support::Bytes raw(128, 0);
  auto put = [&](size_t at, const std::string& text, size_t width) {
    std::copy(text.begin(), text.begin() + static_cast<long>(std::min(text.size(), width)), raw.begin() + at);
  };
  put(0, tag.magic, 3);
  put(3, tag.title, 30);
  put(33, tag.artist, 30);
  put(63, tag.album, 30);
  put(93, tag.year, 4);
  put(97, tag.comment, tag.trackByte < 0 ? 30 : 28);
  if (tag.trackByte >= 0) {
    raw[125] = 0;
    raw[126] = static_cast<uint8_t>(tag.trackByte);
  }
  raw[127] = static_cast<uint8_t>(tag.genreByte);
  return raw;
}

// The suite's kinds of tag, from the repository alone: valid tags, years and genres a
// reader might reject, the comment with and without the track byte, fields filled to
// their width, and a lower-case "tag", which is no tag.
TEST(Id3v1Tags, EachKindOfTagBehindRealFramesDeliversWhatItHolds) {
  testing_support::ProfileDir profile;
  const std::string dir = profile.dir().path();
  const std::string wav = testing_support::MakeSweepWav(dir, "tone", 44100, 2, 0.3);
  const std::string plain = dir + "/plain.mp3";
  ASSERT_TRUE(testing_support::RunQuietly("lame --quiet -t -b 128 '" + wav + "' '" + plain + "'"));
  const testing_support::Bytes frames = testing_support::ReadFileBytes(plain);
  ASSERT_FALSE(frames.empty());

  const std::string full = Filled('A'), fullLower = Filled('a');
  const TagBytes cases[] = {
      {"ID3v1.1 with every field", "TAG", "Title", "Artist", "Album", "2003", "Comment", 12, 17,
       {{"WAVE/DISP", "Title"}, {"INFO/IART", "Artist"}, {"INFO/INAM", "Album"},
        {"INFO/ICMT", "Comment"}, {"INFO/ICRD", "2003"}, {"INFO/ISBJ", "12"}, {"INFO/IGNR", "Rock"}}},
      {"ID3v1.0: the comment runs to 30 bytes, no track", "TAG", "T", "", "", "", full, -1, 8,
       {{"WAVE/DISP", "T"}, {"INFO/ICMT", full}, {"INFO/IGNR", "Jazz"}}},
      {"fields filled to 30 bytes", "TAG", full, fullLower, full, "1999", full.substr(0, 28), 255, 1,
       {{"WAVE/DISP", full}, {"INFO/IART", fullLower}, {"INFO/INAM", full},
        {"INFO/ICMT", full.substr(0, 28)}, {"INFO/ICRD", "1999"}, {"INFO/ISBJ", "255"},
        {"INFO/IGNR", "Classic Rock"}}},
      {"year of blanks and a digit", "TAG", "Y", "", "", "   3", "", 0, 0,
       {{"WAVE/DISP", "Y"}, {"INFO/ICRD", "   3"}}},
      {"three-digit year", "TAG", "Y", "", "", "112", "", 0, 0, {{"WAVE/DISP", "Y"}, {"INFO/ICRD", "112"}}},
      {"empty year, track 0", "TAG", "Y", "", "", "", "", 0, 0, {{"WAVE/DISP", "Y"}}},
      // A zero genre byte reads as no genre; bytes past the list show as "Unknown".
      {"genre 0", "TAG", "G", "", "", "", "", -1, 0, {{"WAVE/DISP", "G"}}},
      {"genre 148", "TAG", "G", "", "", "", "", -1, 148, {{"WAVE/DISP", "G"}, {"INFO/IGNR", "Unknown"}}},
      {"genre 255", "TAG", "G", "", "", "", "", -1, 255, {{"WAVE/DISP", "G"}, {"INFO/IGNR", "Unknown"}}},
      {"lower-case tag", "tag", "Title", "Artist", "Album", "2003", "Comment", 1, 17, {}},
  };
  for (const TagBytes& tag : cases) {
    SCOPED_TRACE(tag.name);
    testing_support::Bytes file = frames;
    const testing_support::Bytes raw = Id3v1Bytes(tag);
    file.insert(file.end(), raw.begin(), raw.end());
    const std::string path = dir + "/tagged.mp3";
    testing_support::WriteBytes(path, file);
    bool opened = false;
    std::map<std::string, std::string> items = Deliver(path, &opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(items, tag.expected);
  }
}

TEST(Id3v1Suite, EveryFileDeliversTheFieldsItsTagHolds) {
  VRL_REQUIRE_TESTDATA(kSuiteDir, "id3v1");
  testing_support::ProfileDir profile;
  std::vector<Expected> cases = LoadExpected(kSuiteDir);
  ASSERT_EQ(cases.size(), 274u);
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.file);
    bool opened = false;
    std::map<std::string, std::string> items = Deliver(kSuiteDir + c.file, &opened);
    ASSERT_TRUE(opened) << "two frames of audio and a tag open";

    if (c.file == "id3v1_003_basic_F.mp3") {
      // "tag" in lower case is no tag at all: nothing is delivered.
      EXPECT_TRUE(items.empty());
      continue;
    }
    std::map<std::string, std::string> expected;
    auto text = [&](const char* key, const std::string& value) {
      if (!value.empty()) expected[key] = value;
    };
    text("WAVE/DISP", c.title);
    text("INFO/IART", c.artist);
    text("INFO/INAM", c.album);
    text("INFO/ICMT", c.comment);
    // A year the suite calls malformed ("   3", "112", empty) is still delivered as the
    // tag stores it: the host shows the song information it is given.
    text("INFO/ICRD", c.year);
    text("INFO/ISBJ", c.track);
    // Genre 0 ("Blues") is not delivered: a zero genre byte reads as no genre. A genre
    // byte past the list, which the suite calls invalid, is delivered as "Unknown".
    if (c.genre != 0) expected["INFO/IGNR"] = tags::GenreTable[c.genre > 126 ? 126 : c.genre];

    std::map<std::string, std::string> delivered;
    for (const auto& [key, value] : items) delivered[key] = AsUtf8(value);
    EXPECT_EQ(delivered, expected);
  }
}

// A tag written by an outside tagger is delivered field by field.
TEST(Id3v1Suite, TagWrittenByTheId3v2ProgramIsDelivered) {
  testing_support::ProfileDir profile;
  const std::string wav = profile.dir().File("tone.wav"), mp3 = profile.dir().File("tone.mp3");
  using testing_support::RunProgram;
  ASSERT_EQ(RunProgram({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1",
                        "sine", "440"}).exitStatus, 0);
  ASSERT_EQ(RunProgram({"lame", "--silent", "-b", "128", wav, mp3}).exitStatus, 0);
  ASSERT_EQ(RunProgram({"id3v2", "--id3v1-only", "-t", "Outside Title", "-a", "Outside Artist",
                        "-A", "Outside Album", "-y", "1999", "-c", "Outside comment", "-T", "5",
                        "-g", "8", mp3}).exitStatus, 0);
  bool opened = false;
  std::map<std::string, std::string> items = Deliver(mp3, &opened);
  ASSERT_TRUE(opened);
  std::map<std::string, std::string> expected{
      {"WAVE/DISP", "Outside Title"}, {"INFO/IART", "Outside Artist"},
      {"INFO/INAM", "Outside Album"}, {"INFO/ICMT", "Outside comment"},
      {"INFO/ICRD", "1999"},          {"INFO/ISBJ", "5"},
      {"INFO/IGNR", "Jazz"}};
  EXPECT_EQ(items, expected);
}

}  // namespace
