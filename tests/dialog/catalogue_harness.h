// Runs the format catalogue's refresh inside a small dialog with list 1004 and line 1005,
// through the native dialog runtime, and hands back what the user would see.
#pragma once
#include <string>
#include <vector>

#include "frame/options_word.h"

namespace dialog_tests {

struct CatalogueRow {
  std::string text;
  uint32_t data;
};

struct CatalogueView {
  std::vector<CatalogueRow> rows;  // in list order
  int selected = -1;
  std::string suggestion;
};

CatalogueView RefreshInDialog(options::OptionsWord word, int sourceRateHz, int sourceChannels,
                              int sourceBits, int preferredRateHz);

}  // namespace dialog_tests
