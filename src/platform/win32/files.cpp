// The 16-bit-style file calls on Windows: _lopen, _lcreat, _lread, _lwrite, _llseek and
// _lclose themselves, with HFILE_ERROR (-1) as the one failure value.
#include "platform/files.h"

#include "platform/win32.h"

namespace platform {
namespace {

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
  return Checked(_lcreat(path, 0));  // 0: a normal file, readable and writable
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
  return put == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int32_t>(put);
}

int32_t FileSeek(FileHandle file, int32_t offset, SeekOrigin origin) {
  if (file == kInvalidFile) return -1;
  LONG position = _llseek(file, offset, static_cast<int>(origin));
  return position == HFILE_ERROR ? -1 : static_cast<int32_t>(position);
}

bool FileClose(FileHandle file) {
  if (file == kInvalidFile) return false;
  return _lclose(file) != HFILE_ERROR;
}

}  // namespace platform
