// The builds of LAME linked into the plug-in, and which one an encoder calls. LAME is
// compiled twice from the same patched source: for every x86 processor with SSE2, and for
// x86-64-v3 processors (AVX2, FMA, BMI2), whose build runs about a tenth faster. Neither
// contracts nor reassociates floating point, so both write the same bytes; the second's
// global symbols carry the prefix vrl_avx2_ (scripts/prefix-lame-symbols). An encoder
// takes the table of calls in force when it is created and keeps it, so one LAME instance
// only ever meets the code that made it. Only src/codec/ sees this.
#pragma once

#include <lame/lame.h>

// Every LAME function the encoder adapter calls, each passed to X(PREFIX, name). A call not
// listed here cannot be reached through a LameCalls table, so the adapter cannot bypass
// the choice of build.
#define VRL_LAME_CALLS(X, PREFIX)                                                             \
  X(PREFIX, lame_init) X(PREFIX, lame_close) X(PREFIX, lame_init_params)                     \
  X(PREFIX, lame_encode_buffer_float) X(PREFIX, lame_encode_flush) X(PREFIX, lame_set_errorf) \
  X(PREFIX, lame_set_debugf) X(PREFIX, lame_set_msgf) X(PREFIX, lame_set_num_channels)       \
  X(PREFIX, lame_get_num_channels) X(PREFIX, lame_set_in_samplerate)                         \
  X(PREFIX, lame_get_in_samplerate) X(PREFIX, lame_set_out_samplerate)                       \
  X(PREFIX, lame_get_out_samplerate) X(PREFIX, lame_set_mode) X(PREFIX, lame_get_mode)       \
  X(PREFIX, lame_set_VBR) X(PREFIX, lame_get_VBR) X(PREFIX, lame_set_brate)                  \
  X(PREFIX, lame_get_brate) X(PREFIX, lame_set_cbr_average_kbps) X(PREFIX, lame_set_quality) \
  X(PREFIX, lame_set_error_protection) X(PREFIX, lame_set_extension)                         \
  X(PREFIX, lame_set_copyright) X(PREFIX, lame_set_original) X(PREFIX, lame_set_emphasis)    \
  X(PREFIX, lame_set_padding_type) X(PREFIX, lame_set_bWriteVbrTag)                          \
  X(PREFIX, lame_set_write_id3tag_automatic) X(PREFIX, lame_get_framesize)                   \
  X(PREFIX, lame_get_frameNum) X(PREFIX, lame_set_first_frame_number)                        \
  X(PREFIX, lame_set_seam_frame) X(PREFIX, lame_get_seam_reservoir_bytes)

// A build whose global symbols carry PREFIX (scripts/prefix-lame-symbols): its entry
// points declared with LAME's own types, at namespace scope, and its table, as the
// initialiser of a LameCalls. An empty PREFIX names LAME's own symbols.
#define VRL_LAME_DECLARE_CALL(PREFIX, name) decltype(::name) PREFIX##name;
#define VRL_LAME_DECLARE_PREFIXED_BUILD(PREFIX) \
  extern "C" {                                  \
  VRL_LAME_CALLS(VRL_LAME_DECLARE_CALL, PREFIX) \
  }
#define VRL_LAME_CALL_ADDRESS(PREFIX, name) &::PREFIX##name,
#define VRL_LAME_BUILD_TABLE(buildName, PREFIX) {buildName, VRL_LAME_CALLS(VRL_LAME_CALL_ADDRESS, PREFIX)}

namespace codec {

// One build's entry points, named as LAME names them.
struct LameCalls {
  const char* buildName;  // "baseline", "avx2", or a test's own
#define VRL_LAME_CALL_FIELD(PREFIX, name) decltype(&::name) name;
  VRL_LAME_CALLS(VRL_LAME_CALL_FIELD, )
#undef VRL_LAME_CALL_FIELD
};

// The build for every x86 processor with SSE2.
const LameCalls& BaselineLame();
// The x86-64-v3 build, or nullptr where this processor (or its operating system) lacks
// what that build needs.
const LameCalls* Avx2LameIfSupported();
// The build new encoders use: the fastest this processor runs, chosen on first use.
const LameCalls& ActiveLame();

// Tests only: new encoders use `calls` (a build above, or a test's own table) until the
// next call; nullptr returns to the processor's choice. Encoders already made keep theirs.
void SetLameCallsForTesting(const LameCalls* calls);

}  // namespace codec
