// The optional outside sample corpus (Layer III conformance bitstreams, the ID3v1 test
// suite): where it is, and a skip that says how to supply it where it is not. Tests
// that need it call VRL_REQUIRE_TESTDATA first; everything else runs from the
// repository alone.
#pragma once
#include <string>

#include <gtest/gtest.h>

namespace testing_support {

// The corpus folder: $VRLMPEG_TESTDATA, else ../shared/testdata beside the checkout.
std::string TestDataDir();

// TestDataDir() + "/" + group + "/" when that folder exists, else "".
std::string TestDataGroup(const std::string& group);

// The one line a skipped test prints: what was skipped and how to supply the corpus.
std::string MissingTestDataLine(const std::string& group);

}  // namespace testing_support

// Skips the current test (one line naming the group and how to supply it) when the
// corpus group is absent; otherwise stores the group's folder, ending in '/', in `dir`.
#define VRL_REQUIRE_TESTDATA(dir, group)                                          \
  const std::string dir = ::testing_support::TestDataGroup(group);                \
  if (dir.empty()) GTEST_SKIP() << ::testing_support::MissingTestDataLine(group)
