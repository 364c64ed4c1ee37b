// How a long save is cut into segments that encoders make side by side: the segment
// length, the audio each segment's encoder is fed before and after its own frames, and
// where in the source each segment's input begins and ends. Pure functions of the two
// sample rates, so every run and every thread count cuts a save the same way.
#pragma once
#include <cstdint>

#include "codec/layer3_rates.h"

namespace encode {

// Frames each segment keeps: 500 frames are 13 s at 44.1 kHz, so a 10-minute save has
// 46 segments (two or more cores stay busy to the end), while the audio encoded twice,
// the priming and the tail below, adds 30 % to the work at MPEG-1 (150 frames a segment)
// and 59 % at MPEG-2 and 2.5 (297).
constexpr int64_t kSegmentFrames = 500;
// Granules a segment's encoder makes from the audio before its segment and drops, so
// that it reaches the seam as one encoder would. The filter bank and MDCT remember one
// granule, the psychoacoustic model two and its block switching one, the resampler 32
// samples; but the bit allocation weighs each frame's perceptual entropy against the 19
// frames before it, and the bit reservoir and the quantizer's starting step settle only
// where the audio lets them (a pause fills the reservoir, a loud stretch empties it).
// Where the two encoders hold the same level at the seam, the frames on both sides are
// one encoder's; where they do not, the frames after it differ until the levels meet.
// The reservoir is kept granule by granule, so the priming is counted in granules: 294
// are 147 frames at MPEG-1 (three whole runs of 49, so a resampled source primes as
// long) and 294 frames at MPEG-2 and 2.5. With them, 1 save in 200 of the seam quality
// matrix (bench/seam_quality_bench --matrix) has a frame near a seam more than 0.5 dB
// worse than the worst elsewhere. The priming runs once per seam, on the worker before.
constexpr int64_t kPrimingGranules = 294;
constexpr int64_t kGranuleSamples = 576;
// The priming in frames of frameSamples samples (1152 at MPEG-1, 576 at MPEG-2 and 2.5).
constexpr int64_t PrimingFrames(int64_t frameSamples) {
  return kPrimingGranules * kGranuleSamples / frameSamples;
}
// Frames of audio fed past a segment's end: LAME encodes a frame once it holds 1376
// samples beyond the frame's start (look-ahead of the psychoacoustic model and the MDCT
// overlap, 1904 needed less the 528 it begins with) and the resampler holds back 16
// source samples, so the last kept frame is complete with two frames; one more spares
// any rounding, and the resampler's samples while they span less than a frame.
constexpr int64_t kTailFrames = 3;
constexpr int64_t kResamplerHeldSourceSamples = 16;
// Where the source is upsampled a long way the resampler's 16 samples span frames of
// their own (from 100 Hz to 22.05 kHz, 3,528 output samples: 7 frames), which the tail
// adds; without them the next segment's encoder would not reach its seam on the audio
// its worker holds.
constexpr int64_t TailFrames(int64_t inHz, int64_t outHz, int64_t frameSamples) {
  const int64_t heldOutSamples = (kResamplerHeldSourceSamples * outHz + inHz - 1) / inHz;
  return heldOutSamples <= frameSamples
             ? kTailFrames
             : kTailFrames + (heldOutSamples + frameSamples - 1) / frameSamples;
}
// A save is made in segments when the host announces at least this many segments of
// audio: below that, two encoders cannot share the work.
constexpr int64_t kSegmentsWorthSplitting = 2;
// The longest run of frames after which a frame boundary falls on a whole source sample
// that a plan accepts: 49 is the longest among the nine rates (48 or 24 kHz onto 44.1,
// 22.05 or 11.025 kHz). Other source rates can need thousands of frames; such a save is
// made by one encoder.
constexpr int64_t kMaxAlignedFrames = 49;
// The most frames any plan primes: MPEG-2 and 2.5's, rounded up to whole aligned runs.
constexpr int64_t kMaxPrimingFrames = PrimingFrames(576) + kMaxAlignedFrames - 1;

struct SegmentPlan {
  int64_t inRateHz;
  int64_t outRateHz;
  int64_t frameSamples;   // samples of one frame at the output rate
  int64_t segmentFrames;  // frames a segment keeps
  int64_t primingFrames;  // frames before the segment, made and dropped
  int64_t tailFrames;     // frames of audio fed past the segment's end
  bool aligned;           // segment starts fall on whole source samples often enough
};

constexpr int64_t GreatestCommonDivisor(int64_t a, int64_t b) {
  return b == 0 ? a : GreatestCommonDivisor(b, a % b);
}

constexpr int64_t RoundUpTo(int64_t value, int64_t step) { return (value + step - 1) / step * step; }

// The source sample where frame `frame` begins, rounded down, and rounded up.
constexpr int64_t SourceSampleAt(const SegmentPlan& plan, int64_t frame) {
  return frame * plan.frameSamples * plan.inRateHz / plan.outRateHz;
}
constexpr int64_t SourceSampleAtOrAfter(const SegmentPlan& plan, int64_t frame) {
  return (frame * plan.frameSamples * plan.inRateHz + plan.outRateHz - 1) / plan.outRateHz;
}

// LAME resamples only when the rates differ by more than 0.05 %; closer rates it takes
// sample for sample (its isResamplingNecessary, with the same float rounding).
constexpr bool LameResamples(int32_t inRateHz, int32_t outRateHz) {
  return inRateHz < static_cast<int32_t>(outRateHz * 0.9995f) ||
         static_cast<int32_t>(outRateHz * 1.0005f) < inRateHz;
}

// Where a segment's encoder must start for its frames to line up with the whole
// stream's, it starts on a whole source sample: with resampling only every n-th frame
// boundary does (n = 49 from 48 to 44.1 kHz), so the segment and priming lengths are
// whole multiples of n.
constexpr SegmentPlan PlanSegments(int32_t inRateHz, int32_t outRateHz) {
  const int64_t inHz = LameResamples(inRateHz, outRateHz) ? inRateHz : outRateHz;
  const int64_t frameSamples = codec::FrameSamples(outRateHz);
  const int64_t alignedFrames = outRateHz / GreatestCommonDivisor(outRateHz, frameSamples * inHz);
  return {inHz,
          outRateHz,
          frameSamples,
          RoundUpTo(kSegmentFrames, alignedFrames),
          RoundUpTo(PrimingFrames(frameSamples), alignedFrames),
          TailFrames(inHz, outRateHz, frameSamples),
          alignedFrames <= kMaxAlignedFrames};
}

// The whole stream's number of the first frame segment k's encoder makes.
constexpr int64_t FirstEncodedFrame(const SegmentPlan& plan, int64_t segment) {
  return segment == 0 ? 0 : segment * plan.segmentFrames - plan.primingFrames;
}
// Frames segment k's encoder makes before the first one the segment keeps.
constexpr int64_t DroppedFrames(const SegmentPlan& plan, int64_t segment) {
  return segment == 0 ? 0 : plan.primingFrames;
}
// The source samples fed to segment k's encoder: [InputStart, InputEnd), or up to the
// end of the audio for the last segment.
constexpr int64_t InputStart(const SegmentPlan& plan, int64_t segment) {
  return SourceSampleAt(plan, FirstEncodedFrame(plan, segment));
}
constexpr int64_t InputEnd(const SegmentPlan& plan, int64_t segment) {
  return SourceSampleAtOrAfter(plan, (segment + 1) * plan.segmentFrames + plan.tailFrames);
}
// The most source samples one segment is fed.
constexpr int64_t MaxSegmentInput(const SegmentPlan& plan) {
  return SourceSampleAtOrAfter(plan, plan.primingFrames + plan.segmentFrames + plan.tailFrames);
}

// Whether a save of this many announced source samples is made in segments.
constexpr bool WorthSegmenting(const SegmentPlan& plan, int64_t announcedSamples) {
  return plan.aligned &&
         announcedSamples >= SourceSampleAt(plan, kSegmentsWorthSplitting * plan.segmentFrames);
}

static_assert(PlanSegments(44100, 44100).segmentFrames == 500, "no resampling: no rounding");
static_assert(PlanSegments(48000, 44100).segmentFrames == 539 &&
                  PlanSegments(48000, 44100).primingFrames == 147,
              "49 frames of 44.1 kHz are 1440 ms, a whole number of 48 kHz samples");
static_assert(PlanSegments(44100, 44100).primingFrames == 147 &&
                  PlanSegments(22050, 22050).primingFrames == 294 &&
                  PlanSegments(48000, 11025).primingFrames == 294,
              "as many granules of priming at MPEG-1 as at MPEG-2 and 2.5");
static_assert(InputStart(PlanSegments(48000, 44100), 1) * 44100 ==
                  (539 - 147) * 1152 * int64_t{48000},
              "segment starts are whole source samples");
static_assert(PlanSegments(44110, 44100).inRateHz == 44100 && PlanSegments(44110, 44100).aligned,
              "within 0.05 % LAME takes the samples as they are");
static_assert(!PlanSegments(44201, 44100).aligned, "an odd source rate is made by one encoder");
static_assert(PlanSegments(48000, 8000).tailFrames == kTailFrames &&
                  PlanSegments(8000, 48000).tailFrames == kTailFrames &&
                  PlanSegments(100, 22050).tailFrames == kTailFrames + 7,
              "the tail grows only where the resampler holds back more than a frame");

}  // namespace encode
