// The format catalogue: rows, their order and item data, the suggestion and the selected
// row, against tables worked out by hand and against the catalogue's rules over a sweep
// of sources, qualities, check boxes and targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

#include "catalogue_harness.h"
#include "codec/apply_options.h"
#include "codec/encoder.h"
#include "dialog/format_catalogue.h"

namespace dialog_tests {
namespace {

using options::OptionsWord;
constexpr OptionsWord kDefault = options::DefaultOptionsWord;

// The size assertion leaves this helper before the loop could index past the shorter list. It
// returns from the helper alone, so the calling test still goes on to its later checks.
void ExpectRows(const CatalogueView& view, const std::vector<CatalogueRow>& expected) {
  ASSERT_EQ(view.rows.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(view.rows[i].text, expected[i].text) << "row " << i;
    EXPECT_EQ(view.rows[i].data, expected[i].data) << "row " << i << " " << expected[i].text;
  }
}

// Two channels, 16 bits, 44100 Hz, the default word (quality 3, no intensity stereo,
// keep two channels, preferred formats only, target 128 Kbps), worked out by hand from the
// format rules: 32 Kbps (11025 Hz) and 96 Kbps (44100 Hz) are not preferred and hidden;
// 256 Kbps brings 320 and 224; the ratio is 1411200 bit/s over the bitrate.
const std::vector<CatalogueRow> kStereo44100Rows = {
    {" 20 Kbps\t11025 Hz\tMS Stereo\tYes\t70.6 : 1\t*", 0x0a87d103},
    {" 24 Kbps\t11025 Hz\tMS Stereo\tYes\t58.8 : 1\t*", 0x0c87d103},
    {" 40 Kbps\t22050 Hz\tMS Stereo\tYes\t35.3 : 1\t*", 0x1497d103},
    {" 48 Kbps\t22050 Hz\tMS Stereo\tYes\t29.4 : 1\t*", 0x1897d103},
    {" 56 Kbps\t22050 Hz\tMS Stereo\tYes\t25.2 : 1\t*", 0x1c97d103},
    {" 64 Kbps\t22050 Hz\tMS Stereo\tYes\t22.1 : 1\t*", 0x2097d103},
    {" 80 Kbps\t22050 Hz\tMS Stereo\tNo\t17.6 : 1\t*", 0x2896d103},
    {"112 Kbps\t44100 Hz\tMS Stereo\tNo\t12.6 : 1\t*", 0x38a6d103},
    {"128 Kbps\t44100 Hz\tMS Stereo\tNo\t11.0 : 1\t*", 0x40a6d103},
    {"160 Kbps\t44100 Hz\tStereo\tNo\t8.8 : 1\t*", 0x50a6c103},
    {"192 Kbps\t44100 Hz\tStereo\tNo\t7.4 : 1\t*", 0x60a6c103},
    {"224 Kbps\t44100 Hz\tStereo\tNo\t6.3 : 1\t*", 0x70a6c103},
    {"256 Kbps\t44100 Hz\tStereo\tNo\t5.5 : 1\t*", 0x80a6c103},
    {"320 Kbps\t44100 Hz\tStereo\tNo\t4.4 : 1\t*", 0xa0a6c103},
};

// Index 8 is the 128 Kbps row, counting from zero in the hand table. The second call asks for
// 48000 Hz, which no row at that bitrate has, and must land on the same row.
TEST(FormatCatalogue, StereoSourceAtTheDefaultWordMatchesTheHandTable) {
  CatalogueView view = RefreshInDialog(kDefault, 44100, 2, 16, 44100);
  ExpectRows(view, kStereo44100Rows);
  EXPECT_EQ(view.suggestion, "Suggest: 128 Kbps, 44100 Hz, MS Stereo");
  EXPECT_EQ(view.selected, 8);

  // A preferred rate that no 128 Kbps row has falls back to the rate from the check.
  EXPECT_EQ(RefreshInDialog(kDefault, 44100, 2, 16, 48000).selected, 8);
}

TEST(FormatCatalogue, HiddenRowsStillCountForTheSuggestion) {
  // Target 100: 96 Kbps is the nearest below, hidden as not preferred; the line shows it
  // and no row is selected.
  CatalogueView view = RefreshInDialog(options::SetBitrateKbps(kDefault, 100), 44100, 2, 16, 0);
  // The same table holds although the target changed: the top byte of a row's data carries that
  // row's own bitrate, not the target. It stores half the Kbps, so 20 gives 0x0a and 128 gives
  // 0x40.
  ExpectRows(view, kStereo44100Rows);
  EXPECT_EQ(view.suggestion, "Suggest: 96 Kbps, 44100 Hz, MS Stereo");
  EXPECT_EQ(view.selected, -1);
}

TEST(FormatCatalogue, ConvertToMonoListsOneChannelRowsOfTheStereoSource) {
  // Clearing this field takes away bit 0x8000, which is why the third hex digit from the left of
  // the low half reads 4 in the rows below where the stereo table has c or d.
  OptionsWord word = options::Set(kDefault, options::NoDownmixQ, 0);  // 0x40a65103
  CatalogueView view = RefreshInDialog(word, 44100, 2, 16, 44100);
  // Mono rows at quality 3 that divide 44100 and are preferred; 128 brings 160. The ratio
  // still counts both source channels.
  ExpectRows(view, {
      {" 32 Kbps\t22050 Hz\tMono\tYes\t44.1 : 1\t*", 0x10954103},
      {" 40 Kbps\t22050 Hz\tMono\tYes\t35.3 : 1\t*", 0x14954103},
      {" 64 Kbps\t44100 Hz\tMono\tNo\t22.1 : 1\t*", 0x20a44103},
      {" 80 Kbps\t44100 Hz\tMono\tNo\t17.6 : 1\t*", 0x28a44103},
      {" 96 Kbps\t44100 Hz\tMono\tNo\t14.7 : 1\t*", 0x30a44103},
      {"112 Kbps\t44100 Hz\tMono\tNo\t12.6 : 1\t*", 0x38a44103},
      {"128 Kbps\t44100 Hz\tMono\tNo\t11.0 : 1\t*", 0x40a44103},
      {"160 Kbps\t44100 Hz\tMono\tNo\t8.8 : 1\t*", 0x50a44103},
  });
  EXPECT_EQ(view.suggestion, "Suggest: 128 Kbps, 44100 Hz, Mono");
  EXPECT_EQ(view.selected, 6);
}

TEST(FormatCatalogue, SuggestionsThatTheCheckRefuses) {
  // A stereo source at 8000 Hz has no stereo rows; the target itself is checked.
  CatalogueView low = RefreshInDialog(options::SetBitrateKbps(kDefault, 16), 8000, 2, 16, 0);
  EXPECT_TRUE(low.rows.empty());
  EXPECT_EQ(low.suggestion, "No Suggestions") << "no stereo format below 20 Kbps";
  EXPECT_EQ(low.selected, -1);
  CatalogueView high = RefreshInDialog(options::SetBitrateKbps(kDefault, 400), 8000, 2, 16, 0);
  EXPECT_EQ(high.suggestion, "No Suggestions") << "above 320 Kbps";
  // The suggestion does not depend on the list having rows: 128 Kbps passes the check and is
  // named, while the selection stays at -1 because there is nothing to select.
  CatalogueView plain = RefreshInDialog(kDefault, 8000, 2, 16, 0);
  EXPECT_EQ(plain.suggestion, "Suggest: 128 Kbps, 44100 Hz, MS Stereo");
  EXPECT_EQ(plain.selected, -1);
}

// Results are whole tenths, so 110 means 11.0. The first case is 16 * 2 * 44100 / 128000 = 11.025,
// or 110.25 tenths, which rounds down to 110; 10.96 is 109.6 tenths and rounds up to the same
// value.
TEST(FormatCatalogue, RatioRoundsHalfUpToTenthsWithWholeByteSamples) {
  struct Case { int bits, channels, rateHz, bitrateBps, tenths; };
  const Case cases[] = {
      {16, 2, 44100, 128000, 110},  // 11.025
      {16, 2, 44100, 320000, 44},   // 4.41
      {16, 2, 44100, 128760, 110},  // 10.96 carries into 11.0
      {24, 1, 48000, 64000, 180},   // three bytes a sample
      {20, 1, 48000, 64000, 120},   // 20 bits count as two whole bytes
      {16, 1, 8000, 8000, 160},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dialog::CompressionRatioTenths(c.bits, c.channels, c.rateHz, c.bitrateBps), c.tenths)
        << c.bits << " " << c.rateHz << " " << c.bitrateBps;
  }
}

// --- The rules over a sweep of sources ----------------------------------------------

struct ParsedRow {
  // The zeros and empty strings are what Parse hands back for a malformed row, so such a row fails
  // the later comparison with the bitrate in its item data.
  int kbps = 0, rateHz = 0;
  std::string coding, hq, ratio, mark;
};

// Splits a row at its tabs into six columns: bitrate, rate, coding, the Yes or No column, ratio
// and mark.
ParsedRow Parse(const std::string& text) {
  std::vector<std::string> columns;
  std::string column;
  std::istringstream in(text);
  while (std::getline(in, column, '\t')) columns.push_back(column);
  // getline yields no final empty piece when the text ends in the delimiter. A row with an empty
  // mark would come out with five columns and be rejected below, so the sixth is added here.
  if (!text.empty() && text.back() == '\t') columns.push_back("");
  ParsedRow row;
  if (columns.size() != 6) return row;
  // %d skips leading blanks, so the padded " 20 Kbps" reads as 20.
  std::sscanf(columns[0].c_str(), "%d Kbps", &row.kbps);
  std::sscanf(columns[1].c_str(), "%d Hz", &row.rateHz);
  row.coding = columns[2];
  row.hq = columns[3];
  row.ratio = columns[4];
  row.mark = columns[5];
  return row;
}

// Returns -1, 0 or 1. The sweep uses it both for the order of neighbouring rows and for matching
// the selected row's prefix.
int CompareIgnoringCase(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    // The cast matters because tolower is undefined for negative values other than EOF, which a
    // plain char can hold.
    int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal beginnings the shorter string sorts first.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The records the encoder lists for this word, with the catalogue's added bitrates.
std::vector<codec::EncoderFormat> ListedFormats(OptionsWord word, int rateHz, int channels) {
  codec::EncoderSettings* settings = nullptr;
  codec::EncoderCreateSettings(&settings);
  codec::ApplyOptionsToSettings(settings, word);
  uint32_t count = 0;
  codec::EncoderFormat* formats = nullptr;
  codec::EncoderEnumerateFormats(static_cast<float>(rateHz), channels, settings, &count, &formats);
  std::vector<codec::EncoderFormat> listed;
  for (uint32_t i = 0; i < count; ++i) {
    // Works on a copy, so changing the bitrate below leaves the encoder's array as it was.
    codec::EncoderFormat format = formats[i];
    listed.push_back(format);
    // A two-channel 256 Kbps record adds 160000 * 2 = 320 Kbps and then 224; a one-channel 128
    // Kbps record adds 160. The added records keep the other fields of their source, including
    // preferred, so the filter treats them alike.
    if ((format.channels == 2 && format.bitrateBps == 256000) || (format.channels == 1 && format.bitrateBps == 128000)) {
      format.bitrateBps = 160000 * format.channels;
      listed.push_back(format);
      if (format.channels == 2) {
        format.bitrateBps = 224000;
        listed.push_back(format);
      }
    }
  }
  // The vector holds copies, so both encoder allocations can be released before returning.
  codec::EncoderFree(formats);
  codec::EncoderFree(settings);
  return listed;
}

// For each combination, the expected rows are rebuilt from the encoder's own list and compared
// with the dialog's. Order, item data, suggestion and selection are then checked against rules
// computed here, so the sweep needs no stored tables.
TEST(FormatCatalogue, SixteenBitSourcesFollowTheRules) {
  const int rates[] = {8000, 11025, 22050, 32000, 44100, 48000};
  const int qualities[] = {0, 3, 7, 9};
  const int targets[] = {8, 56, 128, 500};
  int runs = 0;
  for (int rateHz : rates) {
    for (int channels = 1; channels <= 2; ++channels) {
      for (int quality : qualities) {
        // Each bit is one check box: 1 for NoIntStereoQ, 2 for NoDownmixQ, 4 for ShowPrefOnly. For
        // example, 5 sets the first and the last and leaves downmixing on.
        for (int flags = 0; flags < 8; ++flags) {
          for (int targetKbps : targets) {
            OptionsWord word = options::Set(kDefault, options::Quality, static_cast<uint32_t>(quality));
            word = options::Set(word, options::NoIntStereoQ, flags & 1);
            word = options::Set(word, options::NoDownmixQ, (flags >> 1) & 1);
            word = options::Set(word, options::ShowPrefOnly, (flags >> 2) & 1);
            word = options::SetBitrateKbps(word, static_cast<uint32_t>(targetKbps));
            const bool preferredOnly = (flags & 4) != 0;
            // Downmixing applies to two-channel sources alone; a mono source lists mono rows
            // whatever this bit says.
            const bool toMono = channels == 2 && (flags & 2) == 0;
            // One target asks for a preferred rate and the others pass 0, so the sweep covers
            // selection both with and without a preference.
            const int preferredHz = targetKbps == 56 ? 44100 : 0;
            SCOPED_TRACE(::testing::Message() << rateHz << " Hz, " << channels << " ch, quality " << quality
                                              << ", flags " << flags << ", target " << targetKbps);
            CatalogueView view = RefreshInDialog(word, rateHz, channels, 16, preferredHz);
            ++runs;

            // The rows: exactly the listed formats that pass the filters.
            std::multiset<std::string> expected;
            // Bitrates that count for the suggestion. They are gathered before the two filters
            // below, because hidden rows still count.
            std::set<int> classKbps;
            for (const codec::EncoderFormat& format : ListedFormats(word, rateHz, channels)) {
              bool mainClass = channels == 1 || format.channels == 2;
              if (mainClass) classKbps.insert(format.bitrateBps / 1000);
              if (preferredOnly && format.preferred == 0) continue;
              // For a stereo source, keeps one-channel records when downmixing and two-channel
              // records otherwise.
              if (channels == 2 && (format.channels == 1) != toMono) continue;
              expected.insert(dialog::FormatLineText(format, channels, 16, rateHz));
            }
            std::multiset<std::string> shown;
            for (const CatalogueRow& row : view.rows) shown.insert(row.text);
            // Multisets compare the texts with their repeat counts but not their order, which the
            // loop below checks.
            EXPECT_EQ(shown, expected);

            for (size_t i = 0; i < view.rows.size(); ++i) {
              const CatalogueRow& row = view.rows[i];
              ParsedRow parsed = Parse(row.text);
              if (i > 0) {
                EXPECT_LE(CompareIgnoringCase(view.rows[i - 1].text, row.text), 0);
                // Text order agrees with numeric order because of the padding: a blank sorts
                // before a digit, so " 80" comes before "112".
                EXPECT_LE(Parse(view.rows[i - 1].text).kbps, parsed.kbps) << "numeric order of bitrates";
              }
              // The text and the item data tell the same format; the rest is the word's.
              EXPECT_EQ(options::BitrateKbps(row.data), static_cast<uint32_t>(parsed.kbps));
              EXPECT_EQ(options::OptionsGetSampleRate(row.data), static_cast<uint32_t>(parsed.rateHz));
              EXPECT_EQ(options::Get(row.data, options::TwoChannels), parsed.coding == "Mono" ? 0u : 1u);
              uint32_t mode = options::Get(row.data, options::StereoMode);
              EXPECT_EQ(parsed.coding, parsed.coding == "Mono" ? "Mono" : dialog::StereoCodingName(2, static_cast<int>(mode)));
              EXPECT_EQ(options::Get(row.data, options::Huffman), parsed.hq == "Yes" ? 1u : 0u);
              // Fields under this mask must pass unchanged from the word into each row; the other
              // checks cover the fields that describe the format.
              EXPECT_EQ(row.data & options::OptionFieldsMask, word & options::OptionFieldsMask);
              // 2.0 is the bytes in a 16-bit sample, and channels is the source's count even for
              // mono rows. Stereo 44100 Hz at 128 Kbps gives 110.25 + 0.5, cut to 110, shown as
              // "11.0 : 1".
              int tenths = static_cast<int>(2.0 * channels * rateHz * 8.0 / (parsed.kbps * 1000.0) * 10.0 + 0.5);
              EXPECT_EQ(parsed.ratio, std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " : 1");
              if (preferredOnly) {
                EXPECT_EQ(parsed.mark, "*");
              }
              if (channels == 1 || toMono) {
                EXPECT_EQ(parsed.coding, "Mono");
              } else {
                EXPECT_NE(parsed.coding, "Mono");
              }
              if (flags & 1) {
                EXPECT_NE(parsed.coding, "Int Stereo");
              }
            }

            // The suggestion: the class bitrate nearest the target from below, else from
            // above; the selected row is the first that begins with its three columns.
            int kbps = 0, suggestedHz = 0;
            char coding[32] = "";
            // Without a suggestion nothing may be selected, and there is no line to parse, so the
            // combination ends here.
            if (view.suggestion == "No Suggestions") {
              EXPECT_EQ(view.selected, -1);
              continue;
            }
            // The last conversion reads to the end of the line, since "MS Stereo" contains a
            // blank; 31 characters plus the terminator fit the buffer. A failed parse ends the
            // whole test, as the values below would be meaningless.
            ASSERT_EQ(std::sscanf(view.suggestion.c_str(), "Suggest: %d Kbps, %d Hz, %31[^\n]", &kbps, &suggestedHz, coding), 3)
                << view.suggestion;
            // When downmixing, classKbps holds the stereo bitrates while the rows are mono, so the
            // nearest-bitrate rule is not applied.
            if (!toMono) {
              // Stays at the target when the class is empty, as for a stereo source at 8000 Hz.
              int nearest = targetKbps;
              // The set ascends, so the first hit from the back is the largest bitrate not above
              // the target; an exact match counts. With 96, 112 and 128, a target of 100 gives 96,
              // and a target of 8 finds nothing below and takes 96 from above.
              auto below = std::find_if(classKbps.rbegin(), classKbps.rend(), [&](int k) { return k <= targetKbps; });
              auto above = classKbps.lower_bound(targetKbps);
              if (below != classKbps.rend()) nearest = *below;
              else if (above != classKbps.end()) nearest = *above;
              EXPECT_EQ(kbps, nearest);
              EXPECT_EQ(std::string(coding) == "Mono", channels == 1);
            }
            int wanted = -1;
            // The preferred rate is tried first and the suggested rate second. A rate of 0 means
            // no preference and is skipped, as is the second rate once a row has been found.
            for (int rate : {preferredHz, suggestedHz}) {
              if (rate == 0 || wanted >= 0) continue;
              std::string prefix = dialog::FormatColumnsText(kbps, rate, std::string(coding) == "Mono" ? 1 : 2,
                                                             std::string(coding) == "MS Stereo" ? 1 : std::string(coding) == "Int Stereo" ? 3 : 0);
              for (size_t i = 0; i < view.rows.size() && wanted < 0; ++i) {
                // Comparing just the prefix ignores the columns after the coding, and stopping at
                // the first hit gives the lowest matching index.
                if (CompareIgnoringCase(view.rows[i].text.substr(0, prefix.size()), prefix) == 0) wanted = static_cast<int>(i);
              }
            }
            EXPECT_EQ(view.selected, wanted) << view.suggestion;
          }
        }
      }
    }
  }
  // The product is 1536. It catches a loop that was shortened or skipped, which would otherwise
  // pass with fewer checks.
  EXPECT_EQ(runs, 6 * 2 * 4 * 8 * 4);
}

}  // namespace
}  // namespace dialog_tests
