// Forked children for tests that provoke faults which would harm the test program.
#include "support/child_process.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

ChildOutcome RunInChild(const std::function<int()>& body) {
  ChildOutcome outcome;
  pid_t child = fork();
  if (child < 0) return outcome;
  if (child == 0) _exit(body());
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) {
    outcome.exited = true;
    outcome.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.killed = true;
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

void LimitFileSize(long bytes, bool ignoreSignal) {
  signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
  struct rlimit limit {};
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  limit.rlim_max = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace testing_support
