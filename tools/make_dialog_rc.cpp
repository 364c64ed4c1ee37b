// Writes the resource script of the Windows plug-in's dialogs 101 and 103 from the same
// template data that the native dialog runtime builds its dialogs from. Built and run on
// the build machine during the Windows cross build: make_dialog_rc OUTPUT.rc
#include <cstdio>
#include <string>

#include "dialog/dialog_templates.h"

namespace platform {
// The generator only reads the templates; nothing is run, so nothing is registered.
void DialogRegisterTemplates(const DialogTemplate* const*, uint32_t) {}
}  // namespace platform

namespace {

using platform::ControlKind;
using platform::DialogControlTemplate;
using platform::DialogTemplate;

// Every control is a visible child window; the templates leave these two bits implied.
constexpr DWORD kChildVisible = WS_CHILD | WS_VISIBLE;

const char* ClassName(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::GroupBox: return "BUTTON";
    case ControlKind::Edit: return "EDIT";
    case ControlKind::ListBox: return "LISTBOX";
    case ControlKind::DropDownList: return "COMBOBOX";
    case ControlKind::HorzScrollBar: return "SCROLLBAR";
    case ControlKind::Static:
    case ControlKind::EtchedLine: return "STATIC";
  }
  return "STATIC";
}

// A resource-script string: quotes are doubled, and bytes outside printable ASCII are
// written as octal escapes so that the script does not depend on a code page.
std::string Quoted(const char* text) {
  std::string out = "\"";
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') {
      out += "\"\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c > 0x7e) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\%03o", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void WriteDialog(std::FILE* out, const DialogTemplate& dialog) {
  std::fprintf(out, "%d DIALOG 0, 0, %d, %d\n", dialog.id, dialog.cx, dialog.cy);
  std::fprintf(out, "STYLE 0x%08lX\n", static_cast<unsigned long>(dialog.style));
  std::fprintf(out, "CAPTION %s\n", Quoted(dialog.title).c_str());
  std::fprintf(out, "FONT %d, %s\n", dialog.fontPoints, Quoted(dialog.fontName).c_str());
  std::fprintf(out, "BEGIN\n");
  for (uint32_t i = 0; i < dialog.controlCount; ++i) {
    const DialogControlTemplate& control = dialog.controls[i];
    std::fprintf(out, "  CONTROL %s, %d, \"%s\", 0x%08lX, %d, %d, %d, %d\n",
                 Quoted(control.caption).c_str(), control.id, ClassName(control.kind),
                 static_cast<unsigned long>(control.style | kChildVisible), control.x,
                 control.y, control.cx, control.cy);
  }
  std::fprintf(out, "END\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_dialog_rc OUTPUT.rc\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "// The plug-in's dialogs 101 and 103, written by tools/make_dialog_rc from\n"
                    "// src/dialog/dialog_templates.cpp. Do not edit.\n\n");
  WriteDialog(out, dialog::kOptionsDialogTemplate);
  WriteDialog(out, dialog::kAddPresetDialogTemplate);
  bool written = std::ferror(out) == 0;
  written = std::fclose(out) == 0 && written;
  if (!written) {
    std::fprintf(stderr, "make_dialog_rc: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
