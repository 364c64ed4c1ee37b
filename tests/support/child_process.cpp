// Forked children for tests that provoke faults which would harm the test program.
#include "support/child_process.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace testing_support {

// Runs test code in a forked process and supplies the faults to provoke there. RunInChild forks,
// lets the child run the body and leave through _exit, and turns the wait status into a
// ChildOutcome; if fork fails, neither exited nor killed is set. LimitFileSize and FailCloseOf
// change the calling process for good, so they belong inside the body. DescriptorOf finds the
// descriptor number that FailCloseOf needs.
ChildOutcome RunInChild(const std::function<int()>& body) {
  ChildOutcome outcome;
  pid_t child = fork();
  if (child < 0) return outcome;
  // _exit skips the exit handlers and stdio buffers copied from the parent, which would otherwise
  // run or be written twice.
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
  // Lowering the hard limit too keeps an unprivileged child from raising the limit again.
  limit.rlim_max = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &limit);
}

#if defined(__x86_64__)
// System call numbers differ between architectures, so the filter compares this value before it
// trusts SYS_close.
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_I386;
#endif

// Jump counts are relative to the next instruction. A call other than close skips three, landing
// on the final allow; close of another descriptor skips one, to the same place. Adding an
// instruction means recounting them.
bool FailCloseOf(int descriptor, int error) {
  // The low half of the first argument is enough: descriptors are small and non-negative.
  const sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(descriptor), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog filter{static_cast<unsigned short>(sizeof(program) / sizeof(program[0])),
                          const_cast<sock_filter*>(program)};
  // Without no_new_privs, an unprivileged process may not install a filter, so this has to come
  // first.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

int DescriptorOf(const std::string& path) {
  std::error_code error;
  // The links under /proc/self/fd hold resolved absolute paths, so a relative path or one through
  // a symbolic link must be resolved before comparing.
  const std::filesystem::path wanted = std::filesystem::weakly_canonical(path, error);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(entry.path(), linkError) == wanted) {
      return std::stoi(entry.path().filename().string());
    }
  }
  return -1;
}

}  // namespace testing_support
