// The dialog resources 101 and 103 in the DLL hold exactly the template data that the
// native dialog runtime builds its dialogs from: every style, place, size, id, window
// class and caption.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialog_driver.h"

namespace {

using platform::DialogTemplate;
using windialog::ClassOf;
using windialog::WindowClass;

constexpr DWORD kChildVisible = WS_CHILD | WS_VISIBLE;

// Reads a DLGTEMPLATE resource (the classic form a DIALOG statement makes).
class TemplateReader {
 public:
  explicit TemplateReader(const unsigned char* at) : at_(at) {}
  DWORD Dword() { DWORD v; std::memcpy(&v, at_, 4); at_ += 4; return v; }
  WORD Word() { WORD v; std::memcpy(&v, at_, 2); at_ += 2; return v; }
  int16_t Short() { return static_cast<int16_t>(Word()); }
  // A name or ordinal field: 0xFFFF and a number, or a wide string (empty for 0x0000).
  std::string NameOrOrdinal(WORD* ordinal) {
    *ordinal = 0;
    WORD first;
    std::memcpy(&first, at_, 2);
    if (first == 0xFFFF) {
      at_ += 2;
      *ordinal = Word();
      return std::string();
    }
    return String();
  }
  std::string String() {
    std::string text;
    for (WORD c = Word(); c != 0; c = Word()) text += static_cast<char>(c);  // captions are ASCII
    return text;
  }
  void AlignDword(const unsigned char* base) {
    while ((at_ - base) % 4 != 0) ++at_;
  }
  const unsigned char* at() const { return at_; }

 private:
  const unsigned char* at_;
};

void ExpectResourceMatches(HMODULE module, const DialogTemplate& data) {
  SCOPED_TRACE("dialog " + std::to_string(data.id));
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(data.id), MAKEINTRESOURCEA(5));  // RT_DIALOG
  ASSERT_NE(found, nullptr);
  auto* base = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
  ASSERT_NE(base, nullptr);
  TemplateReader in(base);
  EXPECT_EQ(in.Dword(), data.style);
  EXPECT_EQ(in.Dword(), 0u);  // extended style
  WORD count = in.Word();
  ASSERT_EQ(count, data.controlCount);
  in.Short();
  in.Short();
  EXPECT_EQ(in.Short(), data.cx);
  EXPECT_EQ(in.Short(), data.cy);
  WORD ordinal;
  EXPECT_EQ(in.NameOrOrdinal(&ordinal), "");  // no menu
  EXPECT_EQ(in.NameOrOrdinal(&ordinal), "");  // the standard dialog class
  EXPECT_EQ(in.String(), data.title);
  ASSERT_NE(data.style & DS_SETFONT, 0u);
  EXPECT_EQ(in.Short(), data.fontPoints);
  EXPECT_EQ(in.String(), data.fontName);
  for (uint32_t i = 0; i < count; ++i) {
    const platform::DialogControlTemplate& control = data.controls[i];
    SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(control.id));
    in.AlignDword(base);
    EXPECT_EQ(in.Dword(), control.style | kChildVisible);
    EXPECT_EQ(in.Dword(), 0u);
    EXPECT_EQ(in.Short(), control.x);
    EXPECT_EQ(in.Short(), control.y);
    EXPECT_EQ(in.Short(), control.cx);
    EXPECT_EQ(in.Short(), control.cy);
    EXPECT_EQ(in.Word(), static_cast<WORD>(control.id));
    WindowClass expected = ClassOf(control.kind);
    std::string className = in.NameOrOrdinal(&ordinal);
    if (ordinal != 0) {
      EXPECT_EQ(ordinal, expected.atom);
    } else {
      EXPECT_EQ(lstrcmpiA(className.c_str(), expected.name), 0) << className;
    }
    EXPECT_EQ(in.NameOrOrdinal(&ordinal), control.caption != nullptr ? control.caption : "");
    WORD extraBytes = in.Word();
    EXPECT_EQ(extraBytes, 0);
  }
}

TEST(DialogResources, AreMadeFromTheTemplateData) {
  winhost::Plugin plugin;
  ASSERT_NE(plugin.module, nullptr);
  ExpectResourceMatches(plugin.module, dialog::kOptionsDialogTemplate);
  ExpectResourceMatches(plugin.module, dialog::kAddPresetDialogTemplate);
}

}  // namespace
