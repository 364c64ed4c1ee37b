// The save's test hooks: stand-in encoder operations, a shorter segment length and a
// scripted options prompt. The shipped plug-in sets none of them, so a host's saves use
// the encoder kit, the shipped segment length and the options dialog; tests, fuzz targets
// and test builds of the plug-in set them to reach what the real parts cannot be made to
// do, or to cross many seams with a few seconds of audio.
//
// Thread rule, one for every hook here: a hook is set only while no save is open (before
// a test's first open, after its last close, or as a test build of the plug-in loads),
// from any one thread at a time. Each setter stores with release; an open reads all of
// them once, with acquire (SaveHooksAtOpen), and its save uses what it read until its
// close. So a save never meets a hook half set, and a hook changed later cannot reach a
// save that is open: its encoders are created, run and released through one table.
#pragma once
#include <cstdint>

#include "encode/encoder_operations.h"
#include "encode/options_prompt.h"

namespace encode {

// Replaces the encoder operations (the caller keeps *operations and *seams alive for as
// long as a save opened with them is open), with the way to place their instances in
// segments or none (every save then runs on one encoder); null restores the kit's own.
void SetEncoderOperations(const EncoderOperations* operations, const SeamOperations* seams = nullptr);
// Cuts the segments of every save opened from now on after `frames` (0: the shipped
// length), rounded as WithSegmentFrames rounds (test_segment_length.h).
void SetTestSegmentFrames(int64_t frames);
// Replaces the options prompt; null restores FilterGetOptions.
void SetOptionsPrompt(OptionsPrompt prompt);

// What one open read: never null tables where the kit's own stand; seams null where the
// operations cannot place an encoder.
struct SaveHooks {
  const EncoderOperations* operations;
  const SeamOperations* seams;
  int64_t segmentFrames;  // 0: the shipped length
  OptionsPrompt prompt;
};
SaveHooks SaveHooksAtOpen();

}  // namespace encode
