// A long save made in segments on worker threads: the host's PCM is gathered segment by
// segment (segment_plan.h), each segment is encoded by an encoder of its own on one of
// the workers (segment_encoder.h), and the frames each segment keeps go to the file
// strictly in order, on the host's thread, inside its WriteFilterOutput and
// CloseFilterOutput calls.
#pragma once
#include <cstdint>

#include "codec/encoder.h"
#include "encode/segment_encoder.h"

namespace encode {

// Where the finished frames go, on the host's thread. append: false when the file did
// not take them all (the save stops). stalled: a segment's encoder took nothing.
struct FrameSink {
  bool (*append)(void* owner, const void* bytes, int32_t count);
  void (*stalled)(void* owner, const EncoderStall& stall);
  void* owner;
};

// Threads a save uses: $VRLMPEG_SAVE_THREADS (1 to 64) when set, else the machine's
// cores, at most kMaxSaveThreads. The bytes of a save do not depend on it.
constexpr int32_t kMaxSaveThreads = 8;
int32_t SaveThreads();

struct SegmentedSaveSetup {
  SegmentCodec codec;
  int32_t threads;
};

class SegmentedSave;

// Everything the save needs beyond the encoders is allocated here: threads + 1 slots of
// a segment's input and frames and of a primed encoder's frames, and the threads. It
// takes firstEncoder (the one the open created and checked) for segment 0 and releases
// it with the rest. Null when memory or a thread could not be had; firstEncoder is then
// still the caller's.
SegmentedSave* CreateSegmentedSave(const SegmentedSaveSetup& setup, codec::Encoder* firstEncoder);
// Waits for the workers and releases everything.
void ReleaseSegmentedSave(SegmentedSave* save);
// Takes the host's PCM (whole sample frames) and writes every segment finished by now.
// false once the save has failed: a file write that failed, or an encoder that could not
// be created or took nothing. A seam that cannot be joined is no failure: the segment
// after it is encoded afresh on this thread, from an empty reservoir at the seam
// (seam_safety_net.h).
bool SegmentedSaveWrite(SegmentedSave& save, const uint8_t* pcm, int32_t bytes,
                        const FrameSink& sink);
// The audio is complete: encodes the last segment to the end of the stream, waits for
// the others and writes them all. Nothing more after a failure.
void SegmentedSaveFinish(SegmentedSave& save, const FrameSink& sink);
// The bytes this save holds for its segments (without the encoders' own).
int64_t SegmentedSaveBytes(const SegmentedSaveSetup& setup);

}  // namespace encode
