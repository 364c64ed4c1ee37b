// Runs a piece of a test in a forked child, for faults that must not touch the test
// program itself (a file-size limit, a signal that kills the writer, a close that fails).
#pragma once
#include <functional>
#include <string>

namespace testing_support {

struct ChildOutcome {
  bool exited = false;   // ended through exit(); status holds the code
  int status = 0;
  bool killed = false;   // ended by a signal; signal holds it
  int signal = 0;
};

// Forks, calls body in the child and exits with its return value.
ChildOutcome RunInChild(const std::function<int()>& body);

// In the child: files may grow to at most bytes; a write past that fails with EFBIG
// when ignoreSignal, and kills the process with SIGXFSZ otherwise.
void LimitFileSize(long bytes, bool ignoreSignal);

// In the child: from now on the kernel answers close() of that descriptor with error
// (the descriptor stays open), as a network file system's close reports data it could
// not write back. A seccomp filter, so it holds below every library. false when the
// kernel refuses the filter.
bool FailCloseOf(int descriptor, int error);

// The descriptor this process holds open on path, or -1.
int DescriptorOf(const std::string& path);

}  // namespace testing_support
