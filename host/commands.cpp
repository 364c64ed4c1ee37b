// vrlhost's commands: save a WAV as MP3, open an MP3 as WAV, and the questions, all
// through the plug-in's entry points. Output goes to a temporary file beside the target,
// renamed into place only when everything succeeded, so a failure leaves no partial file.
#include "host/commands.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/wav.h"
#include "vrl/version.h"

namespace host {
namespace {

constexpr int kMaxSongItems = 64;   // far more than an ID3v1 tag can deliver
constexpr size_t kItemBufferBytes = 64;  // the plug-in writes at most 35 bytes per item

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A temporary file beside target, so that the final rename stays on one file system.
class TempOutput {
 public:
  explicit TempOutput(const std::string& target) : target_(target) {}
  ~TempOutput() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  bool Create(std::string& error) {
    std::string pattern = target_ + ".part-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
      error = "cannot write " + target_ + ": " + std::strerror(errno);
      return false;
    }
    // mkstemp makes the file private; the result gets the modes any new file would.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    path_ = pattern;
    return true;
  }
  bool Commit(std::string& error) {
    if (rename(path_.c_str(), target_.c_str()) != 0) {
      error = "cannot write " + target_ + ": " + std::strerror(errno);
      return false;
    }
    path_.clear();
    return true;
  }
  const std::string& path() const { return path_; }

 private:
  std::string target_;
  std::string path_;
};

class Progress {
 public:
  Progress(const char* what, int64_t total) : what_(what), total_(total), shown_(isatty(2)) {}
  void Update(int64_t done) {
    if (!shown_ || total_ <= 0) return;
    int percent = static_cast<int>(done * 100 / total_);
    if (percent == last_) return;
    last_ = percent;
    std::fprintf(stderr, "\r%s %3d%%", what_, percent > 100 ? 100 : percent);
  }
  ~Progress() {
    if (shown_ && last_ >= 0) std::fprintf(stderr, "\n");
  }

 private:
  const char* what_;
  int64_t total_;
  bool shown_;
  int last_ = -1;
};

std::vector<SongItem> CollectSongItems(Plugin& plugin, uint32_t handle) {
  std::vector<SongItem> items;
  if (plugin.filterGetFirstSpecialData == nullptr || plugin.filterGetNextSpecialData == nullptr) {
    return items;
  }
  char buffer[kItemBufferBytes];
  SpecialData record{};
  record.dataBuffer = buffer;
  uint32_t more = plugin.filterGetFirstSpecialData(handle, &record);
  while (more != 0 && items.size() < kMaxSongItems) {
    size_t length = record.dataLength < sizeof(buffer) ? record.dataLength : sizeof(buffer);
    items.push_back(SongItem{std::string(record.listType, strnlen(record.listType, 4)),
                             std::string(record.chunkId, strnlen(record.chunkId, 4)),
                             std::vector<uint8_t>(buffer, buffer + length)});
    std::memset(buffer, 0, sizeof(buffer));
    more = plugin.filterGetNextSpecialData(handle, &record);
  }
  return items;
}

std::string ItemText(const SongItem& item) {
  // A DISP chunk starts with its 32-bit clipboard format; the text follows.
  size_t start = item.chunkId == "DISP" ? 4 : 0;
  if (item.data.size() <= start) return std::string();
  const char* text = reinterpret_cast<const char*>(item.data.data() + start);
  return std::string(text, strnlen(text, item.data.size() - start));
}

// The plug-in hands song information in Windows-1252, its host's code page; a terminal
// shows the character set of the user's locale (LC_ALL, LC_CTYPE, LANG). Each byte is
// one character and is converted on its own, '?' standing for one that the set lacks.
std::string InLocaleCharset(const std::string& cp1252) {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  const char* charset = locale != static_cast<locale_t>(0) ? nl_langinfo_l(CODESET, locale) : "ASCII";
  iconv_t convert = iconv_open(charset, "CP1252");
  if (locale != static_cast<locale_t>(0)) freelocale(locale);
  std::string out;
  for (char c : cp1252) {
    char converted[8];
    char* in = &c;
    char* at = converted;
    size_t inLeft = 1, outLeft = sizeof(converted);
    if (static_cast<unsigned char>(c) < 0x80) {
      out += c;
    } else if (convert != reinterpret_cast<iconv_t>(-1) &&
               iconv(convert, &in, &inLeft, &at, &outLeft) != static_cast<size_t>(-1)) {
      out.append(converted, static_cast<size_t>(at - converted));
    } else {
      out += '?';
    }
  }
  if (convert != reinterpret_cast<iconv_t>(-1)) iconv_close(convert);
  return out;
}

void SetDialogScript(const std::string& script) {
  if (!script.empty()) setenv("VRLMPEG_DIALOG_SCRIPT", script.c_str(), 1);
}

// During a save the plug-in shows a box only when the save went wrong: a file write that
// failed ("Saving MP3"), an encoder that took nothing ("Writing"). The native platform logs
// every box to $VRLMPEG_DIALOG_LOG, so the save watches that log: the user's own, or else
// a private one in a private folder of the temporary directory, gone afterwards. It must
// not lie beside the output: a full disk there would swallow the very box that reports
// it. Boxes of the options dialog, which the open may run, come before the watch starts.
class SaveBoxWatch {
 public:
  SaveBoxWatch() {
    const char* user = std::getenv(kLogVariable);
    if (user != nullptr && *user != '\0') {
      path_ = user;
      return;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vrlhost-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      error_ = "cannot make a folder for the plug-in's messages in " + pattern.substr(0, pattern.rfind('/')) +
               ": " + std::strerror(errno);
      return;
    }
    folder_ = pattern;
    path_ = folder_ + "/boxes.jsonl";
    setenv(kLogVariable, path_.c_str(), 1);
  }
  ~SaveBoxWatch() {
    if (folder_.empty()) return;
    unlink(path_.c_str());
    rmdir(folder_.c_str());
    unsetenv(kLogVariable);
  }
  // Why the save cannot be watched; empty when it can. A save that cannot be watched is
  // not started, since its failures would go unseen.
  const std::string& error() const { return error_; }
  // From here on every box counts.
  void Start() {
    struct stat info;
    offset_ = !path_.empty() && stat(path_.c_str(), &info) == 0 ? info.st_size : 0;
  }
  // "caption: text" of the first box logged since Start; empty when none.
  std::string FirstBox() const {
    FILE* file = path_.empty() ? nullptr : std::fopen(path_.c_str(), "rb");
    if (file == nullptr) return std::string();
    std::fseek(file, static_cast<long>(offset_), SEEK_SET);
    std::string found;
    char line[8192];
    while (found.empty() && std::fgets(line, sizeof(line), file) != nullptr) {
      const std::string event(line);
      if (event.find("\"event\":\"message_box\"") == std::string::npos) continue;
      const std::string caption = JsonField(event, "caption");
      found = (caption.empty() ? std::string() : caption + ": ") + JsonField(event, "text");
    }
    std::fclose(file);
    return found;
  }

 private:
  static constexpr const char* kLogVariable = "VRLMPEG_DIALOG_LOG";

  // The string value of a field of one logged JSON object, its escapes undone (the log
  // writes \", \\ and \u00XX).
  static std::string JsonField(const std::string& event, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    size_t at = event.find(key);
    if (at == std::string::npos) return std::string();
    std::string value;
    for (at += key.size(); at < event.size() && event[at] != '"'; ++at) {
      if (event[at] != '\\' || at + 1 >= event.size()) {
        value += event[at];
      } else if (event[at + 1] == 'u' && at + 5 < event.size()) {
        value += static_cast<char>(std::strtoul(event.substr(at + 2, 4).c_str(), nullptr, 16));
        at += 5;
      } else {
        value += event[++at];
      }
    }
    return value;
  }

  std::string path_;
  std::string folder_;  // the private log's folder; empty for the user's own log
  std::string error_;
  off_t offset_ = 0;
};

// What the box said, speaking of the target rather than the temporary file behind it.
std::string AboutTarget(std::string text, const std::string& temporary, const std::string& target) {
  for (size_t at; (at = text.find(temporary)) != std::string::npos;) {
    text.replace(at, temporary.size(), target);
  }
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';  // the error stays one line
  }
  return text;
}

bool HasSaveEntries(const Plugin& p) {
  return p.openFilterOutput && p.writeFilterOutput && p.closeFilterOutput;
}

bool HasOpenEntries(const Plugin& p) {
  return p.filterUnderstandsFormat && p.openFilterInput && p.readFilterInput && p.closeFilterInput;
}

}  // namespace

int Fail(const std::string& message) {
  std::fprintf(stderr, "vrlhost: %s\n", message.c_str());
  return 1;
}

int Describe(Plugin& plugin) {
  FilterDescription description{};
  plugin.queryVaroFilter(&description);
  auto text = [](const char* field, size_t width) { return std::string(field, strnlen(field, width)); };
  std::printf("short name: %s\n", text(description.shortName, sizeof(description.shortName)).c_str());
  std::printf("long name: %s\n", text(description.longName, sizeof(description.longName)).c_str());
  std::printf("extension: %s\n", text(description.extension, sizeof(description.extension)).c_str());
  std::printf("block size: %d\n", description.blockSize);
  std::printf("capabilities: 0x%x\n", description.capabilities);
  // The release's version: the same number the Windows DLL's version resource carries.
  std::printf("version: %s\n", VRL_VERSION_TEXT);
  return 0;
}

int Encode(Plugin& plugin, const std::string& in, const std::string& out, uint32_t word,
           const std::string& dialogScript) {
  if (!HasSaveEntries(plugin)) return Fail("the plug-in cannot save files");
  if (!FileExists(in)) return Fail("file not found: " + in);
  std::string error;
  WavReader wav;
  if (!wav.Open(in, error)) return Fail(error);
  std::vector<SongItem> items = ReadSongItems(in);

  TempOutput output(out);
  if (!output.Create(error)) return Fail(error);
  SetDialogScript(dialogScript);
  SaveBoxWatch boxes;
  if (!boxes.error().empty()) return Fail(boxes.error());
  FilterDescription description{};
  plugin.queryVaroFilter(&description);

  const int frameBytes = wav.channels() * wav.bytesPerSample();
  const int64_t totalBytes = wav.frames() * frameBytes;
  int32_t blockSize = 0;
  uint32_t handle = plugin.openFilterOutput(
      output.path().c_str(), wav.rateHz(), static_cast<int16_t>(wav.isFloat() ? 32 : 16),
      static_cast<int16_t>(wav.channels()),
      static_cast<int32_t>(totalBytes > INT32_MAX ? INT32_MAX : totalBytes), &blockSize, word);
  if (handle == 0) {
    // Only a cancelled options dialog leaves the block size unwritten.
    if (word == 0 && blockSize == 0) return Fail("options cancelled: nothing was saved");
    if (word == 0) return Fail("the plug-in cannot save this audio with the options chosen");
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%08x", word);
    return Fail(std::string("the plug-in cannot save this audio with options ") + hex);
  }
  boxes.Start();
  for (const SongItem& item : items) {
    // The plug-in reads a chunk's text up to its terminator and a DISP chunk's 4-byte
    // format first; a chunk of the file may have neither, so zeros follow every one.
    std::vector<uint8_t> data = item.data;
    data.insert(data.end(), 4, 0);
    plugin.filterWriteSpecialData(handle, item.listType.c_str(), item.chunkId.c_str(),
                                  data.data(), 0);
  }

  // Blocks of the size the plug-in asked for, a whole number of sample frames each.
  int64_t blockFrames = blockSize > frameBytes ? blockSize / frameBytes : 4096;
  std::vector<uint8_t> block(static_cast<size_t>(blockFrames * frameBytes));
  Progress progress("encoding", totalBytes);
  int64_t done = 0;
  bool writeFailed = false;
  for (;;) {
    int64_t frames = wav.Read(block.data(), blockFrames);
    if (frames <= 0) break;
    int32_t bytes = static_cast<int32_t>(frames * frameBytes);
    if (plugin.writeFilterOutput(handle, block.data(), bytes) != bytes) {
      writeFailed = true;
      break;
    }
    done += bytes;
    progress.Update(done);
  }
  plugin.closeFilterOutput(handle);
  // A failure met at close (the flush, the tag, a segment finished late) shows only in the
  // plug-in's box.
  const std::string boxText = AboutTarget(boxes.FirstBox(), output.path(), out);
  if (!boxText.empty()) {
    return Fail("writing " + out + " failed and nothing was saved; the plug-in reported: " + boxText);
  }
  if (writeFailed) return Fail("writing " + out + " failed: the plug-in took no more audio");
  if (!output.Commit(error)) return Fail(error);
  return 0;
}

int Decode(Plugin& plugin, const std::string& in, const std::string& out) {
  if (!HasOpenEntries(plugin)) return Fail("the plug-in cannot open files");
  if (!FileExists(in)) return Fail("file not found: " + in);
  if (plugin.filterUnderstandsFormat(in.c_str()) == 0) return Fail("not an MP3 file: " + in);
  int32_t rateHz = 0, blockSize = 0;
  int16_t bits = 0, channels = 0;
  uint32_t handle = plugin.openFilterInput(in.c_str(), &rateHz, &bits, &channels, 0, &blockSize);
  if (handle == 0) return Fail("cannot open MP3 file: " + in);
  int64_t expected = plugin.filterGetFileSize ? plugin.filterGetFileSize(handle) : 0;
  std::vector<SongItem> items = CollectSongItems(plugin, handle);

  std::string error;
  TempOutput output(out);
  WavWriter wav;
  if (!output.Create(error) || !wav.Open(output.path(), rateHz, channels, items)) {
    plugin.closeFilterInput(handle);
    return Fail(error.empty() ? "cannot write " + out : error);
  }
  std::vector<uint8_t> block(blockSize > 0 ? size_t(blockSize) : 16384);
  Progress progress("decoding", expected);
  int64_t done = 0;
  bool ok = true;
  for (;;) {
    int32_t got = plugin.readFilterInput(handle, block.data(), static_cast<int32_t>(block.size()));
    if (got <= 0) break;
    if (!wav.Write(block.data(), size_t(got))) {
      ok = false;
      break;
    }
    done += got;
    progress.Update(done < expected ? done : expected);
  }
  plugin.closeFilterInput(handle);
  if (!ok || !wav.Finish()) return Fail("writing " + out + " failed (disk full?)");
  if (!output.Commit(error)) return Fail(error);
  return 0;
}

int Info(Plugin& plugin, const std::string& file) {
  if (!HasOpenEntries(plugin)) return Fail("the plug-in cannot open files");
  if (!FileExists(file)) return Fail("file not found: " + file);
  uint32_t understands = plugin.filterUnderstandsFormat(file.c_str());
  std::printf("understands: %u\n", understands);
  if (understands == 0) return Fail("not an MP3 file: " + file);
  int32_t rateHz = 0, blockSize = 0;
  int16_t bits = 0, channels = 0;
  uint32_t handle = plugin.openFilterInput(file.c_str(), &rateHz, &bits, &channels, 0, &blockSize);
  if (handle == 0) return Fail("cannot open MP3 file: " + file);
  // The plug-in's longest description is 22 characters; the host's buffer is roomier.
  char description[256] = {0};
  uint32_t word = plugin.filterOptionsString ? plugin.filterOptionsString(handle, description) : 0;
  std::printf("description: %s\n", description);
  std::printf("options: 0x%08x\n", plugin.filterOptions ? plugin.filterOptions(handle) : word);
  std::printf("size: %d\n", plugin.filterGetFileSize ? plugin.filterGetFileSize(handle) : 0);
  std::printf("rate: %d\n", rateHz);
  std::printf("bits: %d\n", bits);
  std::printf("channels: %d\n", channels);
  for (const SongItem& item : CollectSongItems(plugin, handle)) {
    std::printf("tag %s/%s: %s\n", item.listType.c_str(), item.chunkId.c_str(),
                InLocaleCharset(ItemText(item)).c_str());
  }
  plugin.closeFilterInput(handle);
  return 0;
}

int Options(Plugin& plugin, int32_t rateHz, int32_t channels, int32_t bits, uint32_t word,
            const std::string& dialogScript) {
  if (plugin.filterGetOptions == nullptr) return Fail("the plug-in has no options dialog");
  SetDialogScript(dialogScript);
  uint32_t result = plugin.filterGetOptions(nullptr, static_cast<HINSTANCE>(plugin.module), rateHz,
                                            channels, bits, word);
  std::printf("0x%08x\n", result);
  return 0;
}

}  // namespace host
