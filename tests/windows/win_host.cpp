// The Win32 test host's loading of the plug-in, its files and its save and open steps.
#include "win_host.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "support/mp3_frames.h"

namespace winhost {
namespace {

// F is deduced from the field passed in, so the cast follows the signature that win_host.h gives
// that field. A name the library does not export leaves the field null, because GetProcAddress
// returns null for it.
template <typename F>
void Take(HMODULE module, const char* name, F*& entry) {
  entry = reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Builds the value byte by byte, so p needs no alignment. Each byte is widened before its shift,
// which keeps a high p[3] out of the sign bit of an int. The bytes 44 AC 00 00 (hex) give 44100.
uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// The host's buffer for a special-data item; the plug-in writes at most 35 bytes.
constexpr size_t kItemBufferBytes = 256;

}  // namespace

// Each row is name, ordinal, argument count. The @16 in the one decorated name is the stdcall
// argument size in bytes: four 32-bit arguments.
const ExportEntry kExportTable[17] = {
    {"QueryVaroFilter", 2, 1},           {"OpenFilterOutput", 3, 7},
    {"CloseFilterOutput", 4, 1},         {"WriteFilterOutput", 5, 3},
    {"OpenFilterInput", 6, 6},           {"CloseFilterInput", 7, 1},
    {"ReadFilterInput", 8, 3},           {"FilterUnderstandsFormat", 9, 1},
    {"_ADDMsgProc@16", 10, 4},           {"FilterGetOptions", 14, 6},
    {"FilterOptions", 15, 1},            {"FilterGetFileSize", 16, 1},
    {"FilterOptionsString", 17, 2},      {"DIALOGMsgProc", 20, 4},
    {"FilterGetFirstSpecialData", 31, 2}, {"FilterGetNextSpecialData", 32, 2},
    {"FilterWriteSpecialData", 33, 5},
};

// When the library cannot be loaded, every entry point stays null, and a single missing export
// leaves just its own field null. Callers therefore test a pointer before relying on it.
Plugin::Plugin() {
  module = LoadLibraryA(PluginPath().c_str());
  if (module == nullptr) return;
  Take(module, "QueryVaroFilter", queryVaroFilter);
  Take(module, "OpenFilterOutput", openFilterOutput);
  Take(module, "CloseFilterOutput", closeFilterOutput);
  Take(module, "WriteFilterOutput", writeFilterOutput);
  Take(module, "OpenFilterInput", openFilterInput);
  Take(module, "CloseFilterInput", closeFilterInput);
  Take(module, "ReadFilterInput", readFilterInput);
  Take(module, "FilterUnderstandsFormat", filterUnderstandsFormat);
  Take(module, "_ADDMsgProc@16", addMsgProc);
  Take(module, "FilterGetOptions", filterGetOptions);
  Take(module, "FilterOptions", filterOptions);
  Take(module, "FilterGetFileSize", filterGetFileSize);
  Take(module, "FilterOptionsString", filterOptionsString);
  Take(module, "DIALOGMsgProc", dialogMsgProc);
  Take(module, "FilterGetFirstSpecialData", filterGetFirstSpecialData);
  Take(module, "FilterGetNextSpecialData", filterGetNextSpecialData);
  Take(module, "FilterWriteSpecialData", filterWriteSpecialData);
}

// The entry points lead into the library, so none may be called once this has run.
Plugin::~Plugin() {
  if (module != nullptr) FreeLibrary(module);
}

// The length limits the string to what was written into path. If no backslash is found, npos + 1
// wraps to 0 and the folder is empty, which makes PluginPath a bare file name.
std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of('\\') + 1);
}

std::string PluginPath() { return ProgramFolder() + "vrlMPEG.flt"; }

// The process id separates test programs running at once, and the serial separates folders within
// one process. GetTempPathA ends its result with a backslash, so the format adds none before the
// name.
TempFolder::TempFolder() {
  char base[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, base);
  static unsigned serial = 0;
  char name[MAX_PATH];
  std::snprintf(name, sizeof(name), "%svrlwin-%lu-%u", base,
                static_cast<unsigned long>(GetCurrentProcessId()), ++serial);
  CreateDirectoryA(name, nullptr);
  path_ = name;
}

// Deletes plain files only; the attribute test also passes over the "." and ".." entries.
// RemoveDirectoryA removes only an empty folder, so a subfolder made by a test would keep the
// whole folder in place.
TempFolder::~TempFolder() {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) DeleteFileA(File(found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    // The search handle is closed first, since an open one can keep the folder from being removed.
    FindClose(search);
  }
  RemoveDirectoryA(path_.c_str());
}

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first in the expression so that the file is closed even after a short write. Its
  // result counts too, as buffered bytes may fail only when flushed.
  return std::fclose(file) == 0 && ok;
}

// Walks the chunks after the 12-byte RIFF header and returns at the first "data" chunk that
// follows a format. On false, pcm may already hold the channels and rate.
bool ReadWav16(const std::string& path, Pcm* pcm) {
  std::vector<unsigned char> bytes = testing_support::ReadFileBytes(path);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return false;
  }
  bool haveFormat = false;
  // The condition guarantees a whole 8-byte chunk header, so the subtraction of body below cannot
  // wrap.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const unsigned char* chunk = bytes.data() + at;
    size_t length = Le32(chunk + 4);
    size_t body = at + 8;
    // A chunk that claims more than the file holds is cut to the bytes present, so a truncated
    // file still yields its samples.
    if (length > bytes.size() - body) length = bytes.size() - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16) {
      // Offsets count from the chunk header: the format tag is at 8, channels at 10, rate at 12
      // and bits per sample at 22.
      if (Le16(chunk + 8) != 1 || Le16(chunk + 22) != 16) return false;  // 16-bit PCM only
      pcm->channels = static_cast<int16_t>(Le16(chunk + 10));
      pcm->rateHz = static_cast<int32_t>(Le32(chunk + 12));
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && haveFormat) {
      pcm->samples.resize(length / 2);
      std::memcpy(pcm->samples.data(), bytes.data() + body, pcm->samples.size() * 2);
      return true;
    }
    // RIFF chunks are padded to even length. A 5-byte chunk at 12 has its body at 20, and the next
    // chunk starts at 26.
    at = body + length + (length & 1);
  }
  return false;
}

Pcm MakeTone(int32_t rateHz, int16_t channels, double seconds) {
  Pcm pcm;
  pcm.rateHz = rateHz;
  pcm.channels = channels;
  const size_t frames = static_cast<size_t>(seconds * rateHz);
  const double kPi = 3.14159265358979323846;
  // One running phase per channel, so channels may be 1 or 2 at most.
  double phase[2] = {0, 0};
  for (size_t i = 0; i < frames; ++i) {
    double t = double(i) / double(frames);
    for (int c = 0; c < channels; ++c) {
      // A sweep from 200 Hz up to a fifth of the rate, the second channel a little higher.
      double hz = (200.0 + t * (rateHz / 5.0)) * (c == 0 ? 1.0 : 1.25);
      // Adding up the phase keeps the wave continuous while the frequency changes; computing it
      // from hz and the time alone would give a different sweep.
      phase[c] += 2 * kPi * hz / rateHz;
      pcm.samples.push_back(static_cast<int16_t>(std::lround(12000.0 * std::sin(phase[c]))));
    }
  }
  return pcm;
}

// The text ends at the first null or at the end of data, so an unterminated item is not read past
// its end. A DISP item of 4 bytes or fewer gives an empty string.
std::string SongItem::Text() const {
  size_t skip = chunkId == "DISP" ? 4 : 0;
  if (data.size() <= skip) return std::string();
  return std::string(data.data() + skip, strnlen(data.data() + skip, data.size() - skip));
}

// The null is stored as part of data because Save hands over only a pointer, with no size.
SongItem InfoItem(const char* chunkId, const std::string& text) {
  SongItem item{"INFO", chunkId, std::vector<char>(text.begin(), text.end())};
  item.data.push_back('\0');
  return item;
}

// The explicit length 4 is needed: without it the string would stop at the first null and hold
// just one byte.
SongItem DispItem(const std::string& title) {
  // The clipboard format 1 (plain text) ahead of the text.
  std::string data = std::string("\1\0\0\0", 4) + title;
  SongItem item{"WAVE", "DISP", std::vector<char>(data.begin(), data.end())};
  item.data.push_back('\0');
  return item;
}

// Song information goes in before the first PCM block. Once the open succeeds, every way out
// closes the handle. pcm.channels must be at least 1, as the frame size is a divisor.
std::string Save(Plugin& plugin, const std::string& path, const Pcm& pcm, uint32_t word,
                 const std::vector<SongItem>& items) {
  const int32_t frameBytes = pcm.channels * 2;
  const int32_t totalBytes = static_cast<int32_t>(pcm.samples.size() * 2);
  int32_t blockSize = 0;
  uint32_t handle = plugin.openFilterOutput(path.c_str(), pcm.rateHz, 16, pcm.channels,
                                            totalBytes, &blockSize, word);
  if (handle == 0) return "OpenFilterOutput refused the save";
  if (!items.empty() && plugin.filterWriteSpecialData == nullptr) {
    plugin.closeFilterOutput(handle);
    return "FilterWriteSpecialData is not exported";
  }
  for (const SongItem& item : items) {
    plugin.filterWriteSpecialData(handle, item.listType.c_str(), item.chunkId.c_str(),
                                  item.data.data(), 0);
  }
  // Rounds the block down to whole sample frames: 4610 bytes of 16-bit stereo become 1152 frames,
  // or 4608 bytes. A block size smaller than one frame falls back to 4096 frames.
  const int32_t blockFrames = blockSize >= frameBytes ? blockSize / frameBytes : 4096;
  const auto* bytes = reinterpret_cast<const unsigned char*>(pcm.samples.data());
  std::string error;
  for (int32_t done = 0; done < totalBytes;) {
    int32_t chunk = totalBytes - done < blockFrames * frameBytes ? totalBytes - done : blockFrames * frameBytes;
    if (plugin.writeFilterOutput(handle, bytes + done, chunk) != chunk) {
      error = "WriteFilterOutput took less than a whole block";
      break;
    }
    done += chunk;
  }
  plugin.closeFilterOutput(handle);
  return error;
}

// Fills opened as it goes, so after an error it keeps what was gathered up to then. Samples and
// items are appended, so a fresh Opened is needed for each call.
std::string Open(Plugin& plugin, const std::string& path, Opened* opened) {
  opened->understands = plugin.filterUnderstandsFormat(path.c_str());
  if (opened->understands == 0) return "FilterUnderstandsFormat said no";
  uint32_t handle = plugin.openFilterInput(path.c_str(), &opened->rateHz, &opened->bits,
                                           &opened->channels, 0, &opened->blockSize);
  if (handle == 0) return "OpenFilterInput refused the file";
  opened->sizeBytes = plugin.filterGetFileSize(handle);
  opened->options = plugin.filterOptions(handle);
  char description[256] = {};
  opened->optionsFromString = plugin.filterOptionsString(handle, description);
  opened->description = description;

  SpecialData item{};
  // One buffer serves every item, so each item's bytes are copied into a SongItem before the next
  // is requested.
  char buffer[kItemBufferBytes];
  item.dataBuffer = buffer;
  // A host asks for song information only where the plug-in offers it.
  const bool offersSongInformation =
      plugin.filterGetFirstSpecialData != nullptr && plugin.filterGetNextSpecialData != nullptr;
  for (uint32_t more = offersSongInformation ? plugin.filterGetFirstSpecialData(handle, &item) : 0;
       more != 0; more = plugin.filterGetNextSpecialData(handle, &item)) {
    SongItem song{item.listType, item.chunkId, std::vector<char>(buffer, buffer + item.dataLength)};
    opened->items.push_back(song);
    if (opened->items.size() > 32) break;  // a runaway sequence is a failure, not a hang
  }

  std::vector<unsigned char> block(opened->blockSize > 0 ? size_t(opened->blockSize) : 16384);
  std::string error;
  for (;;) {
    int32_t got = plugin.readFilterInput(handle, block.data(), static_cast<int32_t>(block.size()));
    // A negative count ends the reading just as 0 does, without an error.
    if (got <= 0) break;
    // Checked before the copy below, which would otherwise read past block or split a 16-bit
    // sample.
    if (got % 2 != 0 || size_t(got) > block.size()) {
      error = "ReadFilterInput gave an odd or oversized count";
      break;
    }
    // Counted in samples, not bytes: a read of 4608 bytes adds 2304 entries.
    size_t at = opened->samples.size();
    opened->samples.resize(at + size_t(got) / 2);
    std::memcpy(opened->samples.data() + at, block.data(), size_t(got));
  }
  plugin.closeFilterInput(handle);
  return error;
}

}  // namespace winhost
