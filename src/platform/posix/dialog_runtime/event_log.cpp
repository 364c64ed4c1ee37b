// The event log of the native dialog runtime: one JSON object a line appended to
// $VRLMPEG_DIALOG_LOG (open, dump, message_box, help, end), bytes above 0x7F as \u00XX.
#include <cstdio>
#include <cstdlib>

#include "platform/posix/dialog_runtime/dialog_runtime.h"

namespace platform::dialog_runtime {
namespace {

// Turns dialog state and single events into JSON text and appends it to the log. LogDump joins one
// ControlJson object per identified control, list contents come from Items, and texts pass through
// JsonString for quoting. LogEvent adds nothing but the newline, so its callers must hand it one
// finished object. No state is kept between calls; lines stand in the order of the calls.
const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton: return "button";
    case ControlKind::CheckBox: return "checkbox";
    case ControlKind::GroupBox: return "groupbox";
    case ControlKind::Edit: return "edit";
    case ControlKind::ListBox: return "listbox";
    case ControlKind::DropDownList: return "combobox";
    case ControlKind::HorzScrollBar: return "scrollbar";
    default: return "static";
  }
}

const char* Bool(bool value) { return value ? "true" : "false"; }

// Returns members without enclosing braces, for ControlJson to splice into its object. An empty
// list without a selection gives "items":[],"selected":-1.
std::string Items(const Window& control) {
  std::string json = "\"items\":[";
  for (size_t i = 0; i < control.items.size(); ++i) {
    if (i > 0) json += ",";
    json += "{\"text\":" + JsonString(control.items[i].text) +
            ",\"data\":" + std::to_string(static_cast<unsigned long long>(control.items[i].data)) + "}";
  }
  return json + "],\"selected\":" + std::to_string(control.selected);
}

std::string ControlJson(const Window& control) {
  std::string kind = std::string("{\"kind\":\"") + KindName(control.kind) + "\"";
  std::string enabled = std::string("\"enabled\":") + Bool(control.enabled);
  switch (control.kind) {
    case ControlKind::ListBox:
    case ControlKind::DropDownList:
      return kind + "," + enabled + "," + Items(control) + "}";
    case ControlKind::CheckBox:
      return kind + ",\"checked\":" + Bool(control.checked) + "," + enabled + "}";
    // A scroll bar is written without its enabled state, and a check box above without its
    // caption.
    case ControlKind::HorzScrollBar:
      return kind + ",\"pos\":" + std::to_string(control.scrollPos) +
             ",\"min\":" + std::to_string(control.scrollMin) +
             ",\"max\":" + std::to_string(control.scrollMax) + "}";
    default:
      return kind + ",\"text\":" + JsonString(control.text) + "," + enabled + "}";
  }
}

}  // namespace

std::string JsonString(const std::string& bytes) {
  std::string json = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
      json += escaped;
    } else {
      json += static_cast<char>(c);
    }
  }
  return json + "\"";
}

void LogEvent(const std::string& json) {
  const char* path = std::getenv("VRLMPEG_DIALOG_LOG");
  // An unset or empty variable turns logging off.
  if (path == nullptr || *path == '\0') return;
  // Opening in append mode and closing after each event puts the line in the file at once, so it
  // survives a later crash of the program. If the file cannot be opened the event is dropped
  // without a message.
  FILE* file = std::fopen(path, "ab");
  if (file == nullptr) return;
  std::fputs(json.c_str(), file);
  std::fputc('\n', file);
  std::fclose(file);
}

void LogDump(const Dialog& dialog) {
  std::string json = "{\"event\":\"dump\",\"dialog\":" + std::to_string(dialog.self.id) + ",\"controls\":{";
  bool first = true;
  for (const auto& control : dialog.controls) {
    // Ids become the keys of the JSON object, and controls with IDC_STATIC share one id, so they
    // could not be told apart.
    if (control->id == IDC_STATIC) continue;
    if (!first) json += ",";
    first = false;
    json += "\"" + std::to_string(control->id) + "\":" + ControlJson(*control);
  }
  // A focus of 0 means that no control has it.
  json += "},\"focus\":" + std::to_string(dialog.focus != nullptr ? dialog.focus->id : 0) + "}";
  LogEvent(json);
}

}  // namespace platform::dialog_runtime
