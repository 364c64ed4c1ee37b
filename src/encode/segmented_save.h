// A long save made in segments on worker threads: the host's PCM is gathered segment by
// segment (segment_plan.h), each segment is encoded by an encoder of its own on one of
// the workers, and the frames each segment keeps go to the file strictly in order, on
// the host's thread, inside its WriteFilterOutput and CloseFilterOutput calls.
#pragma once
#include <cstdint>

#include "codec/encoder.h"
#include "encode/encoder_operations.h"
#include "encode/seam_room.h"
#include "encode/segment_plan.h"

namespace encode {

// The numbers of the encoder call that took nothing, as the save's box shows them:
// what was left of the segment's input, what the call took and gave, and the totals
// of the segment before it.
struct EncoderStall {
  int32_t remaining;
  int32_t consumed;
  int32_t produced;
  int32_t consumedTotal;
  int32_t producedTotal;
};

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
  EncoderOperations operations;
  SeamOperations seams;
  codec::SourceFormat source;
  codec::EncoderFormat format;
  const codec::EncoderSettings* settings;  // the save's; outlives the segmented save
  SegmentPlan plan;
  int32_t threads;
  int32_t sourceFrameBytes;  // one interleaved sample frame of the host's PCM
  int32_t maxFrameBytes;     // the largest frame of the stream
};

class SegmentedSave;

// Everything the save needs beyond the encoders is allocated here: threads + 1 slots of
// MaxSegmentInput source samples and SegmentOutputBytes of frames, and the threads. It
// takes firstEncoder (the one the open created and checked) for segment 0 and releases
// it with the rest. Null when memory or a thread could not be had; firstEncoder is then
// still the caller's.
SegmentedSave* CreateSegmentedSave(const SegmentedSaveSetup& setup, codec::Encoder* firstEncoder);
// Waits for the workers and releases everything.
void ReleaseSegmentedSave(SegmentedSave* save);
// Takes the host's PCM (whole sample frames) and writes every segment finished by now.
// false once the save has failed: a file write that failed, or an encoder that could not
// be created or took nothing. A seam that cannot be joined is no failure: the segment
// after it is encoded afresh on this thread, from an empty reservoir at the seam.
bool SegmentedSaveWrite(SegmentedSave& save, const uint8_t* pcm, int32_t bytes,
                        const FrameSink& sink);
// The audio is complete: encodes the last segment to the end of the stream, waits for
// the others and writes them all. Nothing more after a failure.
void SegmentedSaveFinish(SegmentedSave& save, const FrameSink& sink);
// The bytes this save holds for its segments (without the encoders' own).
int64_t SegmentedSaveBytes(const SegmentedSaveSetup& setup);

}  // namespace encode
