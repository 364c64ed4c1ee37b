// The safety net of a long save: a segment that cannot be joined to the stream (its
// encoder missed the reservoir level asked for at a seam, or the seam before it does not
// fit the held room) is encoded afresh by an encoder of its own, from an empty reservoir
// at the seam before it, so the save goes on and its stream stays whole. Thread-free: the
// segmented save calls it on the host's thread, where the join lives.
#pragma once
#include <cstdint>

#include "encode/seam_join.h"
#include "encode/segment_encoder.h"

namespace encode {

// Encodes the segment afresh and appends it to join. Its first kept frame then reads no
// room, so it follows any held tail; it is asked first for askedEndLevel (the level the
// next segment's encoder reached at their seam) and, where it misses that too, for an
// empty reservoir, and the next segment is encoded afresh in turn. kCannotJoin with
// made->outcome kStalled (and the box's numbers in made->stall) when neither attempt
// could be joined or an encoder could not be had.
JoinOutcome EncodeAfresh(const SegmentCodec& codec, const SegmentInput& input,
                         int32_t askedEndLevel, SeamJoin& join, const StreamWriter& writer,
                         SegmentFrames* made);

}  // namespace encode
