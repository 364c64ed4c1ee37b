// Private-profile calls on real files: the Windows reading rules, what a write keeps,
// atomic replacement under a failing and a dying writer, and where the file lives.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/profile.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using namespace platform;
using testing_support::ProfileDir;
using testing_support::TempDir;

// A bare name without a folder, so the environment decides where the file lives.
constexpr const char* kIni = "varomp3.ini";

// Gives an empty string for a missing file as well as an empty one; use Exists where the
// difference matters.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Writes the bytes directly, not through the profile calls, so a test controls line ends and
// blanks exactly. Old content is replaced.
void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Counts each entry but "." and "..", so a temporary file left beside the profile shows up as a
// second one. A folder that cannot be opened counts as 0.
int FilesIn(const std::string& folder) {
  int count = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++count;
    }
    closedir(dir);
  }
  return count;
}

std::string Get(const char* section, const char* key, const char* fallback = "<none>") {
  char out[256];
  ProfileGetString(section, key, fallback, out, sizeof(out), kIni);
  return out;
}

// Sets or clears an environment variable for one test.
class EnvGuard {
 public:
  // The old value is copied before the change, because setenv and unsetenv may invalidate the
  // pointer getenv returned. Only the pointer to the name is kept, so the name must outlive the
  // guard; string literals do.
  EnvGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  ~EnvGuard() {
    // The optional keeps "was not set" apart from "was set to an empty string", so either state is
    // restored as it was.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// As a Windows program leaves it: CR LF, mixed case, blanks around '=', comments, blank
// lines, a quoted value, sections the plug-in does not know.
constexpr const char kWindowsFile[] =
    "; settings of the MP3 filter\r\n"
    "[Other Program]\r\n"
    "Size=3\r\n"
    "\r\n"
    "[mp3 FILTER]\r\n"
    "  stereomode  =  1  \r\n"
    "HUFFMAN=0\r\n"
    "; Quality=9\r\n"
    "Quality=7\r\n"
    "Name = \"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Unbalanced=\"abc\r\n"
    "Empty=\r\n"
    "just some text\r\n"
    "\tTabbed\t=\tvalue with  inner  blanks\t\r\n"
    "\r\n"
    "[Presets] ; presets of the options dialog ]\r\n"
    "Init=2\r\n"
    "Item1=1084674307\xA7Name\xA7\xB7Kdescription\r\n";

TEST(Profile, MissingFileReadsAsDefaultsAndStaysMissing) {
  ProfileDir profile;
  EXPECT_EQ(Get("MP3 Filter", "StereoMode", "dflt"), "dflt");
  EXPECT_EQ(Get("MP3 Filter", "StereoMode", "trailing   "), "trailing") << "default trimmed";
  // A null default reads as an empty string.
  EXPECT_EQ(Get("MP3 Filter", "StereoMode", nullptr), "");
  // The result is unsigned, so a default of -1 comes back as 0xFFFFFFFF.
  EXPECT_EQ(ProfileGetInt("MP3 Filter", "StereoMode", -1, kIni), 0xFFFFFFFFu);
  EXPECT_EQ(ProfileGetInt("MP3 Filter", "Quality", 3, kIni), 3u);
  // Reading must not create the file.
  EXPECT_FALSE(Exists(profile.SettingsFile()));
}

TEST(Profile, WindowsMadeFileReadsByTheWindowsRules) {
  ProfileDir profile;
  // The [Presets] line has a second ']' at the end of its comment. Its keys are found under
  // "Presets" only if the name ends at the first ']'. In the same way, a value keeps any quote
  // that has no partner.
  Put(profile.SettingsFile(), kWindowsFile);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } const cases[] = {
      {"MP3 Filter", "StereoMode", "1"},            // case and blanks ignored
      {" mp3 filter ", "huffman", "0"},
      {"MP3 Filter", "Quality", "7"},               // the commented line is not a key
      {"MP3 Filter", "Name", "  spaced  "},         // quotes taken off, inside kept
      {"MP3 Filter", "Single", "x"},
      {"MP3 Filter", "Unbalanced", "\"abc"},
      {"MP3 Filter", "Empty", ""},
      {"MP3 Filter", "Tabbed", "value with  inner  blanks"},
      {"MP3 Filter", "Size", "<none>"},             // other section's key
      {"MP3 Filter", "just some text", "<none>"},
      {"Other Program", "SIZE", "3"},
      {"Presets", "Item1", "1084674307\xA7Name\xA7\xB7Kdescription"},  // bytes as they are
      {"Missing", "Init", "<none>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
}

TEST(Profile, LineFeedOnlyFileReadsTheSame) {
  ProfileDir profile;
  std::string unixFile = kWindowsFile;
  // Erases only the CR of each pair. Every pass removes one pair, so the search runs out and the
  // loop ends.
  for (size_t at; (at = unixFile.find("\r\n")) != std::string::npos;) unixFile.erase(at, 1);
  Put(profile.SettingsFile(), unixFile);
  EXPECT_EQ(Get("MP3 Filter", "Quality"), "7");
  EXPECT_EQ(Get("Presets", "Init"), "2");
}

TEST(Profile, IntegersFollowThePrivateProfileIntRule) {
  ProfileDir profile;
  struct Case {
    const char* text;
    uint32_t expected;
  } const cases[] = {
      {"42", 42},           {"  42", 42},         {"+7", 7},
      {"-3", 0xFFFFFFFDu},  {"12abc", 12},        {"abc", 0},
      {"- 5", 0},           {"0x10", 0},          {"5 ; note", 5},
      {"4294967295", 0xFFFFFFFFu}, {"4294967297", 1},  // modulo 2^32, no clamping
      {"\"9\"", 9},
  };
  // Each text replaces the last one under the same key. The default 77 must not appear here: a
  // value without leading digits, such as "abc" or "- 5", reads as 0, and digits stop counting at
  // the first other character, so "0x10" is 0 as well. 4294967297 is 2^32 + 1 and wraps to 1.
  for (const Case& c : cases) {
    ASSERT_TRUE(ProfileWriteString("S", "K", c.text, kIni));
    EXPECT_EQ(ProfileGetInt("S", "K", 77, kIni), c.expected) << c.text;
  }
  // Empty differs from "abc": with no text at all the default applies, not 0.
  ASSERT_TRUE(ProfileWriteString("S", "K", "", kIni));
  EXPECT_EQ(ProfileGetInt("S", "K", 77, kIni), 77u) << "an empty value reads as the default";
  EXPECT_EQ(ProfileGetInt("S", "Other", -1, kIni), 0xFFFFFFFFu);
}

TEST(Profile, LongValueIsCutAndTerminated) {
  ProfileDir profile;
  ASSERT_TRUE(ProfileWriteString("S", "K", "0123456789", kIni));
  char out[12];
  std::memset(out, '#', sizeof(out));
  // A buffer of 5 takes 4 characters and the terminator, and the result counts the characters
  // only.
  EXPECT_EQ(ProfileGetString("S", "K", "", out, 5, kIni), 4u);
  EXPECT_STREQ(out, "0123");
  EXPECT_EQ(out[5], '#') << "nothing written past the buffer";

  std::memset(out, '#', sizeof(out));
  // The default is cut by the same rule as a stored value: size 4 leaves "def".
  EXPECT_EQ(ProfileGetString("S", "Missing", "defaultlong", out, 4, kIni), 3u);
  EXPECT_STREQ(out, "def");
  EXPECT_EQ(out[4], '#');

  // Size 1 has room for the terminator alone.
  EXPECT_EQ(ProfileGetString("S", "K", "", out, 1, kIni), 0u);
  EXPECT_STREQ(out, "");
  out[0] = '#';
  EXPECT_EQ(ProfileGetString("S", "K", "", out, 0, kIni), 0u);
  EXPECT_EQ(out[0], '#') << "a zero-sized buffer is left alone";
}

TEST(Profile, WriteKeepsEverythingElseAndEndsLinesWithCrLf) {
  ProfileDir profile;
  Put(profile.SettingsFile(), kWindowsFile);
  // The key is matched without regard to case, and the file's own spelling stays: the line becomes
  // "Quality=9", not "QUALITY=9".
  ASSERT_TRUE(ProfileWriteString("MP3 Filter", "QUALITY", "9", kIni));  // replaced in place
  ASSERT_TRUE(ProfileWriteString("MP3 Filter", "CRC", "0", kIni));      // behind the last key
  ASSERT_TRUE(ProfileWriteString("New Section", "Key", "v", kIni));     // appended

  std::string expected = kWindowsFile;
  expected.replace(expected.find("Quality=7"), 9, "Quality=9");
  std::string lastKey = "\tTabbed\t=\tvalue with  inner  blanks\t\r\n";
  // The new key goes directly behind the section's last key line, ahead of the blank line that
  // separates it from [Presets].
  expected.insert(expected.find(lastKey) + lastKey.size(), "CRC=0\r\n");
  // A new section at the end gets a blank line in front of it.
  expected += "\r\n[New Section]\r\nKey=v\r\n";
  EXPECT_EQ(Contents(profile.SettingsFile()), expected);
}

TEST(Profile, FreshFileAndFolderAreCreatedOnFirstWrite) {
  TempDir dir;
  // Three folder levels are missing, so creating just the last one would not be enough.
  std::string folder = dir.File("not/yet/there");
  EnvGuard env("VRLMPEG_PROFILE_DIR", folder.c_str());
  ASSERT_TRUE(ProfileWriteString("MP3 Filter", "StereoMode", "1", kIni));
  // The blanks around the value are dropped on writing: the file holds "Huffman=0".
  ASSERT_TRUE(ProfileWriteString("MP3 Filter", "Huffman", " 0 ", kIni));
  EXPECT_EQ(Contents(folder + "/" + kIni), "[MP3 Filter]\r\nStereoMode=1\r\nHuffman=0\r\n");
  EXPECT_EQ(FilesIn(folder), 1) << "no temporary file left behind";
}

TEST(Profile, NullValueDeletesKeyAndNullKeyDeletesSection) {
  ProfileDir profile;
  Put(profile.SettingsFile(), "[A]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n[a]\r\nX=4\r\n");
  // [A] and [a] are the same section when case is ignored, and the deletion covers both: x=1 goes
  // from the first and X=4 from the second. The emptied [a] keeps its header.
  ASSERT_TRUE(ProfileWriteString("a", "X", nullptr, kIni));
  EXPECT_EQ(Contents(profile.SettingsFile()), "[A]\r\ny=2\r\n[b]\r\nz=3\r\n[a]\r\n");
  // A null key removes both sections with their headers, leaving only [b].
  ASSERT_TRUE(ProfileWriteString("A", nullptr, nullptr, kIni));
  EXPECT_EQ(Contents(profile.SettingsFile()), "[b]\r\nz=3\r\n");
  EXPECT_EQ(Get("A", "y"), "<none>");

  // Deleting what is not there changes nothing and creates nothing.
  ASSERT_TRUE(ProfileWriteString("b", "nothing", nullptr, kIni));
  // Deleting something absent still counts as success.
  ASSERT_TRUE(ProfileWriteString("nothing", nullptr, nullptr, kIni));
  EXPECT_EQ(Contents(profile.SettingsFile()), "[b]\r\nz=3\r\n");
  ProfileDir fresh;
  ASSERT_TRUE(ProfileWriteString("b", nullptr, nullptr, kIni));
  EXPECT_FALSE(Exists(fresh.SettingsFile()));
}

TEST(Profile, LineBreaksCannotPlantOtherKeys) {
  ProfileDir profile;
  ASSERT_TRUE(ProfileWriteString("S", "K", "1", kIni));
  // Written as given, this value would add a [Presets] section with its own Init key. The write is
  // refused whole, not trimmed, and the same goes for a break in the key or the section name; K
  // stays 1.
  EXPECT_FALSE(ProfileWriteString("S", "K", "2\r\n[Presets]\r\nInit=0", kIni));
  EXPECT_FALSE(ProfileWriteString("S", "K\nX", "2", kIni));
  EXPECT_FALSE(ProfileWriteString("S\n", "K", "2", kIni));
  EXPECT_EQ(Contents(profile.SettingsFile()), "[S]\r\nK=1\r\n");
}

// The old file must survive a writer that fails half-way (the disk refuses more bytes)
// and one that dies half-way (killed while writing the new text).
TEST(Profile, InterruptedWriteLeavesTheOldFileWhole) {
  ProfileDir profile;
  std::string old = kWindowsFile;
  Put(profile.SettingsFile(), old);
  // At 4000 characters, the new text cannot fit below the 200-byte limit, so the write breaks off
  // in the middle in both rounds.
  std::string longValue(4000, 'v');
  const long limitBytes = 200;  // below both the old and the new file's size
  ASSERT_GT(old.size(), static_cast<size_t>(limitBytes));

  for (bool dies : {false, true}) {
    SCOPED_TRACE(dies ? "writer killed" : "write refused");
    // The limit and the signal belong to the whole process, so the writer runs in a child and the
    // parent inspects the files afterwards.
    auto outcome = testing_support::RunInChild([&] {
      // With the signal ignored the write fails and the code can clean up; with its default action
      // the writer dies at that point.
      testing_support::LimitFileSize(limitBytes, /*ignoreSignal=*/!dies);
      return ProfileWriteString("MP3 Filter", "Quality", longValue.c_str(), kIni) ? 0 : 1;
    });
    if (dies) {
      EXPECT_TRUE(outcome.killed);
      EXPECT_EQ(outcome.signal, SIGXFSZ);
    } else {
      EXPECT_TRUE(outcome.exited);
      EXPECT_EQ(outcome.status, 1) << "the failed write is reported";
      // Checked only for the refused write, since a killed process gets no chance to remove its
      // temporary file.
      EXPECT_EQ(FilesIn(profile.dir().path()), 1) << "the temporary file is removed";
    }
    // The old text survives only if the new text goes to another file first; writing over the
    // profile itself would have damaged it by now.
    EXPECT_EQ(Contents(profile.SettingsFile()), old);
    EXPECT_EQ(Get("MP3 Filter", "Quality"), "7");
  }
}

TEST(Profile, BareNameFollowsTheConfiguredFolders) {
  TempDir dir;
  // Cleared so that XDG_CONFIG_HOME and HOME alone decide the folder.
  EnvGuard noProfileDir("VRLMPEG_PROFILE_DIR", nullptr);
  EnvGuard home("HOME", dir.path().c_str());
  {
    EnvGuard xdg("XDG_CONFIG_HOME", dir.File("xdg").c_str());
    ASSERT_TRUE(ProfileWriteString("S", "K", "xdg", kIni));
    EXPECT_TRUE(Exists(dir.File("xdg/vrlmpeg/varomp3.ini")));
  }
  {
    // The write falls back to .config below HOME, as if the variable were not set.
    EnvGuard relative("XDG_CONFIG_HOME", "relative/place");  // not absolute: ignored
    ASSERT_TRUE(ProfileWriteString("S", "K", "home", kIni));
    EXPECT_TRUE(Exists(dir.File(".config/vrlmpeg/varomp3.ini")));
    // The file under xdg still holds "xdg", so reading "home" shows that reads and writes agree on
    // the folder.
    EXPECT_EQ(Get("S", "K"), "home");
  }
  {
    // An unset variable leads to the same file as a relative one.
    EnvGuard noXdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(Get("S", "K"), "home");
  }
  // A name with a folder in it is used as it stands, without the configured folders.
  std::string explicitPath = dir.File("explicit.ini");
  ASSERT_TRUE(ProfileWriteString("S", "K", "path", explicitPath.c_str()));
  EXPECT_EQ(Contents(explicitPath), "[S]\r\nK=path\r\n");
}

TEST(Profile, NoFolderMeansDefaultsAndFailedWrites) {
  EnvGuard noProfileDir("VRLMPEG_PROFILE_DIR", nullptr);
  EnvGuard noXdg("XDG_CONFIG_HOME", nullptr);
  EnvGuard noHome("HOME", nullptr);
  // With no folder to look in, a read quietly gives the default, while a write has to report
  // failure, since the value would be lost.
  EXPECT_EQ(Get("S", "K", "d"), "d");
  EXPECT_FALSE(ProfileWriteString("S", "K", "v", kIni));
}

}  // namespace
