// Finding the optional outside sample corpus: the environment names it, else it sits in
// ../shared/testdata beside the checkout (VRL_TESTDATA_DIR, fixed at configure time).
#include "support/test_data.h"

#include <sys/stat.h>

#include <cstdlib>

namespace testing_support {

std::string TestDataDir() {
  const char* fromEnvironment = std::getenv("VRLMPEG_TESTDATA");
  if (fromEnvironment && *fromEnvironment) return fromEnvironment;
  return VRL_TESTDATA_DIR;
}

std::string TestDataGroup(const std::string& group) {
  std::string dir = TestDataDir() + "/" + group;
  struct stat info {};
  if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return "";
  return dir + "/";
}

std::string MissingTestDataLine(const std::string& group) {
  return "skipped: needs the outside sample corpus '" + group + "', not found at " + TestDataDir() +
         "/" + group + "; set VRLMPEG_TESTDATA to the corpus folder (or place it at ../shared/testdata "
         "beside the checkout) to run it";
}

}  // namespace testing_support
