// The terminal front's session: takes the controlling terminal (ncurses on /dev/tty) for
// the outermost dialog when a person sits at it, gives it back at the end and on
// terminating signals, reads keys as the terminals in use send them, and keeps the
// driver's own per-control state.
#include <curses.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/posix/terminal_front/terminal_parts.h"

namespace platform::terminal_front {
namespace {

// Signals that end a process by default: the terminal is restored before they do.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kSignalCount = sizeof(kEndingSignals) / sizeof(kEndingSignals[0]);

constexpr int kEscape = 27;

// Milliseconds ncurses waits after an Escape for the rest of a key sequence: a
// terminal sends the bytes of one key in one burst.
constexpr int kEscapeDelayMs = 25;

// Key sequences that terminals send and the terminal's description may lack (a session
// in tmux or screen may be described as another terminal than the one a person types
// at): xterm, GNOME Terminal and tmux for Alt with the arrows and page keys, rxvt and
// the Linux console for F1 to F4, and either cursor mode for the plain arrows.
struct KnownSequence {
  const char* bytes;
  int code;
  bool alt;
};
constexpr KnownSequence kKnownSequences[] = {
    {"\033[1;3A", KEY_UP, true},      {"\033[1;3B", KEY_DOWN, true},     {"\033[1;3C", KEY_RIGHT, true},
    {"\033[1;3D", KEY_LEFT, true},    {"\033[5;3~", KEY_PPAGE, true},    {"\033[6;3~", KEY_NPAGE, true},
    {"\033[1;3S", KEY_F(4), true},    {"\033[1;3P", KEY_F(1), true},     {"\033OP", KEY_F(1), false},
    {"\033OQ", KEY_F(2), false},      {"\033OR", KEY_F(3), false},       {"\033OS", KEY_F(4), false},
    {"\033[11~", KEY_F(1), false},    {"\033[12~", KEY_F(2), false},     {"\033[13~", KEY_F(3), false},
    {"\033[14~", KEY_F(4), false},    {"\033[[A", KEY_F(1), false},      {"\033[[B", KEY_F(2), false},
    {"\033[[C", KEY_F(3), false},     {"\033[[D", KEY_F(4), false},      {"\033[A", KEY_UP, false},
    {"\033[B", KEY_DOWN, false},      {"\033[C", KEY_RIGHT, false},      {"\033[D", KEY_LEFT, false},
    {"\033OA", KEY_UP, false},        {"\033OB", KEY_DOWN, false},       {"\033OC", KEY_RIGHT, false},
    {"\033OD", KEY_LEFT, false},      {"\033[H", KEY_HOME, false},       {"\033[F", KEY_END, false},
    {"\033OH", KEY_HOME, false},      {"\033OF", KEY_END, false},        {"\033[1~", KEY_HOME, false},
    {"\033[4~", KEY_END, false},      {"\033[5~", KEY_PPAGE, false},     {"\033[6~", KEY_NPAGE, false},
    {"\033[3~", KEY_DC, false},       {"\033[Z", KEY_BTAB, false},
};
constexpr size_t kKnownCount = sizeof(kKnownSequences) / sizeof(kKnownSequences[0]);
// Codes of our own for the sequences that ncurses knows under no code, above its own.
constexpr int kFirstOwnCode = KEY_MAX + 0x100;

// What the codes that ncurses reports for the known sequences stand for, where they are
// codes of its extended key names or of our own.
struct Translation {
  int code;
  Key key;
};
Translation g_translations[kKnownCount];
size_t g_translationCount = 0;

void LearnKnownSequences() {
  g_translationCount = 0;
  for (size_t i = 0; i < kKnownCount; ++i) {
    const KnownSequence& known = kKnownSequences[i];
    int code = key_defined(known.bytes);
    if (code == 0 && define_key(known.bytes, kFirstOwnCode + static_cast<int>(i)) == OK) {
      code = kFirstOwnCode + static_cast<int>(i);
    }
    // A sequence under a code of the terminal's description already means that key.
    if (code > KEY_MAX) g_translations[g_translationCount++] = Translation{code, Key{known.code, known.alt}};
  }
}

Key Translate(int code) {
  for (size_t i = 0; i < g_translationCount; ++i) {
    if (g_translations[i].code == code) return g_translations[i].key;
  }
  return Key{code, false};
}

// Reads one code, waiting at most timeoutMs (negative: as long as it takes).
int ReadCode(int timeoutMs) {
  timeout(timeoutMs);
  errno = 0;
  int code = getch();
  timeout(-1);
  // A signal caught by the host breaks the wait without ending the input.
  if (code == ERR && errno == EINTR) return KEY_RESIZE;
  return code;
}

// While the key after an Escape may still come, the last screen row tells the person.
void ShowEscapeHint() {
  WINDOW* hint = newwin(1, COLS, LINES - 1, 0);
  if (hint == nullptr) return;
  int row = 0, col = 0;
  getyx(curscr, row, col);
  wbkgdset(hint, ' ' | A_REVERSE);
  werase(hint);
  mvwaddnstr(hint, 0, 0, "Escape: the next key counts as Alt+key; Escape again, or a pause, for Escape", COLS);
  wnoutrefresh(hint);
  setsyx(row, col);
  doupdate();
  delwin(hint);
}

SCREEN* g_screen = nullptr;
FILE* g_terminalIn = nullptr;
FILE* g_terminalOut = nullptr;
bool g_offered = false;
struct sigaction g_previous[kSignalCount];

void RestoreSignals() {
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kEndingSignals[i], &g_previous[i], nullptr);
}

// Gives the terminal back, puts the earlier handler in place and raises the signal
// again, so the process ends (or goes on) as it would have without us.
void OnEndingSignal(int signal) {
  if (g_screen != nullptr) endwin();
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (kEndingSignals[i] == signal) sigaction(signal, &g_previous[i], nullptr);
  }
  raise(signal);
}

void CatchSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kEndingSignals[i], &action, &g_previous[i]);
}

bool KnownTerminalType() {
  const char* type = std::getenv("TERM");
  return type != nullptr && *type != '\0' && std::strcmp(type, "dumb") != 0;
}

void CloseTerminal() {
  if (g_terminalIn != nullptr) std::fclose(g_terminalIn);
  if (g_terminalOut != nullptr) std::fclose(g_terminalOut);
  g_terminalIn = g_terminalOut = nullptr;
}

// The controlling terminal, for reading and for writing; false without one.
bool OpenTerminal() {
  int in = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (in < 0) return false;
  int out = fcntl(in, F_DUPFD_CLOEXEC, 0);
  g_terminalIn = fdopen(in, "r");
  if (g_terminalIn == nullptr) close(in);
  g_terminalOut = out >= 0 ? fdopen(out, "w") : nullptr;
  if (g_terminalOut == nullptr && out >= 0) close(out);
  if (g_terminalIn != nullptr && g_terminalOut != nullptr) return true;
  CloseTerminal();
  return false;
}

std::map<const Window*, ControlState>& States() {
  static std::map<const Window*, ControlState> states;
  return states;
}

// ncurses keeps what it has read of the terminal's description for the rest of the
// process. Unloaded together with the plug-in, its libraries would strand that memory
// (and a sanitizer build reports it as leaked), so they stay loaded once used.
void KeepCursesLoaded() {
  for (void* symbol : {reinterpret_cast<void*>(&newterm), reinterpret_cast<void*>(&tigetstr)}) {
    Dl_info info;
    if (dladdr(symbol, &info) != 0 && info.dli_fname != nullptr) {
      dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
  }
}

// ncurses asks the GPM mouse server for the mouse of a terminal that is no xterm, such
// as the Linux console. Where no server runs, that try can give nothing and strands
// memory in libgpm, so it is skipped; the setting is ours only while the screen starts.
class SkipAbsentMouseServer {
 public:
  SkipAbsentMouseServer() {
    active_ = access("/dev/gpmctl", F_OK) != 0 && std::getenv(kVariable) == nullptr;
    if (active_) setenv(kVariable, "", 1);
  }
  ~SkipAbsentMouseServer() {
    if (active_) unsetenv(kVariable);
  }
  SkipAbsentMouseServer(const SkipAbsentMouseServer&) = delete;
  SkipAbsentMouseServer& operator=(const SkipAbsentMouseServer&) = delete;

 private:
  static constexpr const char* kVariable = "NCURSES_GPM_TERMS";  // no terminal type listed
  bool active_ = false;
};

// Takes the terminal: our signal handlers, then ncurses in the modes a dialog needs.
bool Start() {
  if (!KnownTerminalType() || !OpenTerminal()) return false;
  KeepCursesLoaded();
  SkipAbsentMouseServer noMouseServer;
  // Our handlers go in first: ncurses then leaves these signals alone.
  CatchSignals();
  std::fflush(stdout);
  g_screen = newterm(nullptr, g_terminalOut, g_terminalIn);
  if (g_screen == nullptr) {
    RestoreSignals();
    CloseTerminal();
    const char* type = std::getenv("TERM");
    std::fprintf(stderr, "dialog: terminal type %s is unknown here; the dialog closes unseen\n", type);
    return false;
  }
  set_term(g_screen);
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  LearnKnownSequences();
  mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
  mouseinterval(0);
  curs_set(1);
  return true;
}

}  // namespace

void Offer(bool noScript) { g_offered = noScript; }

bool Ready() {
  if (g_screen != nullptr) return true;
  if (!g_offered) return false;
  // One try per outermost dialog: a terminal that cannot be had stays unasked.
  g_offered = false;
  return Start();
}

bool Active() { return g_screen != nullptr; }

void Stop() {
  g_offered = false;
  if (g_screen == nullptr) return;
  // A terminal without a screen of its own for programs (the Linux console) keeps what
  // was drawn last: the dialogs go first.
  erase();
  refresh();
  endwin();
  delscreen(g_screen);
  g_screen = nullptr;
  CloseTerminal();
  RestoreSignals();
  States().clear();
  std::fflush(stdout);
}

Key ReadKey() {
  int code = ReadCode(-1);
  if (code != kEscape) return Translate(code);
  // An Escape of its own: what comes within the pause is that key with Alt (Escape
  // again included); nothing coming means the Escape key itself.
  ShowEscapeHint();
  int next = ReadCode(kAltAfterEscapeMs);
  if (next == ERR) return Key{kEscape, false};
  // A click or a resize is no key to combine with.
  if (next == KEY_MOUSE || next == KEY_RESIZE) return Key{next, false};
  Key key = Translate(next);
  key.alt = true;
  return key;
}

std::string Visible(std::string text) {
  for (char& c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) c = '?';
  }
  return text;
}

ControlState& StateOf(const Window& window) { return States()[&window]; }

void PruneStates() {
  auto& states = States();
  for (auto it = states.begin(); it != states.end();) {
    bool live = Lookup(HandleOf(const_cast<Window*>(it->first))) != nullptr;
    it = live ? std::next(it) : states.erase(it);
  }
}

}  // namespace platform::terminal_front
