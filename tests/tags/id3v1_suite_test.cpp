// The published ID3v1/ID3v1.1 test suite read through the plug-in's entry points: every
// file is opened as a host would open it and its tag delivered as special-data items.
// The plug-in reads a tag the way the suite's valid cases expect; where the suite marks
// a file as one a reader should reject (a bad year, a genre past the list), the plug-in
// still delivers what the tag holds, and the test says so.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame/exports.h"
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
