// The tables of LAME's entry points for its two builds, and the processor check that
// picks one. Both builds are linked in (lib/libmp3lame.a and lib/libmp3lame-avx2.a).
#include "codec/lame_builds.h"

#include <cpuid.h>

#include <atomic>
#include <cstdint>

// The x86-64-v3 build's entry points: LAME's own declarations under the prefixed names.
VRL_LAME_DECLARE_PREFIXED_BUILD(vrl_avx2_)

namespace codec {

namespace {

const LameCalls kBaseline VRL_LAME_BUILD_TABLE("baseline", );
const LameCalls kAvx2 VRL_LAME_BUILD_TABLE("avx2", vrl_avx2_);

// CPUID bits of what -march=x86-64-v3 may emit.
constexpr unsigned kLeaf1EcxFma = 1u << 12, kLeaf1EcxMovbe = 1u << 22,
                   kLeaf1EcxOsxsave = 1u << 27, kLeaf1EcxAvx = 1u << 28, kLeaf1EcxF16c = 1u << 29;
constexpr unsigned kLeaf7EbxBmi1 = 1u << 3, kLeaf7EbxAvx2 = 1u << 5, kLeaf7EbxBmi2 = 1u << 8;
constexpr unsigned kExtLeaf1EcxLzcnt = 1u << 5;
// XCR0 bits 1 and 2: the operating system saves the SSE and AVX registers on a switch;
// without them an AVX instruction faults however the processor is built.
constexpr uint64_t kXcr0SseAndAvxState = 0x6;

bool AllSet(unsigned bits, unsigned wanted) { return (bits & wanted) == wanted; }

bool ProcessorRunsX86_64V3() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  const unsigned leaf1Ecx = ecx;
  if (!AllSet(leaf1Ecx, kLeaf1EcxFma | kLeaf1EcxMovbe | kLeaf1EcxOsxsave | kLeaf1EcxAvx |
                            kLeaf1EcxF16c)) {
    return false;
  }
  uint32_t xcr0Low = 0, xcr0High = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  const uint64_t xcr0 = (static_cast<uint64_t>(xcr0High) << 32) | xcr0Low;
  if ((xcr0 & kXcr0SseAndAvxState) != kXcr0SseAndAvxState) return false;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  if (!AllSet(ebx, kLeaf7EbxBmi1 | kLeaf7EbxAvx2 | kLeaf7EbxBmi2)) return false;
  if (__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) == 0) return false;
  return AllSet(ecx, kExtLeaf1EcxLzcnt);
}

// Written by tests on their own thread before they create encoders; read by every
// EncoderCreate.
std::atomic<const LameCalls*> gTestCalls{nullptr};

}  // namespace

const LameCalls& BaselineLame() { return kBaseline; }

const LameCalls* Avx2LameIfSupported() {
  static const bool supported = ProcessorRunsX86_64V3();
  return supported ? &kAvx2 : nullptr;
}

const LameCalls& ActiveLame() {
  if (const LameCalls* calls = gTestCalls.load(std::memory_order_acquire)) return *calls;
  const LameCalls* avx2 = Avx2LameIfSupported();
  return avx2 != nullptr ? *avx2 : kBaseline;
}

void SetLameCallsForTesting(const LameCalls* calls) {
  gTestCalls.store(calls, std::memory_order_release);
}

}  // namespace codec
