// The gate of the Wine run: a 32-bit Windows console program that only says that it ran,
// and under which ANSI code page. scripts/test-windows runs it before the test host, since
// Wine's loader answers "wine --version" even where it cannot start a 32-bit program. It
// is built on its own, outside CMake, so that a Wine that cannot run is told apart from a
// cross-build that failed.
#include <cstdio>

#include "platform/win32.h"

int main() {
  std::printf("a 32-bit Windows program ran under Wine (ANSI code page %u)\n", GetACP());
  return 0;
}
