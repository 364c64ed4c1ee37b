// The DLL as the loader and the host see it: a PE32 i386 DLL importing only Windows' own
// DLLs, the export directory (internal name, base, slots, names at their ordinals), the
// same entry points by name and by ordinal, the standard calling convention, and the
// self-description through the real record; the version resource as Windows reads it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vrl/version.h"
#include "win_host.h"

namespace {

using winhost::kExportTable;
using winhost::Plugin;

// An HMODULE is the address the image is mapped at, so the DOS header lies at its first byte and
// e_lfanew gives the distance from there to the NT headers. The module must not be null, which is
// why the tests assert that before calling this.
const IMAGE_NT_HEADERS32* NtHeaders(HMODULE module) {
  auto base = reinterpret_cast<const unsigned char*>(module);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
}

// This works because the loader has already laid the sections out at their virtual addresses; in
// the raw file the same RVA would need translating through the section table. An RVA of 0 gives
// the DOS header, not null.
template <typename T>
const T* AtRva(HMODULE module, DWORD rva) {
  return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(module) + rva);
}

// The cast to unsigned char matters: std::tolower is undefined for negative values other than EOF,
// which a signed char above 0x7F would give.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Calls entry with count 32-bit arguments of value 0 and returns how many bytes of them
// the callee removed from the stack: 4 x count for __stdcall, 0 for __cdecl.
extern "C" int32_t __cdecl StackBytesRemovedByCallee(const void* entry, uint32_t count);
// ESI holds the stack pointer from just before the call, and both conventions oblige the callee to
// preserve it. With count 3, 12 bytes are pushed: a __stdcall callee returns with ESP 12 above
// ESI, a __cdecl one with ESP equal to it. The lea then resets ESP from EBP, so the helper returns
// properly whatever the callee removed. The leading underscore is how 32-bit Windows decorates a
// __cdecl name.
asm(R"(
  .text
  .globl _StackBytesRemovedByCallee
_StackBytesRemovedByCallee:
  push %ebp
  mov %esp, %ebp
  push %esi
  mov 12(%ebp), %ecx
1:
  test %ecx, %ecx
  jz 2f
  pushl $0
  dec %ecx
  jmp 1b
2:
  mov %esp, %esi
  call *8(%ebp)
  mov %esp, %eax
  sub %esi, %eax
  lea -4(%ebp), %esp
  pop %esi
  pop %ebp
  ret
)");

TEST(WindowsDll, IsA32BitDllThatImportsOnlyWindowsOwnDlls) {
  Plugin plugin;
  ASSERT_NE(plugin.module, nullptr) << winhost::PluginPath();
  const IMAGE_NT_HEADERS32* nt = NtHeaders(plugin.module);
  ASSERT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_NE(nt->FileHeader.Characteristics & IMAGE_FILE_DLL, 0);
  EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);

  char systemFolder[MAX_PATH] = {};
  GetSystemDirectoryA(systemFolder, MAX_PATH);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // Without an import directory the RVA would be 0, and the loop below would read the DOS header
  // as descriptors.
  ASSERT_NE(imports.VirtualAddress, 0u);
  std::set<std::string> names;
  // The import table carries no count; a zeroed descriptor ends it.
  for (auto* entry = AtRva<IMAGE_IMPORT_DESCRIPTOR>(plugin.module, imports.VirtualAddress);
       entry->Name != 0; ++entry) {
    std::string name = AtRva<char>(plugin.module, entry->Name);
    names.insert(Lower(name));
    // Every imported DLL is loaded from the system folder, not from beside the plug-in.
    char path[MAX_PATH] = {};
    // The loader brought this DLL in along with the plug-in, so the lookup by bare name finds it.
    // GetModuleHandleA adds no reference, so nothing has to be freed.
    HMODULE imported = GetModuleHandleA(name.c_str());
    ASSERT_NE(imported, nullptr) << name;
    GetModuleFileNameA(imported, path, MAX_PATH);
    // Cuts the path before its last backslash, to match the form GetSystemDirectoryA returns. Both
    // sides are lowered because Windows paths ignore case.
    std::string folder(path, std::strrchr(path, '\\') - path);
    EXPECT_EQ(Lower(folder), Lower(systemFolder)) << name;
  }
  // Delay-loaded DLLs are listed in a directory of their own, which the loop above does not visit.
  EXPECT_EQ(nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].VirtualAddress, 0u);
  // The C and C++ runtimes of the compiler are linked in, not imported.
  for (const char* runtime : {"libgcc_s_dw2-1.dll", "libstdc++-6.dll", "libwinpthread-1.dll"}) {
    // The set holds lowered names, so the names looked up here must be lower case too.
    EXPECT_EQ(names.count(runtime), 0u) << runtime;
  }
  EXPECT_EQ(names.count("kernel32.dll"), 1u);
  EXPECT_EQ(names.count("user32.dll"), 1u);
}

TEST(WindowsDll, ExportDirectoryHasTheInternalNameAndEveryEntryPointAtItsOrdinal) {
  Plugin plugin;
  ASSERT_NE(plugin.module, nullptr);
  const IMAGE_DATA_DIRECTORY& exports =
      NtHeaders(plugin.module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto* directory = AtRva<IMAGE_EXPORT_DIRECTORY>(plugin.module, exports.VirtualAddress);
  EXPECT_STREQ(AtRva<char>(plugin.module, directory->Name), "Varo32*vrlMPEG.flt");
  EXPECT_EQ(directory->Base, 2u);
  // With base 2, 32 slots cover ordinals 2 to 33.
  EXPECT_EQ(directory->NumberOfFunctions, 32u);
  ASSERT_EQ(directory->NumberOfNames, 17u);

  auto* functions = AtRva<DWORD>(plugin.module, directory->AddressOfFunctions);
  auto* nameRvas = AtRva<DWORD>(plugin.module, directory->AddressOfNames);
  // Runs parallel to nameRvas: index i gives a name in one and its slot in the other. The values
  // are zero-based indexes into functions, not ordinals, so the base has to be added: slot 5 is
  // ordinal 7.
  auto* nameSlots = AtRva<WORD>(plugin.module, directory->AddressOfNameOrdinals);
  std::set<uint32_t> used;
  for (DWORD i = 0; i < directory->NumberOfNames; ++i) {
    std::string name = AtRva<char>(plugin.module, nameRvas[i]);
    uint32_t ordinal = directory->Base + nameSlots[i];
    bool known = false;
    for (const auto& entry : kExportTable) {
      if (name == entry.name) {
        known = true;
        EXPECT_EQ(ordinal, entry.ordinal) << name;
      }
    }
    // Catches an export missing from kExportTable; the opposite case, a table entry that is not
    // exported, shows up in the next test.
    EXPECT_TRUE(known) << "unexpected export " << name;
    used.insert(ordinal);
  }
  // Slots without a name are empty.
  for (uint32_t slot = 0; slot < directory->NumberOfFunctions; ++slot) {
    if (used.count(directory->Base + slot) == 0) {
      EXPECT_EQ(functions[slot], 0u) << "ordinal " << directory->Base + slot;
    }
  }
}

TEST(WindowsDll, EntryPointsByNameAndByOrdinalAreTheSame) {
  Plugin plugin;
  ASSERT_NE(plugin.module, nullptr);
  std::set<uint32_t> used;
  for (const auto& entry : kExportTable) {
    FARPROC byName = GetProcAddress(plugin.module, entry.name);
    EXPECT_NE(byName, nullptr) << entry.name;
    // MAKEINTRESOURCEA puts the ordinal in the low word of the pointer, and a zero high word tells
    // GetProcAddress to look up by ordinal.
    EXPECT_EQ(GetProcAddress(plugin.module, MAKEINTRESOURCEA(entry.ordinal)), byName) << entry.name;
    used.insert(entry.ordinal);
  }
  // Goes one ordinal past each end of the directory's range of 2 to 33.
  for (uint32_t ordinal = 1; ordinal <= 34; ++ordinal) {
    if (used.count(ordinal) == 0) {
      EXPECT_EQ(GetProcAddress(plugin.module, MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
    }
  }
  // The Add Preset procedure exists only under its decorated name.
  EXPECT_EQ(GetProcAddress(plugin.module, "ADDMsgProc"), nullptr);
}

TEST(WindowsDll, EveryEntryPointRemovesItsOwnArguments) {
  Plugin plugin;
  ASSERT_NE(plugin.module, nullptr);
  // All arguments zero, which each entry point refuses as a null handle or pointer
  // without doing anything.
  for (const auto& call : kExportTable) {
    FARPROC entry = GetProcAddress(plugin.module, call.name);
    // Calling a null entry would crash the test program, so a missing export is recorded and the
    // remaining ones are still checked.
    if (entry == nullptr) {
      ADD_FAILURE() << call.name << " is not exported";
      continue;
    }
    // The arguments field counts 32-bit stack words, so an entry with 6 of them must remove 24
    // bytes.
    EXPECT_EQ(StackBytesRemovedByCallee(reinterpret_cast<const void*>(entry), call.arguments),
              static_cast<int32_t>(4 * call.arguments))
        << call.name;
  }
}

TEST(WindowsDll, QueryVaroFilterWritesTheRecordAndLeavesTheHostsBytes) {
  Plugin plugin;
  ASSERT_NE(plugin.queryVaroFilter, nullptr);
  FilterDescription record;
  // The fill pattern makes each byte the plug-in leaves alone recognisable afterwards.
  std::memset(&record, 0xA5, sizeof(record));
  uint32_t first = plugin.queryVaroFilter(&record);
  EXPECT_NE(first, 0u);
  EXPECT_STREQ(record.shortName, "MPEG 3 (VRL)");
  EXPECT_STREQ(record.longName, "MPEG-3 - VRL Audio Labs");
  EXPECT_STREQ(record.extension, "MP3");
  EXPECT_EQ(record.blockSize, 16384);
  EXPECT_EQ(record.capabilities, 0x967u);
  // 0xA5A5 marks the words that must stay unwritten: index 4 at offset 0x70 and index 9 at 0x7A.
  const uint16_t kWords[13] = {0, 0, 0, 0, 0xA5A5, 255, 0, 255, 0, 0xA5A5, 255, 0, 255};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(record.hostWords[i], kWords[i]) << "word at " << 0x68 + 2 * i;
  EXPECT_EQ(record.hostBytes[0], 0xA5);
  EXPECT_EQ(record.hostBytes[1], 0xA5);
  // The name has 12 characters and its terminator is at index 12, so index 13 shows that the rest
  // of the field is not padded.
  EXPECT_EQ(static_cast<unsigned char>(record.shortName[13]), 0xA5);  // behind the terminator

  // A second call on an already filled record must give the same answer and change nothing.
  FilterDescription again = record;
  EXPECT_EQ(plugin.queryVaroFilter(&again), first);
  EXPECT_EQ(std::memcmp(&again, &record, sizeof(record)), 0);
}

TEST(WindowsDll, ItsVersionResourceReadsBackThroughGetFileVersionInfo) {
  const std::string path = winhost::PluginPath();
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &unused);
  ASSERT_GT(size, 0u) << "no version resource in " << path;
  // The pointers VerQueryValueA hands out below point into this block, so it must outlive them and
  // they are not freed.
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each DWORD packs two 16-bit parts, high word first: version 1.2.3 would give 0x00010002 here
  // and 0x00030000 below.
  const DWORD versionMs = (VRL_VERSION_MAJOR << 16) | VRL_VERSION_MINOR;
  const DWORD versionLs = VRL_VERSION_PATCH << 16;
  EXPECT_EQ(fixed->dwFileVersionMS, versionMs);
  EXPECT_EQ(fixed->dwFileVersionLS, versionLs);
  EXPECT_EQ(fixed->dwProductVersionMS, versionMs);
  EXPECT_EQ(fixed->dwProductVersionLS, versionLs);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));

  // The strings sit under the one translation the resource lists.
  struct Translation {
    WORD language;
    WORD codePage;
  }* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  // The length is in bytes, so equality with one language and code page pair means exactly one
  // translation.
  ASSERT_EQ(length, sizeof(Translation));
  EXPECT_EQ(translation->language, 0x409);   // US English
  EXPECT_EQ(translation->codePage, 1252);
  char table[64];
  // The string table is named by both numbers in four hex digits each: 0x409 and 1252 (0x4E4) give
  // 040904e4. The trailing backslash lets the loop append a string's name directly.
  std::snprintf(table, sizeof(table), "\\StringFileInfo\\%04x%04x\\", translation->language,
                translation->codePage);
  const std::pair<const char*, const char*> kStrings[] = {
      {"CompanyName", "VRL Audio Labs"},  {"ProductName", "MPEG 3 (VRL)"},
      {"OriginalFilename", "vrlMPEG.flt"}, {"InternalName", "vrlMPEG"},
      {"FileVersion", VRL_VERSION_TEXT},   {"ProductVersion", VRL_VERSION_TEXT},
  };
  for (const auto& [name, expected] : kStrings) {
    char* value = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), (std::string(table) + name).c_str(),
                               reinterpret_cast<void**>(&value), &length))
        << name;
    EXPECT_STREQ(value, expected) << name;
  }
}

}  // namespace
