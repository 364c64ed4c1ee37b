// Load and unload: what attach leaves behind (module handle, entry points by ordinal),
// that thread notifications change nothing, and the module handle as a host sees it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/encoder.h"
#include "frame/exports.h"
#include "frame/lifecycle.h"
#include "frame/ordinal_table.h"
#include "platform/module.h"

namespace {

using platform::ModuleOfThisLibrary;
using platform::ModuleProcByOrdinal;

TEST(Lifecycle, AttachKeepsTheModuleAndRegistersTheOrdinals) {
  HMODULE self = ModuleOfThisLibrary();
  ASSERT_NE(self, nullptr) << "the test program is the module of the linked-in code";
  EXPECT_EQ(ModuleOfThisLibrary(), self) << "the same handle on every call";

  EXPECT_EQ(frame::LibraryMain(self, frame::kProcessAttach, nullptr), TRUE);
  EXPECT_EQ(frame::ModuleHandle(), self);
  EXPECT_EQ(ModuleProcByOrdinal(self, 2), reinterpret_cast<platform::ProcAddress>(&QueryVaroFilter));

  // Thread notifications, whatever handle they carry, return TRUE and change nothing.
  HINSTANCE stranger = reinterpret_cast<HINSTANCE>(0x1234);
  for (DWORD reason : {frame::kThreadAttach, frame::kThreadDetach}) {
    EXPECT_EQ(frame::LibraryMain(stranger, reason, nullptr), TRUE);
    EXPECT_EQ(frame::ModuleHandle(), self);
    EXPECT_NE(ModuleProcByOrdinal(self, 2), nullptr);
  }
  // Detach shuts the encoder down and keeps the handle (it is never cleared).
  EXPECT_EQ(frame::LibraryMain(self, frame::kProcessDetach, nullptr), TRUE);
  EXPECT_EQ(frame::ModuleHandle(), self);
}

TEST(Lifecycle, AnEncoderVersionMismatchIsReportedButNotFatal) {
  uint32_t version = 0;
  EXPECT_NE(codec::EncoderCheckVersion(codec::kEncoderInterfaceVersion + 1, &version), nullptr);
  EXPECT_EQ(version, codec::kEncoderInterfaceVersion);
  EXPECT_EQ(codec::EncoderCheckVersion(codec::kEncoderInterfaceVersion, nullptr), nullptr);
  EXPECT_EQ(frame::LibraryMain(ModuleOfThisLibrary(), frame::kProcessAttach, nullptr), TRUE);
}

TEST(ModuleProcByOrdinal, AnswersOnlyForThisModuleAndUsedSlots) {
  HMODULE self = ModuleOfThisLibrary();
  frame::LibraryMain(self, frame::kProcessAttach, nullptr);
  EXPECT_EQ(ModuleProcByOrdinal(nullptr, 2), nullptr);
  EXPECT_EQ(ModuleProcByOrdinal(reinterpret_cast<HMODULE>(0x1234), 2), nullptr);
  for (uint32_t ordinal : {0u, 1u, 11u, 12u, 13u, 18u, 19u, 21u, 30u, 34u, 0xFFFFFFFFu}) {
    EXPECT_EQ(ModuleProcByOrdinal(self, ordinal), nullptr) << ordinal;
  }
  const platform::ProcAddress* table = frame::OrdinalTable();
  for (uint32_t ordinal = frame::kFirstOrdinal;
       ordinal < frame::kFirstOrdinal + frame::kOrdinalSlots; ++ordinal) {
    EXPECT_EQ(ModuleProcByOrdinal(self, ordinal), table[ordinal - frame::kFirstOrdinal]);
  }
}

TEST(ModuleFileName, IsTheModulesPathCutToTheBuffer) {
  HMODULE self = ModuleOfThisLibrary();
  char path[4096];
  uint32_t length = platform::ModuleFileName(self, path, sizeof(path));
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::strlen(path), length);
  EXPECT_EQ(path[0], '/') << "absolute: " << path;
  EXPECT_NE(std::string(path).find("test_frame"), std::string::npos) << path;

  char cut[5];
  std::memset(cut, '#', sizeof(cut));
  EXPECT_EQ(platform::ModuleFileName(self, cut, 4), 3u);
  EXPECT_EQ(std::string(cut, 3), std::string(path, 3));
  EXPECT_EQ(cut[3], '\0');
  EXPECT_EQ(cut[4], '#');
  EXPECT_EQ(platform::ModuleFileName(reinterpret_cast<HMODULE>(0x1234), path, sizeof(path)), 0u);
  EXPECT_EQ(platform::ModuleFileName(self, path, 0), 0u);
}

// A host sees one handle for the library, however often it loads it, and the library
// stays usable across a load, an unload and a new load.
TEST(PluginLoad, HostSeesOneModuleHandle) {
  void* first = dlopen(VRL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(first, nullptr) << dlerror();
  void* second = dlopen(VRL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  EXPECT_EQ(second, first);
  EXPECT_EQ(dlopen(VRL_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD), first);
  dlclose(first);  // the NOLOAD reference
  dlclose(second);
  dlclose(first);

  void* again = dlopen(VRL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(again, nullptr) << dlerror();
  auto query = reinterpret_cast<decltype(&QueryVaroFilter)>(dlsym(again, "QueryVaroFilter"));
  ASSERT_NE(query, nullptr);
  FilterDescription description{};
  EXPECT_NE(query(&description), 0u);
  dlclose(again);
}

}  // namespace
