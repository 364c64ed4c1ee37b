// The terminal front's session: takes the terminal (ncurses) for the outermost dialog
// when a person sits at it, gives it back at the end and on terminating signals, and
// keeps the driver's own per-control state.
#include <curses.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/posix/dialog_terminal.h"

namespace platform::headless::terminal {
namespace {

// Signals that end a process by default: the terminal is restored before they do.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kSignalCount = sizeof(kEndingSignals) / sizeof(kEndingSignals[0]);

// How long to wait after an Escape for the key of an Alt chord, which a terminal sends
// as Escape and the key in one burst.
constexpr int kAltChordMs = 30;

// Milliseconds ncurses waits after an Escape for the rest of a key sequence: short, so
// Escape answers at once, yet long enough for the bytes of one key to arrive together.
constexpr int kEscapeDelayMs = 25;

SCREEN* g_screen = nullptr;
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

bool UsableTerminal() {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return false;
  const char* type = std::getenv("TERM");
  return type != nullptr && *type != '\0' && std::strcmp(type, "dumb") != 0;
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

// Takes the terminal: our signal handlers, then ncurses in the modes a dialog needs.
bool Start() {
  if (!UsableTerminal()) return false;
  KeepCursesLoaded();
  // Our handlers go in first: ncurses then leaves these signals alone.
  CatchSignals();
  std::fflush(stdout);
  g_screen = newterm(nullptr, stdout, stdin);
  if (g_screen == nullptr) {
    RestoreSignals();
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
  mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED, nullptr);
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
  endwin();
  delscreen(g_screen);
  g_screen = nullptr;
  RestoreSignals();
  States().clear();
  std::fflush(stdout);
}

Key ReadKey() {
  errno = 0;
  int code = getch();
  // A signal caught by the host breaks the wait without ending the input.
  if (code == ERR && errno == EINTR) return Key{KEY_RESIZE, false};
  if (code != 27) return Key{code, false};
  timeout(kAltChordMs);
  int next = getch();
  timeout(-1);
  return next == ERR ? Key{27, false} : Key{next, true};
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

}  // namespace platform::headless::terminal
