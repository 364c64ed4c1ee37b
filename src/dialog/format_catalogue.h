// The format catalogue of the options dialog: list 1004 with one row per format the
// encoder can produce for the source (bitrate, sample rate, coding, HQ, ratio, preferred
// mark; item data the options word the row yields) and the suggestion line 1005.
#pragma once
#include <cstdint>
#include <string>

#include "codec/encoder.h"
#include "frame/options_word.h"
#include "platform/win32.h"

namespace dialog {

// Kbps values that mean "no candidate" for the suggestion's up and down search.
constexpr int kNoUpKbps = 1000;
constexpr int kNoDownKbps = 0;

// The first three columns of a row: the bitrate right-aligned by leading blanks, the
// sample rate and the channel coding, each followed by a tab.
std::string FormatColumnsText(int kbps, int rateHz, int channels, int stereoCoding);
// The channel coding as the list and the suggestion name it.
const char* StereoCodingName(int channels, int stereoCoding);
// The source's PCM data rate over the row's bitrate, in tenths rounded half up.
int CompressionRatioTenths(int sourceBits, int sourceChannels, int sourceRateHz, int bitrateBps);
// The whole line of a row.
std::string FormatLineText(const codec::EncoderFormat& format, int sourceChannels, int sourceBits,
                           int sourceRateHz);
// The options word that choosing the row gives: word with the row's five format fields.
options::OptionsWord FormatRowWord(const codec::EncoderFormat& format, options::OptionsWord word);

// Composes the row for format, filters it and adds it to list 1004. 1 when added.
int AddFormatLine(HWND dialog, const codec::EncoderFormat& format, int sourceChannels,
                  int sourceBits, int sourceRateHz, bool showPreferredOnly,
                  options::OptionsWord word, bool convertToMono);

// Rebuilds list 1004 and line 1005 for word and the source, and selects the suggested
// row (at preferredRateHz when it is not 0 and such a row exists).
void RefreshFormatList(HWND dialog, options::OptionsWord word, int sourceRateHz,
                       int sourceChannels, int sourceBits, int preferredRateHz);

}  // namespace dialog
