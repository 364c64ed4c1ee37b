// The genre table against the names the ID3v1 test suite expects, and the lookup of a
// genre number from the host's text.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_data.h"
#include "tags/genre_table.h"

namespace {

using tags::GenreTable;
using tags::LookupGenre;

std::vector<std::string> Columns(const std::string& line) {
  std::vector<std::string> columns;
  std::stringstream in(line);
  for (std::string column; std::getline(in, column, '\t');) columns.push_back(column);
  return columns;
}

// The suite's genre files carry the genre's name as their title.
TEST(GenreTable, NamesMatchTheTestSuite) {
  VRL_REQUIRE_TESTDATA(suiteDir, "id3v1");
  std::ifstream expected(suiteDir + "expected.tsv");
  ASSERT_TRUE(expected) << "the suite's expected.tsv";
  int checked = 0;
  for (std::string line; std::getline(expected, line);) {
    std::vector<std::string> c = Columns(line);
    if (c.size() < 9 || c[0].find("_genre") == std::string::npos) continue;
    int number = std::stoi(c[8]);
    if (number >= static_cast<int>(tags::kUnknownGenre)) continue;  // beyond our list
    EXPECT_STREQ(GenreTable[number], c[2].c_str()) << number;
    ++checked;
  }
  EXPECT_EQ(checked, 126);
}

TEST(GenreTable, SlotsAndSpellings) {
  static_assert(sizeof(GenreTable) == 127 * 32, "127 slots of 32 bytes");
  size_t longest = 0;
  for (uint32_t i = 0; i < tags::kGenreCount; ++i) {
    size_t length = strnlen(GenreTable[i], tags::kGenreSlotBytes);
    ASSERT_GT(length, 0u) << i;
    ASSERT_LT(length, tags::kGenreSlotBytes) << i;
    for (size_t k = length; k < tags::kGenreSlotBytes; ++k) ASSERT_EQ(GenreTable[i][k], 0) << i;
    longest = std::max(longest, length);
  }
  EXPECT_EQ(longest, 17u);
  const std::pair<int, const char*> spellings[] = {
      {12, "Other"}, {67, "Psychadelic"}, {85, "Bebob"}, {90, "Avantgarde"},
      {123, "A capella"}, {125, "Dance Hall"}, {126, "Unknown"}};
  for (const auto& [number, name] : spellings) EXPECT_STREQ(GenreTable[number], name);
}

TEST(LookupGenre, ExactThenInsideTextThenContainingText) {
  struct Case {
    const char* text;
    uint32_t genre;
  } const cases[] = {
      {"Rock", 17},
      {"rock", 17},
      {"HARD rock", 79},               // the exact match beats the earlier "Rock" inside it
      {"Progressive Rock Live", 17},   // "Rock" is the first entry inside the text
      {"Swing Jazz", 8},               // "Jazz" comes before "Swing"
      {"Pop Rock", 13},                // "Pop" comes before "Rock"
      {"Chamber", 104},                // inside "Chamber Music"
      {"Electro", 52},                 // inside "Electronic"
      {"Unknown", 12},                 // entry 126 never matches
      {"xyz", 12},
      {"", 0},                         // every entry contains the empty text
      {"a capella", 123},
      {"chamber", 12},                 // the substring steps are case-sensitive
  };
  for (const Case& c : cases) EXPECT_EQ(LookupGenre(c.text), c.genre) << '"' << c.text << '"';
  EXPECT_EQ(LookupGenre(nullptr), 12u);
}

}  // namespace
