// The 16-bit-style file calls (_lopen, _lcreat, _lread, _lwrite, _llseek, _lclose):
// small integer handles, -1 on every failure, no exceptions and no buffering of ours.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

using FileHandle = int32_t;
constexpr FileHandle kInvalidFile = -1;

enum class SeekOrigin : int32_t { Begin = 0, Current = 1, End = 2 };

// Opens an existing file for reading.
FileHandle FileOpenRead(const char* path);
// Creates a file, or truncates an existing one to length 0, for reading and writing.
FileHandle FileCreate(const char* path);
// Bytes read (0 at the end of the file) or -1.
int32_t FileRead(FileHandle file, void* buffer, uint32_t bytes);
// Bytes written or -1; fewer than asked means the device is full.
int32_t FileWrite(FileHandle file, const void* buffer, uint32_t bytes);
// The new position from the start of the file, or -1.
int32_t FileSeek(FileHandle file, int32_t offset, SeekOrigin origin);
// Releases the handle. false when it was not open, or when the system reports at the
// close that written bytes did not reach the file (as network file systems do); then
// FileLastErrorText says why.
bool FileClose(FileHandle file);
// Why the last file call of this thread that failed or wrote short did so, as a few words
// for a message ("the disk is full"); empty when none has failed.
std::string FileLastErrorText();

}  // namespace platform
