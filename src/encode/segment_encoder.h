// Encoding one segment of a long save (segment_plan.h), on whatever thread calls: an
// encoder created and placed where the segment's frames stand in the whole stream, run
// over the segment's input and flushed, with the frames it makes before the segment (its
// priming) and after it (its tail) told apart from those the segment keeps. Nothing here
// knows of threads or of the other segments' encoders; segmented_save.cpp hands the
// segments and their encoders between threads, and seam_join.h joins the results.
#pragma once
#include <cstdint>

#include "codec/encoder.h"
#include "encode/encoder_operations.h"
#include "encode/seam_join.h"
#include "encode/segment_plan.h"

namespace encode {

// What every segment's encoder of one save is made with.
struct SegmentCodec {
  const EncoderOperations* operations;  // the save's, fixed at its open
  const SeamOperations* seams;
  codec::SourceFormat source;
  codec::EncoderFormat format;
  const codec::EncoderSettings* settings;  // the save's; outlives every segment
  SegmentPlan plan;
  int32_t sourceFrameBytes;  // one interleaved sample frame of the host's PCM
  int32_t maxFrameBytes;     // the largest frame of the stream
};

// The most source bytes one segment is fed.
int64_t SegmentInputBytes(const SegmentCodec& codec);
// The frames one segment's encoder may make: its priming, the segment, its tail and the
// flush after them.
int64_t SegmentOutputBytes(const SegmentCodec& codec);
// The frames an encoder may make over its segment's priming (PrimeEncoder).
int64_t PrimingOutputBytes(const SegmentCodec& codec);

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

// One segment's source PCM: InputStart to InputEnd of the plan (to the end of the audio
// for the last segment).
struct SegmentInput {
  const uint8_t* pcm;
  int64_t bytes;
  int64_t segment;
  bool last;
};

// How a segment's encoding ended.
enum class SegmentOutcome {
  kEncoded,     // its frames are there, with the levels at both ends
  kStalled,     // its encoder could not be created or took nothing: the save stops
  kUnjoinable,  // its encoder missed the level asked for, or its frames are not whole
};

// A segment's frames and what is known of them. The functions below write only what
// their outcome makes valid: after kStalled only stall (and madeBytes) count.
struct SegmentFrames {
  uint8_t* frames;  // the caller's area of SegmentOutputBytes
  SegmentOutcome outcome = SegmentOutcome::kEncoded;
  EncoderStall stall{};
  int64_t madeBytes = 0;
  int64_t keptBegin = 0, keptEnd = 0;  // the frames the segment keeps
  // The reservoir level before the first kept frame as the encoder reached it (-1 for
  // segment 0) and the level it left before the next seam (-1 for the last segment).
  int32_t startLevel = -1;
  int32_t endLevel = -1;
};

// The kept frames as the join takes them.
FinishedSegment Finished(const SegmentFrames& made, bool last);

// A segment's encoder run over its priming: created and placed by whoever holds the audio
// before the segment (the segment before it), to learn the reservoir level it reaches at
// the seam, and then taken over by EncodePrimedSegment.
struct PrimedEncoder {
  uint8_t* frames;  // the caller's area of PrimingOutputBytes
  codec::Encoder* encoder = nullptr;
  int64_t frameBytes = 0;     // the frames it made so far
  int64_t consumedBytes = 0;  // source bytes it took, from its segment's input start
  int32_t level = -1;         // its reservoir after the frame before the seam
  bool failed = false;        // it could not be created, or took nothing
  EncoderStall stall{};       // then: the totals before the call that took nothing
};

// Creates the encoder of the segment after `input`'s and runs it over the part of
// `input` from where that encoder starts (its priming) to the end, which takes it past
// their seam. The level it reached before the seam, or 0 where it could not be had:
// `input`'s segment then ends with an empty reservoir, and the next one fails.
int32_t PrimeEncoder(const SegmentCodec& codec, const SegmentInput& input, PrimedEncoder* primed);

// Encodes a segment with the encoder PrimeEncoder made for it (released here whatever
// happens), asked to leave askedEndLevel (-1: none) before the next seam.
void EncodePrimedSegment(const SegmentCodec& codec, const SegmentInput& input,
                         PrimedEncoder& primed, int32_t askedEndLevel, SegmentFrames* made);

// Encodes a segment with encoder (the one the save's open created, for segment 0) or,
// when it is null, a new one, placed here: startLevel is the level it must leave before
// the segment's first frame (-1: its own), endLevel the one before the next seam.
// The encoder is released here.
void EncodeSegment(const SegmentCodec& codec, const SegmentInput& input, codec::Encoder* encoder,
                   int32_t startLevel, int32_t endLevel, SegmentFrames* made);

}  // namespace encode
