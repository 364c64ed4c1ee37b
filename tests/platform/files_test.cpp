// The 16-bit-style file calls over real files in a temporary folder, /dev/full as the
// full device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using namespace platform;
using testing_support::TempDir;

// Reads the file through the standard library, so the checks do not lean on the calls under test.
// A missing file and an empty one both give an empty string.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(Files, CreateWritesSeeksReadsAndTruncates) {
  TempDir dir;
  std::string path = dir.File("data.bin");
  FileHandle file = FileCreate(path.c_str());
  ASSERT_GE(file, 0);
  // INT16_MAX is 32767; a larger handle would change its value when stored in 16 bits.
  ASSERT_LE(file, INT16_MAX) << "contexts keep the handle in 16 bits";
  EXPECT_EQ(FileWrite(file, "0123456789", 10), 10);
  EXPECT_EQ(FileSeek(file, 0, SeekOrigin::Current), 10);
  // Seeks return the new position from the start: 10 - 4 = 6. The read of 8 after it finds only
  // the 4 bytes left.
  EXPECT_EQ(FileSeek(file, -4, SeekOrigin::End), 6);
  char buffer[8] = {};
  EXPECT_EQ(FileRead(file, buffer, 8), 4) << "created for reading and writing";
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(FileRead(file, buffer, 8), 0) << "at the end";
  EXPECT_EQ(FileSeek(file, 2, SeekOrigin::Begin), 2);
  // Writing in the middle overwrites and does not cut the file: bytes 2 and 3 change, and the
  // length stays 10.
  EXPECT_EQ(FileWrite(file, "ab", 2), 2);
  EXPECT_TRUE(FileClose(file));
  EXPECT_EQ(Contents(path), "01ab456789");

  // Creating again truncates to length 0.
  file = FileCreate(path.c_str());
  ASSERT_GE(file, 0);
  EXPECT_EQ(FileSeek(file, 0, SeekOrigin::End), 0);
  EXPECT_TRUE(FileClose(file));
  EXPECT_EQ(Contents(path), "");
}

TEST(Files, OpenReadIsReadOnly) {
  TempDir dir;
  std::string path = dir.File("in.bin");
  std::ofstream(path, std::ios::binary) << "abc";
  FileHandle file = FileOpenRead(path.c_str());
  ASSERT_GE(file, 0);
  // A refused write must leave the handle usable, as the read that follows shows.
  EXPECT_EQ(FileWrite(file, "x", 1), -1);
  char buffer[4] = {};
  EXPECT_EQ(FileRead(file, buffer, 4), 3);
  EXPECT_EQ(FileSeek(file, -1, SeekOrigin::Begin), -1) << "before the start";
  EXPECT_TRUE(FileClose(file));
  EXPECT_EQ(Contents(path), "abc");
}

TEST(Files, FailuresGiveMinusOne) {
  TempDir dir;
  EXPECT_EQ(FileOpenRead(dir.File("missing.bin").c_str()), -1);
  EXPECT_EQ(FileOpenRead(nullptr), -1);
  EXPECT_EQ(FileCreate(dir.File("no/such/folder/x.bin").c_str()), -1);
  EXPECT_EQ(FileCreate(dir.path().c_str()), -1) << "a folder";

  char byte = 0;
  // 0, 1 and 2 are the process's standard streams: real descriptors, but not opened by these
  // calls, so even a close must be refused. 40000 lies beyond the 16-bit range.
  for (FileHandle bad : {-1, 0, 1, 2, 12345, 40000}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(FileRead(bad, &byte, 1), -1);
    EXPECT_EQ(FileWrite(bad, &byte, 1), -1);
    EXPECT_EQ(FileSeek(bad, 0, SeekOrigin::Begin), -1);
    EXPECT_FALSE(FileClose(bad)) << "never closes what it did not open";
  }
}

TEST(Files, ClosedHandleIsRefused) {
  TempDir dir;
  FileHandle file = FileCreate(dir.File("x.bin").c_str());
  ASSERT_GE(file, 0);
  ASSERT_TRUE(FileClose(file));
  char byte = 0;
  // The handle number was valid a moment ago, so this shows that closing takes it out of use.
  EXPECT_EQ(FileWrite(file, &byte, 1), -1);
  EXPECT_FALSE(FileClose(file));
}

TEST(Files, FullDeviceReportsTheFailedWrite) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // /dev/full opens like a file but fails each write for lack of space, so the create and the
  // close succeed and only the write gives -1.
  FileHandle file = FileCreate("/dev/full");
  ASSERT_GE(file, 0);
  char block[512] = {};
  EXPECT_EQ(FileWrite(file, block, sizeof(block)), -1);
  EXPECT_TRUE(FileClose(file));
}

}  // namespace

namespace {

TEST(Files, ShortWriteReportsTheBytesThatFit) {
  TempDir dir;
  std::string path = dir.File("limited.bin");
  // A file size limit holds for the whole process, so it is set in a child, where it cannot
  // disturb other tests.
  auto outcome = testing_support::RunInChild([&] {
    // Going past the limit raises SIGXFSZ, which kills by default; with the signal ignored, the
    // write call reports the failure instead.
    testing_support::LimitFileSize(100, /*ignoreSignal=*/true);
    FileHandle file = FileCreate(path.c_str());
    if (file < 0) return 1;
    char block[300] = {};
    int32_t first = FileWrite(file, block, sizeof(block));
    int32_t second = FileWrite(file, block, sizeof(block));
    FileClose(file);
    // The first write gets 100 of its 300 bytes in and reports 100. The second starts at the
    // limit, where nothing fits, and gives -1. Status 1 means the create failed, 2 that a count
    // was wrong.
    return first == 100 && second == -1 ? 0 : 2;
  });
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 0);
}

}  // namespace
