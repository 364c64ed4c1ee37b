// A segment length other than the shipped one, which only tests and fuzz targets ask for
// (SetTestSegmentFrames, save_test_hooks.h): the plug-in exports no way to reach it, so a
// host's saves always use kSegmentFrames. A test or a fuzz input with short segments
// crosses many seams, reuses every slot and keeps the workers busy with a few seconds of
// audio. Here: how such a length is rounded to one the plan can cut.
#pragma once
#include <algorithm>
#include <cstdint>

#include "encode/save_test_hooks.h"
#include "encode/segment_plan.h"

namespace encode {

// Frames after which a frame boundary falls on a whole source sample (1 without
// resampling); the plan's segment and priming lengths are multiples of it.
constexpr int64_t AlignedFrames(const SegmentPlan& plan) {
  return plan.outRateHz /
         GreatestCommonDivisor(plan.outRateHz, plan.frameSamples * plan.inRateHz);
}

// The plan with segments of `frames` instead (0: as planned), rounded up to whole aligned
// runs and to no fewer frames than the priming: a segment's encoder starts at most one
// segment before the segment, inside the audio of the segment before it.
constexpr SegmentPlan WithSegmentFrames(SegmentPlan plan, int64_t frames) {
  if (frames <= 0) return plan;
  plan.segmentFrames = RoundUpTo(std::max(frames, plan.primingFrames), AlignedFrames(plan));
  return plan;
}

static_assert(WithSegmentFrames(PlanSegments(44100, 44100), 3).segmentFrames == PrimingFrames(1152),
              "no shorter than the priming");
static_assert(WithSegmentFrames(PlanSegments(48000, 44100), 150).segmentFrames == 196,
              "whole runs of 49 frames where 48 kHz is resampled to 44.1 kHz");
static_assert(WithSegmentFrames(PlanSegments(44100, 44100), 0).segmentFrames == kSegmentFrames,
              "0 keeps the shipped length");

}  // namespace encode
