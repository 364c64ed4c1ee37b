// Private-profile (INI) calls natively: the file is read whole for every call, and every
// write builds the new text and puts it in place with one rename, so a reader (or a
// crash) sees either the old file or the new one, never half of each.
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr const char* kProfileSubdir = "vrlmpeg";
constexpr const char kUtf8Mark[] = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& text, size_t begin, size_t end) {
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// ASCII-only folding: the result must not depend on the process's locale.
char Folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const char* b) {
  size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (Folded(a[i]) != Folded(b[i])) return false;
  }
  return true;
}

// Names and values given by callers are trimmed as the file's are, so " Key " finds "Key".
std::string TrimmedArgument(const char* text) { return Trimmed(text, 0, std::strlen(text)); }

// One line of the file as it stood, without its line end, and what it is.
struct Line {
  enum class Kind { Section, Key, Other };
  std::string text;
  Kind kind = Kind::Other;
  std::string name;   // the section's or the key's name, trimmed
  std::string value;  // a key's value, trimmed
};

Line ParseLine(std::string text) {
  Line line;
  line.text = std::move(text);
  const std::string& t = line.text;
  size_t start = 0;
  while (start < t.size() && IsBlank(t[start])) ++start;
  if (start == t.size() || t[start] == ';') return line;  // blank line or comment
  if (t[start] == '[') {
    size_t close = t.find(']', start);
    size_t end = close == std::string::npos ? t.size() : close;
    line.kind = Line::Kind::Section;
    line.name = Trimmed(t, start + 1, end);
    return line;
  }
  size_t equals = t.find('=', start);
  if (equals == std::string::npos) return line;  // not a key: kept, never matched
  line.kind = Line::Kind::Key;
  line.name = Trimmed(t, start, equals);
  line.value = Trimmed(t, equals + 1, t.size());
  return line;
}

struct Document {
  bool hasUtf8Mark = false;
  std::vector<Line> lines;
};

Document ParseDocument(const std::string& bytes) {
  Document document;
  size_t position = 0;
  if (bytes.compare(0, 3, kUtf8Mark) == 0) {
    document.hasUtf8Mark = true;
    position = 3;
  }
  while (position < bytes.size()) {
    size_t newline = bytes.find('\n', position);
    size_t end = newline == std::string::npos ? bytes.size() : newline;
    size_t textEnd = (end > position && bytes[end - 1] == '\r') ? end - 1 : end;
    document.lines.push_back(ParseLine(bytes.substr(position, textEnd - position)));
    position = newline == std::string::npos ? bytes.size() : newline + 1;
  }
  return document;
}

std::string Serialized(const Document& document) {
  std::string bytes = document.hasUtf8Mark ? kUtf8Mark : "";
  for (const Line& line : document.lines) {
    bytes += line.text;
    bytes += "\r\n";
  }
  return bytes;
}

// The half-open range of lines [first, last) that belong to the section whose header is
// at index header (the lines up to the next header).
size_t SectionEnd(const Document& document, size_t header) {
  size_t end = header + 1;
  while (end < document.lines.size() && document.lines[end].kind != Line::Kind::Section) ++end;
  return end;
}

// Calls visit(index) for every key line named key inside every section named section,
// in file order, until visit returns false.
template <typename Visit>
void ForEachKey(const Document& document, const char* section, const char* key, Visit visit) {
  for (size_t i = 0; i < document.lines.size(); ++i) {
    const Line& header = document.lines[i];
    if (header.kind != Line::Kind::Section || !SameName(header.name, section)) continue;
    size_t end = SectionEnd(document, i);
    for (size_t k = i + 1; k < end; ++k) {
      const Line& line = document.lines[k];
      if (line.kind == Line::Kind::Key && SameName(line.name, key) && !visit(k)) return;
    }
  }
}

// Where the settings file lives: a name with a folder in it is taken as it is; a bare
// name goes into the first configured folder.
bool ProfileFolder(std::string& folder) {
  const char* dir = std::getenv("VRLMPEG_PROFILE_DIR");
  if (dir != nullptr && dir[0] != '\0') {
    folder = dir;
    return true;
  }
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') {  // a relative value is to be ignored
    folder = std::string(config) + "/" + kProfileSubdir;
    return true;
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    folder = std::string(home) + "/.config/" + kProfileSubdir;
    return true;
  }
  return false;
}

bool ProfilePath(const char* fileName, std::string& path) {
  if (fileName == nullptr || fileName[0] == '\0') return false;
  if (std::strchr(fileName, '/') != nullptr) {
    path = fileName;
    return true;
  }
  std::string folder;
  if (!ProfileFolder(folder)) return false;
  path = folder + "/" + fileName;
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool MakeFolders(const std::string& folder) {
  struct stat info{};
  if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  std::string parent = FolderOf(folder);
  if (parent != folder && !MakeFolders(parent)) return false;
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

enum class LoadResult { Loaded, Missing, Failed };

LoadResult LoadFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  int descriptor;
  do {
    descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return errno == ENOENT ? LoadResult::Missing : LoadResult::Failed;
  char chunk[4096];
  for (;;) {
    ssize_t got = read(descriptor, chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(descriptor);
      return LoadResult::Failed;
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  close(descriptor);
  return LoadResult::Loaded;
}

bool WriteAll(int descriptor, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(descriptor, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// Writes the new contents to a temporary file beside the old one and renames it over
// the old one; on any failure the temporary file goes and the old file stays as it was.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
  std::string folder = FolderOf(path);
  if (!MakeFolders(folder)) return false;
  std::string temporary = path + ".XXXXXX";
  int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) return false;

  struct stat old{};
  mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  bool written = fchmod(descriptor, mode) == 0 && WriteAll(descriptor, bytes) &&
                 fsync(descriptor) == 0;
  written = (close(descriptor) == 0) && written;
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  int folderDescriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderDescriptor >= 0) {
    fsync(folderDescriptor);  // makes the rename itself durable; best effort
    close(folderDescriptor);
  }
  return true;
}

// A line break inside a name or value would split it into lines of its own and let
// the text plant other keys or sections in the file.
bool HasLineBreak(const char* text) {
  return text != nullptr && std::strpbrk(text, "\r\n") != nullptr;
}

// The value of key in section, without its enclosing quotes; false when absent.
bool FindValue(const char* section, const char* key, const char* fileName, std::string& value) {
  if (section == nullptr || key == nullptr) return false;
  std::string path;
  std::string bytes;
  if (!ProfilePath(fileName, path) || LoadFile(path, bytes) != LoadResult::Loaded) return false;
  Document document = ParseDocument(bytes);
  std::string wantedSection = TrimmedArgument(section);
  std::string wantedKey = TrimmedArgument(key);
  bool found = false;
  ForEachKey(document, wantedSection.c_str(), wantedKey.c_str(), [&](size_t index) {
    value = document.lines[index].value;
    found = true;
    return false;
  });
  if (!found) return false;
  // A value in matching quotes is read without them.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return true;
}

}  // namespace

uint32_t ProfileGetString(const char* section, const char* key, const char* defaultValue,
                          char* out, uint32_t outSize, const char* fileName) {
  if (out == nullptr || outSize == 0) return 0;
  std::string value;
  if (!FindValue(section, key, fileName, value)) {
    value = defaultValue == nullptr ? "" : defaultValue;
    while (!value.empty() && IsBlank(value.back())) value.pop_back();
  }
  size_t length = value.size() < outSize - 1 ? value.size() : outSize - 1;
  std::memcpy(out, value.data(), length);
  out[length] = '\0';
  return static_cast<uint32_t>(length);
}

uint32_t ProfileGetInt(const char* section, const char* key, int32_t defaultValue,
                       const char* fileName) {
  std::string value;
  if (!FindValue(section, key, fileName, value) || value.empty()) {
    return static_cast<uint32_t>(defaultValue);
  }
  size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  uint32_t total = 0;  // unsigned arithmetic: wraps modulo 2^32 instead of overflowing
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    total = total * 10u + static_cast<uint32_t>(value[i] - '0');
  }
  return negative ? 0u - total : total;
}

bool ProfileWriteString(const char* section, const char* key, const char* value,
                        const char* fileName) {
  if (section == nullptr || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
    return false;
  }
  std::string path;
  if (!ProfilePath(fileName, path)) return false;
  std::string bytes;
  LoadResult loaded = LoadFile(path, bytes);
  if (loaded == LoadResult::Failed) return false;
  Document document = ParseDocument(bytes);
  std::string wantedSection = TrimmedArgument(section);
  std::vector<Line>& lines = document.lines;

  if (key == nullptr) {  // delete the whole section, every copy of it
    bool removed = false;
    for (size_t i = 0; i < lines.size();) {
      if (lines[i].kind == Line::Kind::Section && SameName(lines[i].name, wantedSection.c_str())) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i),
                    lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(document, i)));
        removed = true;
      } else {
        ++i;
      }
    }
    return !removed || ReplaceFile(path, Serialized(document));
  }

  std::string wantedKey = TrimmedArgument(key);
  if (wantedKey.empty() || wantedKey.find('=') != std::string::npos) return false;
  std::vector<size_t> matches;
  ForEachKey(document, wantedSection.c_str(), wantedKey.c_str(), [&](size_t index) {
    matches.push_back(index);
    return true;
  });

  if (value == nullptr) {  // delete the key
    if (matches.empty()) return true;
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    return ReplaceFile(path, Serialized(document));
  }

  std::string newValue = TrimmedArgument(value);
  if (!matches.empty()) {
    // The first copy is the one readers see; it keeps its own spelling of the key.
    Line& line = lines[matches.front()];
    line = ParseLine(line.name + "=" + newValue);
    return ReplaceFile(path, Serialized(document));
  }

  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != Line::Kind::Section || !SameName(lines[i].name, wantedSection.c_str())) {
      continue;
    }
    // A new key goes behind the section's last key, ahead of blank lines and comments
    // that lead into the next section.
    size_t end = SectionEnd(document, i);
    size_t at = i + 1;
    for (size_t k = i + 1; k < end; ++k) {
      if (lines[k].kind == Line::Kind::Key) at = k + 1;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                 ParseLine(wantedKey + "=" + newValue));
    return ReplaceFile(path, Serialized(document));
  }

  if (!lines.empty() && lines.back().text.find_first_not_of(" \t") != std::string::npos) {
    lines.push_back(ParseLine(""));
  }
  lines.push_back(ParseLine("[" + wantedSection + "]"));
  lines.push_back(ParseLine(wantedKey + "=" + newValue));
  return ReplaceFile(path, Serialized(document));
}

}  // namespace platform
