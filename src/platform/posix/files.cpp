// The 16-bit-style file calls over POSIX descriptors. Only descriptors opened here are
// accepted, and only those that fit the 16 bits in which the contexts keep a handle.
#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

// The errno of the last failure on this thread, for FileLastErrorText; 0 for none.
thread_local int tLastError = 0;

// Contexts store a file handle as int16_t, so a larger descriptor cannot be handed out.
constexpr int kHandleLimit = 32768;

struct OpenFiles {
  std::mutex mutex;
  std::bitset<kHandleLimit> ours;
};

OpenFiles& TheOpenFiles() {
  static OpenFiles files;
  return files;
}

bool IsOurs(FileHandle file) {
  if (file < 0 || file >= kHandleLimit) return false;
  OpenFiles& files = TheOpenFiles();
  std::lock_guard<std::mutex> guard(files.mutex);
  return files.ours.test(static_cast<size_t>(file));
}

FileHandle Adopt(int descriptor) {
  if (descriptor < 0) return kInvalidFile;
  if (descriptor >= kHandleLimit) {
    close(descriptor);
    return kInvalidFile;
  }
  OpenFiles& files = TheOpenFiles();
  std::lock_guard<std::mutex> guard(files.mutex);
  files.ours.set(static_cast<size_t>(descriptor));
  return descriptor;
}

FileHandle OpenRetrying(const char* path, int flags) {
  if (path == nullptr) return kInvalidFile;
  int descriptor;
  do {
    descriptor = open(path, flags | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) tLastError = errno;
  if (descriptor >= kHandleLimit) tLastError = EMFILE;
  return Adopt(descriptor);
}

// The counts travel as int32_t, so one call moves at most INT32_MAX bytes.
size_t ClampedCount(uint32_t bytes) { return bytes > INT32_MAX ? INT32_MAX : bytes; }

}  // namespace

FileHandle FileOpenRead(const char* path) { return OpenRetrying(path, O_RDONLY); }

FileHandle FileCreate(const char* path) { return OpenRetrying(path, O_RDWR | O_CREAT | O_TRUNC); }

int32_t FileRead(FileHandle file, void* buffer, uint32_t bytes) {
  if (!IsOurs(file) || (buffer == nullptr && bytes != 0)) return -1;
  size_t wanted = ClampedCount(bytes);
  size_t done = 0;
  // Keep reading until the request is met or the file ends, as the Windows call does for
  // a disk file; a pipe or a signal may otherwise hand back less.
  while (done < wanted) {
    ssize_t got = read(file, static_cast<char*>(buffer) + done, wanted - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<int32_t>(done) : -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int32_t>(done);
}

int32_t FileWrite(FileHandle file, const void* buffer, uint32_t bytes) {
  if (!IsOurs(file) || (buffer == nullptr && bytes != 0)) {
    tLastError = EBADF;
    return -1;
  }
  size_t wanted = ClampedCount(bytes);
  size_t done = 0;
  while (done < wanted) {
    ssize_t put = write(file, static_cast<const char*>(buffer) + done, wanted - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      // A full device after part of the block: the caller sees fewer bytes than it asked.
      // (With SIGXFSZ ignored, a file-size limit ends the same way, with EFBIG.)
      tLastError = errno;
      return done > 0 ? static_cast<int32_t>(done) : -1;
    }
    if (put == 0) {
      tLastError = ENOSPC;  // a device that takes nothing more is full
      break;
    }
    done += static_cast<size_t>(put);
  }
  return static_cast<int32_t>(done);
}

int32_t FileSeek(FileHandle file, int32_t offset, SeekOrigin origin) {
  if (!IsOurs(file)) return -1;
  int whence;
  switch (origin) {
    case SeekOrigin::Begin: whence = SEEK_SET; break;
    case SeekOrigin::Current: whence = SEEK_CUR; break;
    case SeekOrigin::End: whence = SEEK_END; break;
    default: return -1;
  }
  off_t position = lseek(file, static_cast<off_t>(offset), whence);
  if (position < 0 || position > INT32_MAX) return -1;
  return static_cast<int32_t>(position);
}

bool FileClose(FileHandle file) {
  if (!IsOurs(file)) return false;
  {
    OpenFiles& files = TheOpenFiles();
    std::lock_guard<std::mutex> guard(files.mutex);
    files.ours.reset(static_cast<size_t>(file));
  }
  // Linux releases the descriptor whatever close answers, so there is no retry. An
  // interrupted close says nothing about the data; any other failure (a network file
  // system writing back at the last close: EIO, ENOSPC, EDQUOT) means bytes were lost.
  if (close(file) != 0 && errno != EINTR) {
    tLastError = errno;
    return false;
  }
  return true;
}

std::string FileLastErrorText() {
  switch (tLastError) {
    case 0: return std::string();
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file has reached the largest size allowed";
    default: return std::strerror(tLastError);
  }
}

}  // namespace platform
