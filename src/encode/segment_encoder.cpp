// One segment of a long save through one encoder: placing it, priming it, running it
// over the segment and finding the frames the segment keeps.
#include "encode/segment_encoder.h"

#include <cstring>
#include <utility>

#include "encode/kept_frames.h"

namespace encode {

namespace {

// The flush after the last audio writes the frames of the samples LAME still holds, its
// delay and the padding: well under ten; sixteen as the kit's own staging assumes.
constexpr int64_t kFlushFrames = 16;
// The kit writes only while a largest frame still fits, so the area keeps one spare.
constexpr int64_t kSpareFrames = 2;

struct FeedResult {
  int64_t consumed;
  int64_t produced;
};

// PCM through an encoder into output, then the flush when asked. false when a call took
// and gave nothing; *fed has the totals before it.
bool Feed(const EncoderOperations& operations, codec::Encoder* encoder, const uint8_t* input,
          int64_t bytes, uint8_t* output, int64_t capacity, bool flush, FeedResult* fed) {
  const auto room = static_cast<int32_t>(capacity);
  const auto inputBytes = static_cast<int32_t>(bytes);
  int32_t consumedTotal = 0;
  int32_t producedTotal = 0;
  bool whole = true;
  while (consumedTotal < inputBytes) {
    int32_t consumed = 0;
    int32_t produced = 0;
    operations.encode(encoder, input + consumedTotal, inputBytes - consumedTotal,
                      output + producedTotal, room - producedTotal, &consumed, &produced);
    if (consumed == 0 && produced == 0) {
      whole = false;
      break;
    }
    consumedTotal += consumed;
    producedTotal += produced;
  }
  while (whole && flush) {
    int32_t consumed = 0;
    int32_t produced = 0;
    operations.encode(encoder, nullptr, 0, output + producedTotal, room - producedTotal, &consumed,
                      &produced);
    if (produced <= 0) break;  // the stream is complete
    producedTotal += produced;
  }
  *fed = FeedResult{consumedTotal, producedTotal};
  return whole;
}

int64_t NextSeam(const SegmentCodec& codec, int64_t segment) {
  return (segment + 1) * codec.plan.segmentFrames;
}

// Feeds the rest of the input from consumed on through encoder and flushes it, so that
// every frame before the next seam comes out: LAME hands a frame out only once later main
// data has filled the room behind it, and at a low bitrate or on silence the tail's
// frames do not. The frames past the seam are dropped; the next segment's encoder fills
// the room. Then releases the encoder and finds the kept frames; a level asked for at the
// next seam (-1: none) that the encoder missed makes the segment unjoinable.
void RunEncoder(const SegmentCodec& codec, const SegmentInput& input, codec::Encoder* encoder,
                int64_t consumed, int32_t askedEndLevel, SegmentFrames* made) {
  FeedResult fed{};
  const bool whole = Feed(*codec.operations, encoder, input.pcm + consumed, input.bytes - consumed,
                          made->frames + made->madeBytes,
                          SegmentOutputBytes(codec) - made->madeBytes, true, &fed);
  made->madeBytes += fed.produced;
  made->endLevel = -1;
  if (!whole) {
    made->outcome = SegmentOutcome::kStalled;
    made->stall = EncoderStall{static_cast<int32_t>(input.bytes - consumed - fed.consumed), 0, 0,
                               static_cast<int32_t>(consumed + fed.consumed),
                               static_cast<int32_t>(made->madeBytes)};
  } else {
    made->outcome = SegmentOutcome::kEncoded;
    if (!input.last) {
      made->endLevel = codec.seams->seamLevel(
          encoder, static_cast<int32_t>(NextSeam(codec, input.segment)));
      if (made->endLevel < 0 || (askedEndLevel >= 0 && made->endLevel != askedEndLevel)) {
        made->outcome = SegmentOutcome::kUnjoinable;
      }
    }
  }
  codec.operations->release(encoder);
  if (made->outcome != SegmentOutcome::kEncoded) return;
  const KeptFrames kept = FindKeptFrames(made->frames, made->madeBytes,
                                         DroppedFrames(codec.plan, input.segment),
                                         codec.plan.segmentFrames, input.last);
  made->keptBegin = kept.begin;
  made->keptEnd = kept.end;
  if (!kept.whole) made->outcome = SegmentOutcome::kUnjoinable;
}

}  // namespace

int64_t SegmentInputBytes(const SegmentCodec& codec) {
  return MaxSegmentInput(codec.plan) * codec.sourceFrameBytes;
}

// Every segment's encoder is flushed after its tail, so the area holds the flush too.
int64_t SegmentOutputBytes(const SegmentCodec& codec) {
  const SegmentPlan& plan = codec.plan;
  return (plan.primingFrames + plan.segmentFrames + plan.tailFrames + kFlushFrames + kSpareFrames) *
         codec.maxFrameBytes;
}

// The priming and its encoder's look-ahead past the seam (the tail), the frames LAME
// holds back, and a spare.
int64_t PrimingOutputBytes(const SegmentCodec& codec) {
  const SegmentPlan& plan = codec.plan;
  return (plan.primingFrames + plan.tailFrames + kSpareFrames + 2) * codec.maxFrameBytes;
}

FinishedSegment Finished(const SegmentFrames& made, bool last) {
  return FinishedSegment{made.frames,     made.keptBegin, made.keptEnd,
                         made.startLevel, made.endLevel,  last};
}

int32_t PrimeEncoder(const SegmentCodec& codec, const SegmentInput& input, PrimedEncoder* primed) {
  const SegmentPlan& plan = codec.plan;
  const int64_t next = input.segment + 1;
  const int64_t seam = next * plan.segmentFrames;
  primed->failed = true;
  primed->stall = EncoderStall{};
  primed->frameBytes = primed->consumedBytes = 0;
  primed->level = -1;
  codec::Encoder* encoder = nullptr;
  if (codec.operations->create(&encoder, codec.source, codec.format, codec.settings) != nullptr) {
    encoder = nullptr;
  }
  const codec::SegmentPlacement placement{static_cast<int32_t>(FirstEncodedFrame(plan, next)),
                                          {static_cast<int32_t>(seam), -1},
                                          {-1, -1}};
  if (encoder != nullptr && codec.seams->place(encoder, placement) == nullptr) {
    const int64_t offset =
        (InputStart(plan, next) - InputStart(plan, input.segment)) * codec.sourceFrameBytes;
    FeedResult fed{};
    const bool whole = Feed(*codec.operations, encoder, input.pcm + offset, input.bytes - offset,
                            primed->frames, PrimingOutputBytes(codec), false, &fed);
    primed->frameBytes = fed.produced;
    primed->consumedBytes = fed.consumed;
    primed->stall = EncoderStall{0, 0, 0, static_cast<int32_t>(fed.consumed),
                                 static_cast<int32_t>(fed.produced)};
    if (whole) primed->level = codec.seams->seamLevel(encoder, static_cast<int32_t>(seam));
    primed->failed = primed->level < 0;
  }
  if (primed->failed && encoder != nullptr) {
    codec.operations->release(encoder);
    encoder = nullptr;
  }
  primed->encoder = encoder;
  return primed->failed ? 0 : primed->level;
}

void EncodePrimedSegment(const SegmentCodec& codec, const SegmentInput& input,
                         PrimedEncoder& primed, int32_t askedEndLevel, SegmentFrames* made) {
  if (primed.failed) {
    made->outcome = SegmentOutcome::kStalled;
    made->stall = EncoderStall{static_cast<int32_t>(input.bytes - primed.stall.consumedTotal), 0, 0,
                               primed.stall.consumedTotal, primed.stall.producedTotal};
    made->madeBytes = made->keptBegin = made->keptEnd = 0;
    return;
  }
  codec::Encoder* encoder = nullptr;
  std::swap(encoder, primed.encoder);
  std::memcpy(made->frames, primed.frames, static_cast<size_t>(primed.frameBytes));
  made->madeBytes = primed.frameBytes;
  made->startLevel = primed.level;
  if (!input.last &&
      codec.seams->markSeam(encoder, static_cast<int32_t>(NextSeam(codec, input.segment)),
                            askedEndLevel) != nullptr) {
    codec.operations->release(encoder);
    made->outcome = SegmentOutcome::kUnjoinable;
    return;
  }
  RunEncoder(codec, input, encoder, primed.consumedBytes, askedEndLevel, made);
}

void EncodeSegment(const SegmentCodec& codec, const SegmentInput& input, codec::Encoder* encoder,
                   int32_t startLevel, int32_t endLevel, SegmentFrames* made) {
  made->madeBytes = made->keptBegin = made->keptEnd = 0;
  made->startLevel = -1;
  made->stall = EncoderStall{static_cast<int32_t>(input.bytes), 0, 0, 0, 0};
  const int64_t firstKept = input.segment * codec.plan.segmentFrames;
  const int64_t nextSeam = NextSeam(codec, input.segment);
  const bool fresh = encoder == nullptr;
  if (fresh &&
      codec.operations->create(&encoder, codec.source, codec.format, codec.settings) != nullptr) {
    encoder = nullptr;
  }
  if (encoder == nullptr) {
    made->outcome = SegmentOutcome::kStalled;
    return;
  }
  const codec::SegmentPlacement placement{
      static_cast<int32_t>(FirstEncodedFrame(codec.plan, input.segment)),
      {static_cast<int32_t>(input.segment == 0 ? -1 : firstKept),
       static_cast<int32_t>(input.last ? -1 : nextSeam)},
      {startLevel, endLevel}};
  if (codec.seams->place(encoder, placement) != nullptr) {
    codec.operations->release(encoder);
    // The open's own encoder stands nowhere else: without it the save cannot go on.
    made->outcome = fresh ? SegmentOutcome::kUnjoinable : SegmentOutcome::kStalled;
    return;
  }
  RunEncoder(codec, input, encoder, 0, endLevel, made);
  if (made->outcome == SegmentOutcome::kEncoded && input.segment > 0) made->startLevel = startLevel;
}

}  // namespace encode
