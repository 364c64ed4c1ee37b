// The Win32 file calls of the platform layer (_lcreat, _lopen, _lread, _lwrite, _llseek,
// _lclose) under Wine: what the save and open paths rely on. The memory blocks are judged
// by the portable tests of tests/platform/memory_test.cpp, built into this host as well.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/files.h"
#include "win_host.h"

namespace {

using namespace platform;

TEST(Win32Files, CreateWritesSeeksReadsAndTruncates) {
  winhost::TempFolder folder;
  const std::string path = folder.File("data.bin");
  FileHandle file = FileCreate(path.c_str());
  ASSERT_NE(file, kInvalidFile);
  EXPECT_EQ(FileWrite(file, "0123456789", 10), 10);
  EXPECT_EQ(FileWrite(file, "", 0), 0) << "an empty write neither fails nor truncates";
  EXPECT_EQ(FileSeek(file, 0, SeekOrigin::End), 10);
  EXPECT_EQ(FileSeek(file, -4, SeekOrigin::Current), 6);
  char buffer[16] = {};
  EXPECT_EQ(FileRead(file, buffer, sizeof(buffer)), 4);
  EXPECT_STREQ(buffer, "6789");
  EXPECT_EQ(FileRead(file, buffer, sizeof(buffer)), 0) << "at the end";
  EXPECT_EQ(FileSeek(file, 2, SeekOrigin::Begin), 2);
  EXPECT_TRUE(FileClose(file));

  // Creating it again empties it.
  file = FileCreate(path.c_str());
  ASSERT_NE(file, kInvalidFile);
  EXPECT_EQ(FileSeek(file, 0, SeekOrigin::End), 0);
  EXPECT_TRUE(FileClose(file));
}

TEST(Win32Files, OpenReadIsReadOnlyAndFailuresGiveMinusOne) {
  winhost::TempFolder folder;
  const std::string path = folder.File("read.bin");
  ASSERT_TRUE(winhost::WriteBytes(path, {'a', 'b', 'c'}));
  FileHandle file = FileOpenRead(path.c_str());
  ASSERT_NE(file, kInvalidFile);
  char buffer[4] = {};
  EXPECT_EQ(FileRead(file, buffer, 3), 3);
  EXPECT_EQ(FileWrite(file, "x", 1), -1);
  EXPECT_TRUE(FileClose(file));
  EXPECT_EQ(FileRead(file, buffer, 3), -1) << "a closed handle";
  EXPECT_FALSE(FileClose(file));

  EXPECT_EQ(FileOpenRead(folder.File("missing.bin").c_str()), kInvalidFile);
  EXPECT_EQ(FileCreate(folder.File("no\\such\\folder.bin").c_str()), kInvalidFile);
  EXPECT_EQ(FileOpenRead(nullptr), kInvalidFile);
  EXPECT_EQ(FileSeek(kInvalidFile, 0, SeekOrigin::Begin), -1);
}

}  // namespace
