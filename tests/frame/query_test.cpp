// The self-description as a host sees it: through dlopen of the built plug-in.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "frame/exports.h"

namespace {

TEST(QueryVaroFilter, WritesOwnFieldsAndKeepsHostBytes) {
  void* module = dlopen(VRL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto query = reinterpret_cast<decltype(&QueryVaroFilter)>(dlsym(module, "QueryVaroFilter"));
  ASSERT_NE(query, nullptr);

  unsigned char record[sizeof(FilterDescription)];
  // A filler that the plug-in's own values do not contain, so each byte it leaves alone can be
  // recognised afterwards.
  std::memset(record, 0xA5, sizeof(record));
  uint32_t first = query(reinterpret_cast<FilterDescription*>(record));
  unsigned char again[sizeof(record)];
  // The second call gets the already filled record and must change nothing in it.
  std::memcpy(again, record, sizeof(record));
  EXPECT_EQ(query(reinterpret_cast<FilterDescription*>(again)), first);
  EXPECT_EQ(std::memcmp(record, again, sizeof(record)), 0);

  // 12 characters and the terminating zero; the byte after them is still filler.
  EXPECT_EQ(std::memcmp(record + 0x00, "MPEG 3 (VRL)", 13), 0);
  EXPECT_EQ(record[0x00 + 13], 0xA5) << "the short name's tail is the host's";
  EXPECT_EQ(std::memcmp(record + 0x18, "MPEG-3 - VRL Audio Labs", 24), 0);
  EXPECT_EQ(record[0x18 + 24], 0xA5);
  // Joins two bytes, low byte first.
  auto word = [&](int offset) { return record[offset] | record[offset + 1] << 8; };
  // -1 marks a word the plug-in leaves to the host, expected as 0xA5A5: the entries at 0x70 and
  // 0x7a.
  const int expected[13] = {0, 0, 0, 0, -1, 255, 0, 255, 0, -1, 255, 0, 255};
  for (int i = 0; i < 13; ++i) {
    int offset = 0x68 + 2 * i;
    EXPECT_EQ(word(offset), expected[i] < 0 ? 0xA5A5 : expected[i]) << std::hex << offset;
  }
  // The 13 words end at 0x82; the two bytes before the capabilities at 0x84 stay untouched.
  EXPECT_EQ(record[0x82], 0xA5);
  EXPECT_EQ(record[0x83], 0xA5);
  uint32_t capabilities;
  std::memcpy(&capabilities, record + 0x84, 4);
  EXPECT_EQ(capabilities, 0x967u);
  EXPECT_EQ(std::memcmp(record + 0x88, "MP3", 4), 0);
  int32_t blockSize;
  std::memcpy(&blockSize, record + 0x8c, 4);
  EXPECT_EQ(blockSize, 16384);
  dlclose(module);
}

}  // namespace
