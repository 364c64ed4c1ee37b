// A fresh temporary folder for one test, removed with everything in it afterwards, and
// a guard that points the settings file there.
#pragma once
#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets VRLMPEG_PROFILE_DIR to a fresh folder for its lifetime, so every test starts
// without a settings file.
class ProfileDir {
 public:
  ProfileDir();
  ~ProfileDir();
  std::string SettingsFile() const { return dir_.File("varomp3.ini"); }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string previous_;
  bool hadPrevious_ = false;
};

}  // namespace testing_support
