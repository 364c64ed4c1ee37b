// scripts/apt-archive: the archive that the set-up's added apt entries take, read from
// the machine's own sources in both forms. Each case writes a sources.list and a parts
// folder into a temporary folder and runs the script on them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ProgramResult;
using testing_support::RunProgram;
using testing_support::TempDir;

// Runs the apt-archive script on made-up apt configurations and checks its exit status, its
// standard output and, on failure, its error text. The first two tests share one pattern: build a
// sources.list and a sources.list.d in a fresh TempDir, hand both paths to RunProgram, then
// compare what comes back. One covers configurations with a usable entry, the other a
// configuration with none. The last test runs nothing and reads the text of the set-up scripts
// instead. kScripts points into the source tree, so the scripts are tested where they lie.
const std::filesystem::path kScripts = std::filesystem::path(VRL_SOURCE_DIR) / "scripts";

// The stream is a temporary, so the file is flushed and closed at the end of the statement, before
// the script is started. Binary mode writes the newlines exactly as given.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The machine's own entry as Debian 12 installs it, comments inside the paragraph.
constexpr const char* kDebianSources =
    "Types: deb\n"
    "# a comment inside the paragraph\n"
    "URIs: http://deb.debian.org/debian\n"
    "Suites: bookworm bookworm-updates\n"
    "Components: main\n"
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n"
    "\n"
    "Types: deb\n"
    "URIs: http://deb.debian.org/debian-security\n"
    "Suites: bookworm-security\n"
    "Components: main\n";

// The cases expect the first enabled entry of type deb that lists both bookworm and main as whole
// words; bookworm-updates or contrib alone does not count. The output is that entry's first URI,
// then Signed-By if the entry has one. A comma between keyrings in the one-line form becomes a
// space, and an embedded key keeps its continuation lines. Field names match in lower case too.
TEST(AptArchive, FindsTheEntryServingBookwormMainInEitherForm) {
  const struct {
    const char* name;
    // An empty text still creates the file, so the script meets an empty list here, not a missing
    // one.
    std::string sourcesList;
    // Names matter as much as texts: in apt_order, a.list serves another suite, so b.sources must
    // win over c.list. That would fail if .list files were all read before .sources files.
    std::vector<std::pair<std::string, std::string>> parts;  // file name, text
    // Compared whole, so a missing final newline or an extra line fails the case.
    std::string expected;                                    // stdout
  } kCases[] = {
      {"deb822_as_installed", "", {{"debian.sources", kDebianSources}},
       "URIs: http://deb.debian.org/debian\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n"},
      {"one_line_mirror_with_options",
       "deb [arch=amd64,i386 signed-by=/usr/share/keyrings/corp.gpg,/etc/apt/extra.gpg] "
       "http://mirror.corp.invalid/debian bookworm main contrib\n",
       {},
       "URIs: http://mirror.corp.invalid/debian\nSigned-By: /usr/share/keyrings/corp.gpg /etc/apt/extra.gpg\n"},
      {"one_line_passes_over_the_others",
       "# deb http://commented.invalid/debian bookworm main\n"
       "  #deb http://indented-comment.invalid/debian bookworm main\n"
       "deb-src http://source-only.invalid/debian bookworm main\n"
       "deb http://updates.invalid/debian bookworm-updates main\n"
       "deb http://contrib-only.invalid/debian bookworm contrib\n"
       "deb http://short.invalid/debian bookworm\n"
       "\n"
       "deb [ trusted=yes ] http://apt-proxy.invalid:3142/debian bookworm non-free main # proxy\n",
       {},
       "URIs: http://apt-proxy.invalid:3142/debian\n"},
      {"deb822_disabled_then_multi_valued", "",
       {{"mirror.sources",
         "Types: deb\nURIs: http://disabled.invalid/debian\nSuites: bookworm\nComponents: main\nEnabled: no\n"
         "\n\n"
         "types: deb-src deb\n"
         "uris: mirror+file:/etc/apt/mirrors/debian.list\n  http://second.invalid/debian\n"
         "suites: bookworm-updates\n bookworm\n"
         "components: contrib main\n"
         "enabled: yes\n"}},
       "URIs: mirror+file:/etc/apt/mirrors/debian.list\n"},
      {"deb822_embedded_key", "",
       {{"corp.sources",
         "Types: deb\nURIs: file:/srv/mirror/debian\nSuites: bookworm\nComponents: main\n"
         "Signed-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n mQINBGPL\n -----END PGP PUBLIC KEY BLOCK-----\n"
         "Architectures: amd64\n"}},
       "URIs: file:/srv/mirror/debian\n"
       "Signed-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n mQINBGPL\n -----END PGP PUBLIC KEY BLOCK-----\n"},
      // apt's order: the list file, then the parts by name, .list and .sources alike;
      // files of other names are not apt's and are not read.
      {"apt_order", "deb http://security.invalid/debian-security bookworm-security main\n",
       {{"a.list", "deb http://other-suite.invalid/debian trixie main\n"},
        {"b.sources", "Types: deb\nURIs: http://b.invalid/debian\nSuites: bookworm\nComponents: main\n"},
        {"c.list", "deb http://c.invalid/debian bookworm main\n"},
        {"0.list.disabled", "deb http://disabled-file.invalid/debian bookworm main\n"},
        {"0.sources.save", "Types: deb\nURIs: http://saved.invalid/debian\nSuites: bookworm\nComponents: main\n"}},
       "URIs: http://b.invalid/debian\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps the parts of an earlier case from being found by a later
    // one.
    TempDir dir;
    // Must come before the parts are written, since opening a file for writing does not create its
    // folder. A case without parts still passes an existing, empty folder.
    std::filesystem::create_directory(dir.File("sources.list.d"));
    WriteText(dir.File("sources.list"), c.sourcesList);
    for (const auto& [name, text] : c.parts) WriteText(dir.File("sources.list.d/" + name), text);
    ProgramResult result = RunProgram({(kScripts / "apt-archive").string(), dir.File("sources.list"),
                                       dir.File("sources.list.d")});
    // A failed expectation does not stop the loop, so the remaining cases still run; the script's
    // error text is added to the message.
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, c.expected);
  }
}

// Each entry here misses by one property: the wrong suite in the list file, the wrong suite in the
// first paragraph, and Enabled: no in the second. The second paragraph would match if the Enabled
// field were ignored.
TEST(AptArchive, NoSourceForBookwormMainSaysSoInOneLine) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("sources.list.d"));
  WriteText(dir.File("sources.list"), "deb http://deb.debian.org/debian-security bookworm-security main\n");
  WriteText(dir.File("sources.list.d/backports.sources"),
            "Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm-backports\nComponents: main\n\n"
            "Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nEnabled: no\n");
  // The second round names a list file that does not exist. It must end in the same message and
  // status as a list without a match, not in an error about the file.
  for (const std::string& list : {dir.File("sources.list"), dir.File("missing.list")}) {
    SCOPED_TRACE(list);
    ProgramResult result = RunProgram({(kScripts / "apt-archive").string(), list, dir.File("sources.list.d")});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("no enabled apt source serves Debian bookworm's main component"), std::string::npos)
        << result.err;
    // The first newline must be the last character, which means exactly one line. Empty error text
    // would also satisfy this comparison, because both sides are then the largest size_t; the
    // phrase check before it rules that out.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
}

TEST(AptArchive, SetUpScriptsNameNoNetworkAddress) {
  // The archive comes from the machine's own sources; an address written into the
  // scripts would go around a mirror or proxy.
  for (const char* name : {"setup", "setup-32bit", "apt-archive"}) {
    std::ifstream file(kScripts / name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A script that cannot be opened reads as empty text, and the search below would then pass
    // without having looked at anything.
    ASSERT_FALSE(text.empty()) << name;
    // The search covers the whole text, so an address in a script's comment fails as well.
    EXPECT_EQ(text.find("://"), std::string::npos) << name;
  }
}

}  // namespace
