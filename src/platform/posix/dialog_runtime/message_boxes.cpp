// Message boxes and help natively: a box is answered by the person at the terminal, the
// next scripted answer or the neutral button, and a help request goes nowhere (the
// terminal notes it); both are written to the dialog log.
#include "platform/ui.h"

#include <unistd.h>

#include <string>

#include "platform/posix/dialog_runtime/dialog_runtime.h"
#include "platform/posix/dialog_runtime/script_driver.h"
#include "platform/posix/terminal_front/terminal_front.h"

namespace platform {
namespace {

using dialog_runtime::JsonString;

// Answers message boxes and help requests without a window system. ShowMessageBox derives the
// offered buttons from the style, starts from the neutral answer, lets the terminal or else the
// script replace it, then logs the box and returns the answer. ShowHelp resolves the file's path,
// shows a status line if the terminal is active, and logs the request.
const char* IconName(UINT style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return "error";
    case MB_ICONQUESTION: return "question";
    case MB_ICONEXCLAMATION: return "warning";
    case MB_ICONASTERISK: return "information";
    default: return "none";
  }
}

struct ButtonSet {
  const char* name;
  // Boxes with fewer than three buttons fill the remaining places with 0, which ShowMessageBox
  // skips when it matches a queued answer.
  int answers[3];
  int neutral;  // the answer when none is queued: the one that changes nothing
};

ButtonSet Buttons(UINT style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {"okcancel", {IDOK, IDCANCEL, 0}, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {"abortretryignore", {IDABORT, IDRETRY, IDIGNORE}, IDABORT};
    case MB_YESNOCANCEL: return {"yesnocancel", {IDYES, IDNO, IDCANCEL}, IDCANCEL};
    case MB_YESNO: return {"yesno", {IDYES, IDNO, 0}, IDNO};
    case MB_RETRYCANCEL: return {"retrycancel", {IDRETRY, IDCANCEL, 0}, IDCANCEL};
    // An unrecognised type is treated as a box with a single OK button.
    default: return {"ok", {IDOK, 0, 0}, IDOK};
  }
}

const char* AnswerName(int answer) {
  switch (answer) {
    case IDOK: return "ok";
    case IDCANCEL: return "cancel";
    case IDABORT: return "abort";
    case IDRETRY: return "retry";
    case IDIGNORE: return "ignore";
    case IDYES: return "yes";
    default: return "no";
  }
}

std::string AbsolutePath(const char* path) {
  std::string file = path != nullptr ? path : "";
  // The path is joined and not normalised: "../a" in /tmp gives "/tmp/../a". A null or empty path
  // gives the directory with a slash at its end, and if getcwd fails the path stays relative.
  if (!file.empty() && file[0] == '/') return file;
  char directory[4096];
  if (getcwd(directory, sizeof(directory)) == nullptr) return file;
  return std::string(directory) + "/" + file;
}

std::string HelpCommand(UINT command, uintptr_t data) {
  // The result is placed right after "command": in the log object, so it may bring a second member
  // along: HELP_CONTEXT with 12 gives "HELP_CONTEXT","context":12. For HELP_KEY the data is a
  // pointer to the keyword; an unlisted command is written as its bare number.
  switch (command) {
    case HELP_KEY: {
      const char* keyword = reinterpret_cast<const char*>(data);
      return "\"HELP_KEY\",\"keyword\":" + JsonString(keyword != nullptr ? keyword : "");
    }
    case HELP_CONTEXT: return "\"HELP_CONTEXT\",\"context\":" + std::to_string(data);
    case HELP_QUIT: return "\"HELP_QUIT\"";
    case HELP_INDEX: return "\"HELP_INDEX\"";
    default: return std::to_string(command);
  }
}

}  // namespace

int ShowMessageBox(HWND /*owner*/, const char* text, const char* caption, UINT style) {
  ButtonSet buttons = Buttons(style);
  int answer = buttons.neutral;
  int queued = 0;
  // The terminal comes first; while it is ready, no scripted answer is taken.
  if (terminal_front::Ready()) {
    answer = terminal_front::AskMessageBox(text != nullptr ? text : "", caption != nullptr ? caption : "",
                                               IconName(style), buttons.answers, buttons.neutral);
  } else if (dialog_runtime::DriverScript().TakeAnswer(queued)) {
    // A queued answer counts only if the box offers it: IDYES queued for an OK/Cancel box is
    // ignored and IDCANCEL stands.
    for (int offered : buttons.answers) {
      if (offered != 0 && offered == queued) answer = queued;
    }
  }
  dialog_runtime::LogEvent("{\"event\":\"message_box\",\"text\":" + JsonString(text != nullptr ? text : "") +
                     ",\"caption\":" + JsonString(caption != nullptr ? caption : "") +
                     ",\"icon\":\"" + IconName(style) + "\",\"buttons\":\"" + buttons.name +
                     "\",\"answer\":\"" + AnswerName(answer) + "\"}");
  return answer;
}

bool ShowHelp(HWND /*owner*/, const char* helpFile, UINT command, uintptr_t data) {
  if (terminal_front::Active()) {
    terminal_front::ShowStatus("Help: " + AbsolutePath(helpFile) + " (no help viewer here)");
  }
  dialog_runtime::LogEvent("{\"event\":\"help\",\"file\":" + JsonString(AbsolutePath(helpFile)) +
                     ",\"command\":" + HelpCommand(command, data) + "}");
  return true;
}

}  // namespace platform
