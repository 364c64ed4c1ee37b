// Saves and opens under Wine, as the host does them: a save with a word and song
// information, an open with its questions, special data and reading to the end, a save
// whose destination fills up, and the comparison with the native target: its MP3 files
// from the same input and word, and what it opens from today's files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dialog_driver.h"
#include "frame/options_word.h"
#include "support/mp3_frames.h"
#include "win_host.h"

namespace {

using testing_support::Mp3Walk;
using testing_support::WalkMp3Frames;
using winhost::Opened;
using winhost::Pcm;
using winhost::Plugin;
using winhost::SongItem;

// The ID3v1 tag: "TAG", title, artist, album (30 bytes each), year (4), comment (28), a
// zero, the track number and the genre number.
std::string TagField(const std::vector<unsigned char>& tag, size_t offset, size_t width) {
  const char* start = reinterpret_cast<const char*>(tag.data() + offset);
  return std::string(start, strnlen(start, width));
}

TEST(SaveAndOpenUnderWine, SongInformationGoesIntoTheTagAndComesBackOnOpen) {
  Plugin plugin;
  ASSERT_NE(plugin.openFilterOutput, nullptr);
  ASSERT_NE(plugin.filterWriteSpecialData, nullptr) << "FilterWriteSpecialData is not exported";
  winhost::TempFolder folder;
  const std::string path = folder.File("song.mp3");
  const Pcm pcm = winhost::MakeTone(44100, 2, 2.0);
  const std::vector<SongItem> items = {
      winhost::DispItem("Under Wine"),          winhost::InfoItem("IART", "The Cross Builders"),
      winhost::InfoItem("INAM", "Thirty-Two Bits"), winhost::InfoItem("ICMT", "stdcall all the way"),
      winhost::InfoItem("ICRD", "2026"),        winhost::InfoItem("ISBJ", "7"),
      winhost::InfoItem("IGNR", "Rock"),
  };
  ASSERT_EQ(winhost::Save(plugin, path, pcm, options::DefaultOptionsWord, items), "");

  std::vector<unsigned char> bytes = testing_support::ReadFileBytes(path);
  Mp3Walk walk = WalkMp3Frames(bytes);
  EXPECT_EQ(walk.error, "");
  ASSERT_FALSE(walk.frames.empty());
  for (const auto& frame : walk.frames) {
    ASSERT_EQ(frame.layer, 3);
    ASSERT_EQ(frame.rateHz, 44100);
    ASSERT_EQ(frame.bitrateKbps, 128);
    ASSERT_TRUE(frame.crc);  // the default word asks for CRC
  }
  ASSERT_TRUE(walk.hasId3v1);
  std::vector<unsigned char> tag(bytes.end() - 128, bytes.end());
  EXPECT_EQ(TagField(tag, 3, 30), "Under Wine");
  EXPECT_EQ(TagField(tag, 33, 30), "The Cross Builders");
  EXPECT_EQ(TagField(tag, 63, 30), "Thirty-Two Bits");
  EXPECT_EQ(TagField(tag, 93, 4), "2026");
  EXPECT_EQ(TagField(tag, 97, 28), "stdcall all the way");
  EXPECT_EQ(tag[126], 7);
  EXPECT_EQ(tag[127], 17);  // Rock

  Opened opened;
  ASSERT_EQ(winhost::Open(plugin, path, &opened), "");
  EXPECT_EQ(opened.rateHz, 44100);
  EXPECT_EQ(opened.bits, 16);
  EXPECT_EQ(opened.channels, 2);
  EXPECT_EQ(opened.blockSize, 16384);
  EXPECT_EQ(options::Get(opened.options, options::FromStream), 1u);
  EXPECT_EQ(options::Get(opened.options, options::Bitrate) * 2, 128u);
  EXPECT_EQ(opened.optionsFromString, opened.options);
  EXPECT_FALSE(opened.description.empty());
  // The decoder hands out whole frames of 1152 samples: the input, the encoder's delay
  // and at most two frames of padding.
  const size_t inputFrames = pcm.samples.size() / 2, gotFrames = opened.samples.size() / 2;
  EXPECT_GE(gotFrames, inputFrames);
  EXPECT_LE(gotFrames, inputFrames + 3 * 1152);
  EXPECT_GT(opened.sizeBytes, 0);

  std::vector<std::pair<std::string, std::string>> delivered;
  for (const SongItem& item : opened.items) delivered.emplace_back(item.listType + "/" + item.chunkId, item.Text());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"WAVE/DISP", "Under Wine"}, {"INFO/IART", "The Cross Builders"},
      {"INFO/INAM", "Thirty-Two Bits"}, {"INFO/ICMT", "stdcall all the way"},
      {"INFO/ICRD", "2026"}, {"INFO/ISBJ", "7"}, {"INFO/IGNR", "Rock"},
  };
  EXPECT_EQ(delivered, expected);
}

TEST(SaveAndOpenUnderWine, AFileThatIsNotMp3IsRefused) {
  Plugin plugin;
  ASSERT_NE(plugin.filterUnderstandsFormat, nullptr);
  winhost::TempFolder folder;
  const std::string path = folder.File("text.mp3");
  ASSERT_TRUE(winhost::WriteBytes(path, std::vector<unsigned char>(4096, 'x')));
  EXPECT_EQ(plugin.filterUnderstandsFormat(path.c_str()), 0u);
  int32_t rateHz = 0, blockSize = 0;
  int16_t bits = 0, channels = 0;
  EXPECT_EQ(plugin.openFilterInput(path.c_str(), &rateHz, &bits, &channels, 0, &blockSize), 0u);
  EXPECT_EQ(plugin.openFilterInput(folder.File("missing.mp3").c_str(), &rateHz, &bits, &channels, 0, &blockSize), 0u);
}

struct NativeCase {
  std::string name;
  uint32_t word = 0;
};

// What the native target's vrlhost info printed for a file: its "key: value" answers,
// and the song information ("tag LIST/CHUNK: text", the text in the host's code page) in
// delivery order.
struct NativeOpen {
  std::map<std::string, std::string> answers;
  std::vector<std::pair<std::string, std::string>> items;
};

NativeOpen ReadNativeOpen(const std::string& path) {
  NativeOpen native;
  std::vector<unsigned char> bytes = testing_support::ReadFileBytes(path);
  std::istringstream text(std::string(bytes.begin(), bytes.end()));
  std::string line;
  while (std::getline(text, line)) {
    size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    if (line.compare(0, 4, "tag ") == 0) {
      native.items.emplace_back(line.substr(4, colon - 4), line.substr(colon + 2));
    } else {
      native.answers[line.substr(0, colon)] = line.substr(colon + 2);
    }
  }
  return native;
}

// An open under Wine against the native target's open of the same file (vrlhost info and
// decode in the reference folder): the same answers, the same song-information bytes, and
// the same audio but for the last bit of a sample now and then: the decoder's synthesis
// filter is SSE assembler here and AVX or x86-64 assembler natively, which round it
// differently (under 0.05 % of the samples on today's files).
void ExpectOpensAsNatively(const Opened& opened, const std::string& referenceStem) {
  const NativeOpen native = ReadNativeOpen(referenceStem + ".info");
  char options[16];
  std::snprintf(options, sizeof(options), "0x%08x", opened.options);
  EXPECT_EQ(native.answers.at("description"), opened.description);
  EXPECT_EQ(native.answers.at("options"), options);
  EXPECT_EQ(native.answers.at("size"), std::to_string(opened.sizeBytes));
  EXPECT_EQ(native.answers.at("rate"), std::to_string(opened.rateHz));
  EXPECT_EQ(native.answers.at("bits"), std::to_string(opened.bits));
  EXPECT_EQ(native.answers.at("channels"), std::to_string(opened.channels));
  std::vector<std::pair<std::string, std::string>> items;
  for (const SongItem& item : opened.items) items.emplace_back(item.listType + "/" + item.chunkId, item.Text());
  EXPECT_EQ(items, native.items);

  Pcm decoded;
  ASSERT_TRUE(winhost::ReadWav16(referenceStem + ".decoded.wav", &decoded));
  ASSERT_EQ(opened.samples.size(), decoded.samples.size());
  size_t differing = 0;
  int largest = 0;
  for (size_t i = 0; i < decoded.samples.size(); ++i) {
    int difference = std::abs(int(opened.samples[i]) - int(decoded.samples[i]));
    if (difference != 0) ++differing;
    if (difference > largest) largest = difference;
  }
  const size_t slash = referenceStem.find_last_of('\\');
  std::printf("  %s: %zu of %zu samples differ from the native decode, by at most %d\n",
              referenceStem.substr(slash + 1).c_str(), differing, decoded.samples.size(), largest);
  EXPECT_LE(largest, 1);
  EXPECT_LE(differing, decoded.samples.size() / 100);
}

// The cases scripts/test-windows prepared in VRL_REFERENCE_DIR: name.wav and the native
// target's name.mp3 for each line of native_cases.txt.
std::vector<NativeCase> NativeCases(const std::string& folder) {
  std::vector<NativeCase> cases;
  std::vector<unsigned char> bytes = testing_support::ReadFileBytes(folder + "\\native_cases.txt");
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    NativeCase one;
    std::string rate, channels, seconds, word;
    if (fields >> one.name >> rate >> channels >> seconds >> word) {
      one.word = static_cast<uint32_t>(std::strtoul(word.c_str(), nullptr, 0));
      cases.push_back(one);
    }
  }
  return cases;
}

TEST(SaveAndOpenUnderWine, MakesTheSameMp3FilesAsTheNativeTarget) {
  const char* reference = std::getenv("VRL_REFERENCE_DIR");
  if (reference == nullptr || *reference == '\0') GTEST_SKIP() << "VRL_REFERENCE_DIR is not set (scripts/test-windows sets it)";
  std::vector<NativeCase> cases = NativeCases(reference);
  ASSERT_FALSE(cases.empty());
  Plugin plugin;
  ASSERT_NE(plugin.openFilterOutput, nullptr);
  winhost::TempFolder folder;
  for (const NativeCase& one : cases) {
    SCOPED_TRACE(one.name);
    Pcm pcm;
    ASSERT_TRUE(winhost::ReadWav16(std::string(reference) + "\\" + one.name + ".wav", &pcm));
    const std::string nativePath = std::string(reference) + "\\" + one.name + ".mp3";
    const std::string windowsPath = folder.File(one.name + ".mp3");
    ASSERT_EQ(winhost::Save(plugin, windowsPath, pcm, one.word, {}), "");

    std::vector<unsigned char> nativeBytes = testing_support::ReadFileBytes(nativePath);
    std::vector<unsigned char> windowsBytes = testing_support::ReadFileBytes(windowsPath);
    Mp3Walk nativeWalk = WalkMp3Frames(nativeBytes), windowsWalk = WalkMp3Frames(windowsBytes);
    EXPECT_EQ(windowsWalk.error, "");
    ASSERT_FALSE(nativeWalk.frames.empty());
    ASSERT_EQ(windowsWalk.frames.size(), nativeWalk.frames.size());
    // Both targets build the same LAME with SSE2 floating point, so the frames agree
    // bit for bit: headers, side information and audio data.
    size_t differingFrames = 0;
    for (size_t i = 0; i < nativeWalk.frames.size(); ++i) {
      const auto& n = nativeWalk.frames[i];
      const auto& w = windowsWalk.frames[i];
      ASSERT_EQ(std::memcmp(nativeBytes.data() + n.offset, windowsBytes.data() + w.offset, 4), 0)
          << "frame " << i << " header differs";
      if (n.lengthBytes != w.lengthBytes ||
          std::memcmp(nativeBytes.data() + n.offset, windowsBytes.data() + w.offset, n.lengthBytes) != 0) {
        ++differingFrames;
      }
    }
    EXPECT_EQ(differingFrames, 0u);

    // The open path answers as the native one does (vrlhost info) and reads the same
    // audio (vrlhost decode).
    Opened opened;
    ASSERT_EQ(winhost::Open(plugin, nativePath, &opened), "");
    ExpectOpensAsNatively(opened, std::string(reference) + "\\" + one.name);
  }
}

// The names of today's files in the reference folder's open\ (open_cases.txt), made by
// tests/windows/make_open_cases.py and opened there by the native target.
std::vector<std::string> OpenCases(const std::string& folder) {
  std::vector<std::string> names;
  std::vector<unsigned char> bytes = testing_support::ReadFileBytes(folder + "\\open_cases.txt");
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  std::string name;
  while (lines >> name) names.push_back(name);
  return names;
}

TEST(SaveAndOpenUnderWine, OpensTodaysFilesAsTheNativeTarget) {
  const char* reference = std::getenv("VRL_REFERENCE_DIR");
  if (reference == nullptr || *reference == '\0') GTEST_SKIP() << "VRL_REFERENCE_DIR is not set (scripts/test-windows sets it)";
  // The native target gives song information in Windows-1252; so does the DLL where the
  // ANSI code page is 1252 (Wine's in the C locale, which scripts/test-windows sets).
  std::printf("  Wine's ANSI code page: %u\n", GetACP());
  ASSERT_EQ(GetACP(), 1252u) << "the song-information bytes compare only under code page 1252";
  const std::string folder = std::string(reference) + "\\open";
  const std::vector<std::string> names = OpenCases(folder);
  ASSERT_GE(names.size(), 9u);
  Plugin plugin;
  ASSERT_NE(plugin.openFilterInput, nullptr);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Opened opened;
    ASSERT_EQ(winhost::Open(plugin, folder + "\\" + name + ".mp3", &opened), "");
    ExpectOpensAsNatively(opened, folder + "\\" + name);
  }
}

// A save whose destination fills up, with a second thread in the user's place: it reads
// each "Saving MP3" box the plug-in shows (text, whether it has the error icon and an OK
// button) and presses OK.
struct WatchedSave {
  std::string failure;  // what winhost::Save reports; empty for a save that went through
  std::vector<std::string> boxes;
  bool errorIcon = true;
  bool okButton = true;
};

WatchedSave SaveWatchingBoxes(Plugin& plugin, const std::string& path, const Pcm& pcm) {
  WatchedSave result;
  std::atomic<bool> saving{true};
  std::thread user([&] {
    while (saving) {
      HWND box = FindWindowA(MAKEINTRESOURCEA(32770), "Saving MP3");
      if (box == nullptr || !IsWindowVisible(box)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      result.boxes.push_back(windialog::ItemText(box, 0xFFFF));  // a message box's text is static 65535
      // The icon is static 20 on Windows and 1088 under Wine.
      HWND icon = GetDlgItem(box, 20) != nullptr ? GetDlgItem(box, 20) : GetDlgItem(box, 1088);
      HICON shown = reinterpret_cast<HICON>(SendMessageA(icon, STM_GETICON, 0, 0));
      result.errorIcon = result.errorIcon && shown == LoadIconA(nullptr, MAKEINTRESOURCEA(32513));  // IDI_HAND
      result.okButton = result.okButton && GetDlgItem(box, IDOK) != nullptr && GetDlgItem(box, IDCANCEL) == nullptr;
      windialog::Command(box, IDOK, BN_CLICKED);
      windialog::WaitForDialogGone(box, 10000);
    }
  });
  result.failure = winhost::Save(plugin, path, pcm, options::DefaultOptionsWord, {});
  saving = false;
  user.join();
  return result;
}

TEST(SaveAndOpenUnderWine, ASaveToAFullDestinationGivesTheErrorBoxAndFails) {
  Plugin plugin;
  ASSERT_NE(plugin.openFilterOutput, nullptr);
  // Ten seconds at 128 kbit/s: about 160 KB, more than the small file system holds.
  const Pcm pcm = winhost::MakeTone(44100, 2, 10.0);
  const char* small = std::getenv("VRL_SMALL_DIR");
  struct Destination {
    const char* what;
    std::string path;
  };
  std::vector<Destination> destinations = {{"a full device", "Z:\\dev\\full"}};
  if (small != nullptr && *small != '\0') {
    destinations.push_back({"a file system of 64 KB", std::string(small) + "\\big.mp3"});
  } else {
    std::printf("  VRL_SMALL_DIR is not set (scripts/test-windows sets it where it may mount"
                " a small file system): only the full device\n");
  }
  for (const Destination& destination : destinations) {
    SCOPED_TRACE(destination.what);
    const WatchedSave save = SaveWatchingBoxes(plugin, destination.path, pcm);
    // As natively: a write answers 0 from the first failure on, and one box names the file
    // and the reason.
    EXPECT_EQ(save.failure, "WriteFilterOutput took less than a whole block");
    ASSERT_EQ(save.boxes.size(), 1u);
    EXPECT_EQ(save.boxes[0], "The file " + destination.path +
                                 " could not be written completely: the disk is full. The file is incomplete.");
    EXPECT_TRUE(save.errorIcon);
    EXPECT_TRUE(save.okButton);
  }
  if (destinations.size() == 2) {
    // The file is left as far as it got.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA(destinations[1].path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_GT(data.nFileSizeLow, 0u);
    EXPECT_LE(data.nFileSizeLow, 64u * 1024);
    DeleteFileA(destinations[1].path.c_str());
  }
}

}  // namespace
