// Building the format catalogue: rows from the encoder's enumeration plus the bitrates it
// leaves out (320 and 224 Kbps in stereo, 160 Kbps in mono), the dialog's filters, and
// the suggestion of the format nearest to the target bitrate.
#include "dialog/format_catalogue.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "codec/apply_options.h"
#include "dialog/dialog_templates.h"
#include "platform/dialogs.h"

namespace dialog {
namespace {

using options::OptionsWord;

// Bitrates the enumeration stops at, and the rows added above them: 256 Kbps stereo also
// gives 320 (160 per channel) and 224, 128 Kbps mono gives 160.
constexpr int32_t kTopStereoBitrateBps = 256000;
constexpr int32_t kTopMonoBitrateBps = 128000;
constexpr int32_t kAddedPerChannelBps = 160000;
constexpr int32_t kAddedStereoBitrateBps = 224000;

// Both fields start at the no-candidate marks, and Track narrows them towards the target from each
// side. A record exactly at the target fills both.
struct KbpsCandidates {
  int upKbps = kNoUpKbps;      // smallest Kbps at or above the target
  int downKbps = kNoDownKbps;  // largest Kbps at or below the target

  void Track(int kbps, int targetKbps) {
    if (kbps >= targetKbps && kbps < upKbps) upKbps = kbps;
    if (kbps <= targetKbps && kbps > downKbps) downKbps = kbps;
  }
  // The candidate at or below the target wins whenever there is one; the one above counts only
  // when nothing lies below. With 112 and 128 tracked and a target of 120 the result is 112.
  int Nearest(int targetKbps) const {
    if (downKbps != kNoDownKbps) return downKbps;
    if (upKbps != kNoUpKbps) return upKbps;
    // With nothing tracked, as after a failed enumeration, the target itself goes on to the
    // encoder's check.
    return targetKbps;
  }
};

struct SuggestionState {
  KbpsCandidates main;  // every record of a mono source, the stereo records of a stereo one
  KbpsCandidates mono;  // mono records of a stereo source
  // Indexed by 1 or 2, so slot 0 stays 0. A 0 in the other slots means that no record with that
  // channel count was listed.
  int highestRateHz[3] = {0, 0, 0};  // by channel count

  // Runs for each record before AddFormatLine filters it, so the suggestion can rest on a format
  // whose row is hidden.
  void Track(const codec::EncoderFormat& format, int sourceChannels, int targetKbps) {
    int kbps = format.bitrateBps / 1000;
    bool monoOfStereo = sourceChannels == 2 && format.channels == 1;
    (monoOfStereo ? mono : main).Track(kbps, targetKbps);
  }
};

int DistanceKbps(int a, int b) { return std::abs(a - b); }

void SetSuggestion(HWND dialog, const char* text) {
  platform::DialogSetItemText(dialog, kIdSuggestion, text);
}

// Searches from the top of the list, since the start index is -1. The prefix ends in a tab, so a
// hit matches all three columns in full. LB_ERR when no row fits.
LRESULT FindRow(HWND dialog, const std::string& prefix) {
  return platform::DialogSendItem(dialog, kIdFormatList, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(prefix.c_str()));
}

// Works out the suggested format, writes line 1005 and selects its row.
void Suggest(HWND dialog, const SuggestionState& state, const codec::EncoderSettings* settings,
             OptionsWord word, int targetKbps, bool convertToMono, int sourceRateHz,
             int sourceChannels, int sourceBits, int preferredRateHz) {
  const int mainKbps = state.main.Nearest(targetKbps);
  const bool stereoToMono = sourceChannels == 2 && convertToMono;
  codec::EncoderFormat format{};
  format.channels = stereoToMono ? 1 : sourceChannels;
  format.bitrateBps = mainKbps * 1000;
  format.crc = static_cast<int32_t>(options::Get(word, options::CRC));
  bool retry = false;
  if (stereoToMono) {
    const int monoKbps = state.mono.Nearest(targetKbps);
    // The mono bitrate has to be strictly closer to replace the main one. With a target of 100, a
    // main candidate of 96 and a mono candidate of 80, the distances are 4 and 20 and 96 stays.
    if (DistanceKbps(monoKbps, targetKbps) < DistanceKbps(mainKbps, targetKbps)) {
      format.bitrateBps = monoKbps * 1000;
      retry = true;
    }
  }

  codec::SourceFormat source{};
  source.channels = sourceChannels;
  source.sampleRateHz = static_cast<float>(sourceRateHz);
  // A 32-bit source is described as non-integer samples, every other width as integer.
  source.integerSamples = sourceBits == 32 ? 0 : 1;
  source.fullScale = 32768.0f;
  source.conversionRoutine = 0;

  // A null result means the format is accepted. Sample rate and stereo coding are not set
  // beforehand; both are read from the format after the check.
  bool valid = codec::EncoderCheckFormat(source, format, settings) == nullptr;
  // Only a bitrate taken from the mono records earns a second attempt, which goes back to two
  // channels at the main bitrate.
  if (!valid && retry) {
    format.channels = 2;
    format.bitrateBps = mainKbps * 1000;
    valid = codec::EncoderCheckFormat(source, format, settings) == nullptr;
  }
  if (!valid) {
    SetSuggestion(dialog, "No Suggestions");
    // Index -1 clears the selection, so OK asks for a format until the user picks a row.
    platform::DialogSendItem(dialog, kIdFormatList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return;
  }

  int suggestedRateHz = static_cast<int>(format.sampleRateHz);
  const int channels = format.channels == 1 ? 1 : 2;
  const int highestHz = state.highestRateHz[channels];
  // Caps the rate at the highest one enumerated for this channel count, so that the line does not
  // name a rate the list lacks. If the check yields 44100 and the list ends at 24000, the
  // suggestion says 24000.
  if (highestHz != 0 && highestHz < suggestedRateHz) suggestedRateHz = highestHz;

  const int kbps = format.bitrateBps / 1000;
  char line[96];
  std::snprintf(line, sizeof(line), "Suggest: %d Kbps, %d Hz, %s", kbps, suggestedRateHz,
                StereoCodingName(format.channels, format.stereoCoding));
  SetSuggestion(dialog, line);

  // The preferred rate steers only which row gets selected; the suggestion line has already been
  // written with the suggested rate.
  const int searchRateHz = preferredRateHz != 0 ? preferredRateHz : suggestedRateHz;
  LRESULT row = FindRow(dialog, FormatColumnsText(kbps, searchRateHz, format.channels, format.stereoCoding));
  if (row == LB_ERR && preferredRateHz != 0) {
    row = FindRow(dialog, FormatColumnsText(kbps, suggestedRateHz, format.channels, format.stereoCoding));
  }
  // LB_ERR is -1, so a search without a hit clears the selection instead of leaving a stale one.
  platform::DialogSendItem(dialog, kIdFormatList, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

}  // namespace

// One channel is "Mono" whatever the coding says. For two channels, codings 0 and 2 both read
// "Stereo".
const char* StereoCodingName(int channels, int stereoCoding) {
  if (channels == 1) return "Mono";
  if (stereoCoding == 1) return "MS Stereo";
  if (stereoCoding == 3) return "Int Stereo";
  return "Stereo";
}

// Rows and the search in Suggest both build their text here, so the two stay identical. The dialog
// also reads a row's bitrate back from the start of this text, so the number has to stay first.
std::string FormatColumnsText(int kbps, int rateHz, int channels, int stereoCoding) {
  // Leading blanks right-align the bitrate, so the list's text order is numeric order.
  const char* pattern = kbps < 10 ? "  %d Kbps\t%d Hz\t%s\t"
                        : kbps < 100 ? " %d Kbps\t%d Hz\t%s\t"
                                     : "%d Kbps\t%d Hz\t%s\t";
  char text[64];
  std::snprintf(text, sizeof(text), pattern, kbps, rateHz, StereoCodingName(channels, stereoCoding));
  return text;
}

// For 16 bits, 2 channels and 44100 Hz at 128000 bps the ratio is 1411200 / 128000 = 11.025; in
// tenths 110.25, plus 0.5 and cut off, gives 110. A bitrate of 0 or less gives 0 and avoids the
// division.
int CompressionRatioTenths(int sourceBits, int sourceChannels, int sourceRateHz, int bitrateBps) {
  if (bitrateBps <= 0) return 0;
  // The sample width counts in whole bytes; the source's channel count stands also for
  // rows that convert to one channel.
  double ratio = static_cast<double>(sourceBits / 8) * sourceChannels * sourceRateHz * 8.0 / bitrateBps;
  double tenths = ratio * 10.0 + 0.5;
  if (!(tenths >= 0.0)) return 0;
  // Converting a double beyond the int range is undefined, so large results stop at INT_MAX.
  return tenths >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(tenths);
}

std::string FormatLineText(const codec::EncoderFormat& format, int sourceChannels, int sourceBits,
                           int sourceRateHz) {
  std::string line = FormatColumnsText(format.bitrateBps / 1000, static_cast<int>(format.sampleRateHz),
                                       format.channels, format.stereoCoding);
  line += format.hq != 0 ? "Yes\t" : "No\t";
  int tenths = CompressionRatioTenths(sourceBits, sourceChannels, sourceRateHz, format.bitrateBps);
  char ratio[32];
  // Splits the tenths into whole part and one decimal: 110 becomes "11.0 : 1".
  std::snprintf(ratio, sizeof(ratio), "%d.%01d : 1\t", tenths / 10, tenths % 10);
  line += ratio;
  if (format.preferred != 0) line += "*";
  return line;
}

// Works on its own copy of the word; fields other than the five set here pass through unchanged.
// OptionsSetSampleRate alters that copy in place, while the other setters return the new word.
OptionsWord FormatRowWord(const codec::EncoderFormat& format, OptionsWord word) {
  word = options::SetBitrateKbps(word, static_cast<uint32_t>(format.bitrateBps / 1000));
  options::OptionsSetSampleRate(word, static_cast<uint32_t>(format.sampleRateHz));
  word = options::Set(word, options::StereoMode, static_cast<uint32_t>(format.stereoCoding) & 3u);
  word = options::Set(word, options::Huffman, format.hq != 0 ? 1u : 0u);
  word = options::Set(word, options::TwoChannels, format.channels == 2 ? 1u : 0u);
  return word;
}

int AddFormatLine(HWND dialog, const codec::EncoderFormat& format, int sourceChannels,
                  int sourceBits, int sourceRateHz, bool showPreferredOnly, OptionsWord word,
                  bool convertToMono) {
  std::string line = FormatLineText(format, sourceChannels, sourceBits, sourceRateHz);
  if (showPreferredOnly && format.preferred == 0) return 0;
  // For a stereo source the list holds either two-channel or one-channel rows, depending on
  // convertToMono. A mono source passes both tests untouched.
  if (sourceChannels == 2 && format.channels == 2 && convertToMono) return 0;
  if (sourceChannels == 2 && format.channels == 1 && !convertToMono) return 0;
  LRESULT index = platform::DialogSendItem(dialog, kIdFormatList, LB_ADDSTRING, 0,
                                           reinterpret_cast<LPARAM>(line.c_str()));
  if (index < 0) return 0;
  // LB_ADDSTRING reports where the row landed, even in a sorted list, so the word is attached to
  // the right row.
  platform::DialogSendItem(dialog, kIdFormatList, LB_SETITEMDATA, static_cast<WPARAM>(index),
                           static_cast<LPARAM>(FormatRowWord(format, word)));
  return 1;
}

void RefreshFormatList(HWND dialog, OptionsWord word, int sourceRateHz, int sourceChannels,
                       int sourceBits, int preferredRateHz) {
  codec::EncoderSettings* settings = nullptr;
  // Emptied before anything can fail, so a failure leaves an empty list and not rows for an
  // earlier word.
  platform::DialogSendItem(dialog, kIdFormatList, LB_RESETCONTENT, 0, 0);
  if (codec::EncoderCreateSettings(&settings) != nullptr || settings == nullptr) {
    // Without a settings object there is neither a listing nor a check to suggest from.
    SetSuggestion(dialog, "No Suggestions");
    return;
  }
  codec::ApplyOptionsToSettings(settings, word);

  const int targetKbps = static_cast<int>(options::BitrateKbps(word));
  const bool showPreferredOnly = options::Get(word, options::ShowPrefOnly) != 0;
  // The option is stored negated: a cleared NoDownmixQ means convert to mono.
  const bool convertToMono = options::Get(word, options::NoDownmixQ) == 0;

  uint32_t count = 0;
  codec::EncoderFormat* formats = nullptr;
  SuggestionState state;
  if (codec::EncoderEnumerateFormats(static_cast<float>(sourceRateHz), sourceChannels, settings,
                                     &count, &formats) == nullptr) {
    auto addRow = [&](const codec::EncoderFormat& format) {
      state.Track(format, sourceChannels, targetKbps);
      AddFormatLine(dialog, format, sourceChannels, sourceBits, sourceRateHz, showPreferredOnly,
                    word, convertToMono);
    };
    for (uint32_t i = 0; formats != nullptr && i < count; ++i) {
      // A copy, because the added rows below reuse it with another bitrate and keep its sample
      // rate, coding, HQ and preferred marks.
      codec::EncoderFormat format = formats[i];
      int& highestHz = state.highestRateHz[format.channels == 1 ? 1 : 2];
      if (static_cast<int>(format.sampleRateHz) > highestHz) highestHz = static_cast<int>(format.sampleRateHz);
      addRow(format);
      bool topStereo = format.channels == 2 && format.bitrateBps == kTopStereoBitrateBps;
      bool topMono = format.channels == 1 && format.bitrateBps == kTopMonoBitrateBps;
      if (topStereo || topMono) {
        // 160000 times the channel count gives 320000 for stereo and 160000 for mono.
        format.bitrateBps = kAddedPerChannelBps * format.channels;
        addRow(format);
      }
      if (topStereo) {
        format.bitrateBps = kAddedStereoBitrateBps;
        addRow(format);
      }
    }
    codec::EncoderFree(formats);
  }
  // Suggest still checks formats against the settings object, so the object is freed only
  // afterwards.
  Suggest(dialog, state, settings, word, targetKbps, convertToMono, sourceRateHz, sourceChannels,
          sourceBits, preferredRateHz);
  codec::EncoderFree(settings);
}

}  // namespace dialog
