// The options dialog as a host runs it: the built plug-in loaded with dlopen,
// FilterGetOptions called with its module handle, and the settings file in a fresh
// folder for each test. Shared by the options-dialog and the preset tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/exports.h"
#include "json_lines.h"
#include "scripted_run.h"
#include "support/temp_dir.h"

namespace dialog_tests {

class PluginDialog : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  uint32_t Run(int rateHz, int channels, uint32_t word = 0, int bits = 16);
  void WriteSettings(const std::string& bytes);
  std::string Settings() const;

  testing_support::ProfileDir profile_;
  void* module_ = nullptr;
  decltype(&FilterGetOptions) getOptions_ = nullptr;
};

// The texts of a list's items, in list order.
std::vector<std::string> RowTexts(const Json& list);
std::vector<Json> Dumps(const ScriptedRun& run);

}  // namespace dialog_tests
