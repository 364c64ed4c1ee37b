// The 16-bit-style file calls on Windows: _lopen, _lcreat, _lread, _lwrite, _llseek and
// _lclose themselves, with HFILE_ERROR (-1) as the one failure value.
#include "platform/files.h"

#include "platform/win32.h"

namespace platform {
namespace {

// GetLastError of the last failure, for FileLastErrorText; 0 for none. The host calls the
// plug-in from one thread, so one value serves.
DWORD tLastError = 0;

// Contexts keep a file handle in 16 bits, so a larger one cannot be handed out.
constexpr HFILE kHandleLimit = 32768;

FileHandle Checked(HFILE file) {
  if (file == HFILE_ERROR) return kInvalidFile;
  if (file < 0 || file >= kHandleLimit) {
    _lclose(file);
    return kInvalidFile;
  }
  return file;
}

// The counts travel as int32_t, so one call moves at most 0x7fffffff bytes.
UINT ClampedCount(uint32_t bytes) { return bytes > 0x7fffffffu ? 0x7fffffffu : bytes; }

}  // namespace

FileHandle FileOpenRead(const char* path) {
  if (path == nullptr) return kInvalidFile;
  // Compatibility sharing, as a 16-bit-style open has it: others may still read and write.
  return Checked(_lopen(path, OF_READ));
}

FileHandle FileCreate(const char* path) {
  if (path == nullptr) return kInvalidFile;
  HFILE file = _lcreat(path, 0);  // 0: a normal file, readable and writable
  if (file == HFILE_ERROR) tLastError = GetLastError();
  return Checked(file);
}

int32_t FileRead(FileHandle file, void* buffer, uint32_t bytes) {
  if (file == kInvalidFile || (buffer == nullptr && bytes != 0)) return -1;
  UINT got = _lread(file, buffer, ClampedCount(bytes));
  return got == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int32_t>(got);
}

int32_t FileWrite(FileHandle file, const void* buffer, uint32_t bytes) {
  if (file == kInvalidFile || (buffer == nullptr && bytes != 0)) return -1;
  // _lwrite with 0 bytes would truncate the file at the current position.
  if (bytes == 0) return 0;
  UINT put = _lwrite(file, static_cast<LPCCH>(buffer), ClampedCount(bytes));
  if (put != ClampedCount(bytes)) {
    // A short count without an error code is a full disk, as the 16-bit calls report it.
    tLastError = GetLastError();
    if (tLastError == 0) tLastError = ERROR_DISK_FULL;
  }
  return put == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int32_t>(put);
}

int32_t FileSeek(FileHandle file, int32_t offset, SeekOrigin origin) {
  if (file == kInvalidFile) return -1;
  LONG position = _llseek(file, offset, static_cast<int>(origin));
  return position == HFILE_ERROR ? -1 : static_cast<int32_t>(position);
}

bool FileClose(FileHandle file) {
  if (file == kInvalidFile) return false;
  if (_lclose(file) != HFILE_ERROR) return true;
  tLastError = GetLastError();
  return false;
}

std::string FileLastErrorText() {
  switch (tLastError) {
    case 0: return std::string();
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "the disk is full";
    default: break;
  }
  char text[256] = "";
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                tLastError, 0, text, sizeof(text), nullptr);
  // The system's text ends with a full stop and a line break; the message adds its own.
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == '.' || text[length - 1] == ' ')) {
    text[--length] = '\0';
  }
  if (length == 0) return "error " + std::to_string(tLastError);
  return text;
}

}  // namespace platform
