// The temporary folder of one test and the settings-folder guard.
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vrltest-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name only after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing a filesystem error out of the
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

ProfileDir::ProfileDir() {
  if (const char* previous = std::getenv("VRLMPEG_PROFILE_DIR")) {
    previous_ = previous;
    hadPrevious_ = true;
  }
  setenv("VRLMPEG_PROFILE_DIR", dir_.path().c_str(), 1);
}

// This body runs before dir_ is destroyed, so the variable stops naming the folder before it is
// removed.
ProfileDir::~ProfileDir() {
  if (hadPrevious_) {
    setenv("VRLMPEG_PROFILE_DIR", previous_.c_str(), 1);
  } else {
    unsetenv("VRLMPEG_PROFILE_DIR");
  }
}

}  // namespace testing_support
