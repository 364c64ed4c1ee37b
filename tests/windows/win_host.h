// The Win32 test host: it loads vrlMPEG.flt (beside the test program) with LoadLibrary,
// takes its entry points by name, and saves and opens files through them the way the
// host audio editor does. Everything here runs under Wine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frame/exports.h"
#include "platform/win32.h"

namespace winhost {

struct Plugin {
  HMODULE module = nullptr;
  decltype(&::QueryVaroFilter) queryVaroFilter = nullptr;
  decltype(&::OpenFilterOutput) openFilterOutput = nullptr;
  decltype(&::CloseFilterOutput) closeFilterOutput = nullptr;
  decltype(&::WriteFilterOutput) writeFilterOutput = nullptr;
  decltype(&::OpenFilterInput) openFilterInput = nullptr;
  decltype(&::CloseFilterInput) closeFilterInput = nullptr;
  decltype(&::ReadFilterInput) readFilterInput = nullptr;
  decltype(&::FilterUnderstandsFormat) filterUnderstandsFormat = nullptr;
  decltype(&::ADDMsgProc) addMsgProc = nullptr;
  decltype(&::FilterGetOptions) filterGetOptions = nullptr;
  decltype(&::FilterOptions) filterOptions = nullptr;
  decltype(&::FilterGetFileSize) filterGetFileSize = nullptr;
  decltype(&::FilterOptionsString) filterOptionsString = nullptr;
  decltype(&::DIALOGMsgProc) dialogMsgProc = nullptr;
  decltype(&::FilterGetFirstSpecialData) filterGetFirstSpecialData = nullptr;
  decltype(&::FilterGetNextSpecialData) filterGetNextSpecialData = nullptr;
  decltype(&::FilterWriteSpecialData) filterWriteSpecialData = nullptr;

  Plugin();  // loads the library; module stays null when it cannot be loaded
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
};

// One entry point as the host sees it: the name it is exported under, its ordinal and
// how many 32-bit arguments it takes.
struct ExportEntry {
  const char* name;
  uint32_t ordinal;
  uint32_t arguments;
};
extern const ExportEntry kExportTable[17];

// The folder of the test program, with a trailing backslash; the plug-in lies there.
std::string ProgramFolder();
std::string PluginPath();

// A fresh folder below the temporary folder, removed with its files at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);

// 16-bit PCM, interleaved.
struct Pcm {
  int32_t rateHz = 0;
  int16_t channels = 0;
  std::vector<int16_t> samples;
};
// Reads a 16-bit PCM WAV file (its "fmt " and "data" chunks; others are skipped).
bool ReadWav16(const std::string& path, Pcm* pcm);
// A few seconds of a tone sweep, the same on every call.
Pcm MakeTone(int32_t rateHz, int16_t channels, double seconds);

// A chunk of song information, as the host keeps it.
struct SongItem {
  std::string listType;
  std::string chunkId;
  std::vector<char> data;
  std::string Text() const;  // the text, behind DISP's 4-byte format value
};
SongItem InfoItem(const char* chunkId, const std::string& text);
SongItem DispItem(const std::string& title);

// A save: OpenFilterOutput with word, the song information, blocks of whole sample frames
// of at most the block size the plug-in asked for, CloseFilterOutput. Empty on success,
// otherwise what failed.
std::string Save(Plugin& plugin, const std::string& path, const Pcm& pcm, uint32_t word,
                 const std::vector<SongItem>& items);

struct Opened {
  uint32_t understands = 0;
  int32_t rateHz = 0;
  int16_t bits = 0;
  int16_t channels = 0;
  int32_t blockSize = 0;
  int32_t sizeBytes = 0;  // FilterGetFileSize
  uint32_t options = 0;   // FilterOptions
  uint32_t optionsFromString = 0;
  std::string description;  // FilterOptionsString
  std::vector<SongItem> items;
  std::vector<int16_t> samples;  // everything ReadFilterInput gave until it returned 0
};
// An open: probe, OpenFilterInput, the three questions, the special data, reading to the
// end, CloseFilterInput. Empty on success, otherwise what failed.
std::string Open(Plugin& plugin, const std::string& path, Opened* opened);

}  // namespace winhost
