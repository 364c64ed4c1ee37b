// The open path as a host meets it: the built plug-in loaded with dlopen, its entry
// points looked up by name, one whole pass against the mpg123 program; and the ordinals
// under which the export table lists them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "frame/exports.h"
#include "frame/ordinal_table.h"
#include "open_pass.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

// Signatures come from the declarations in frame/exports.h through decltype, while addresses come
// from dlsym, so the first test calls the module loaded at run time. One handle carries that pass:
// size and option queries, reads until nothing is left, then close, and dlclose last. The second
// test loads no module and compares the table with the functions' own addresses.
template <typename F>
F* Lookup(void* module, const char* name) {
  return reinterpret_cast<F*>(dlsym(module, name));
}

TEST(Plugin, WholePassThroughTheLoadedLibrary) {
  ProfileDir profile;
  TempDir dir;
  std::string mp3 = decode_tests::MakeLameMp3(dir.path(), "s", 44100, 2, 1.0, "-V 3 --tt Song");
  // RTLD_NOW resolves the module's undefined symbols at load, so a missing one fails here and not
  // at a later call.
  void* module = dlopen(VRL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto understands = Lookup<decltype(FilterUnderstandsFormat)>(module, "FilterUnderstandsFormat");
  auto open = Lookup<decltype(OpenFilterInput)>(module, "OpenFilterInput");
  auto read = Lookup<decltype(ReadFilterInput)>(module, "ReadFilterInput");
  auto close = Lookup<decltype(CloseFilterInput)>(module, "CloseFilterInput");
  auto size = Lookup<decltype(FilterGetFileSize)>(module, "FilterGetFileSize");
  auto options = Lookup<decltype(FilterOptions)>(module, "FilterOptions");
  auto describe = Lookup<decltype(FilterOptionsString)>(module, "FilterOptionsString");
  // dlsym returns null for a name it cannot find; stop before calling through such a pointer.
  ASSERT_TRUE(understands && open && read && close && size && options && describe);

  EXPECT_EQ(understands(mp3.c_str()), 1u);
  int32_t rate = 0, block = 0;
  int16_t bits = 0, channels = 0;
  uint32_t handle = open(mp3.c_str(), &rate, &bits, &channels, 0, &block);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(channels, 2);
  EXPECT_GT(size(handle), 0);
  EXPECT_NE(options(handle) & (1u << 19), 0u) << "FromStream";
  char text[64];
  EXPECT_EQ(describe(handle, text), options(handle));
  // Searching backwards from position 0 can match only at 0, so this tests the prefix alone.
  EXPECT_EQ(std::string(text).rfind("MPEG Layer-3, ", 0), 0u);
  Bytes pcm;
  // block is both the buffer size and the count passed to read, so the two must stay equal.
  std::vector<uint8_t> chunk(static_cast<size_t>(block));
  int32_t got = 0;
  while ((got = read(handle, chunk.data(), block)) > 0) pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + got);
  // The loop also ends on a negative result; this further read must give exactly 0.
  EXPECT_EQ(read(handle, chunk.data(), block), 0);
  close(handle);
  // lame writes a LAME tag: the pass is gapless, as the mpg123 program plays it.
  EXPECT_TRUE(pcm == DecodeWithMpg123(mp3, /*gapless=*/true));
  // The looked-up pointers dangle after this.
  dlclose(module);
}

TEST(Plugin, OrdinalsOfTheOpenPath) {
  const platform::ProcAddress* table = frame::OrdinalTable();
  // kFirstOrdinal maps to index 0; nothing checks the range.
  auto at = [&](uint32_t ordinal) { return table[ordinal - frame::kFirstOrdinal]; };
  EXPECT_EQ(at(6), reinterpret_cast<platform::ProcAddress>(&OpenFilterInput));
  EXPECT_EQ(at(7), reinterpret_cast<platform::ProcAddress>(&CloseFilterInput));
  EXPECT_EQ(at(8), reinterpret_cast<platform::ProcAddress>(&ReadFilterInput));
  EXPECT_EQ(at(9), reinterpret_cast<platform::ProcAddress>(&FilterUnderstandsFormat));
  EXPECT_EQ(at(15), reinterpret_cast<platform::ProcAddress>(&FilterOptions));
  EXPECT_EQ(at(16), reinterpret_cast<platform::ProcAddress>(&FilterGetFileSize));
  EXPECT_EQ(at(17), reinterpret_cast<platform::ProcAddress>(&FilterOptionsString));
}

}  // namespace
