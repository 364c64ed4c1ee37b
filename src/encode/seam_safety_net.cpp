// A segment encoded afresh from an empty reservoir at its seam.
#include "encode/seam_safety_net.h"

namespace encode {

JoinOutcome EncodeAfresh(const SegmentCodec& codec, const SegmentInput& input,
                         int32_t askedEndLevel, SeamJoin& join, const StreamWriter& writer,
                         SegmentFrames* made) {
  const int32_t endLevels[2] = {askedEndLevel, 0};
  // The last segment's stream simply ends: no level to ask for, nothing to try again.
  const int attempts = input.last ? 1 : 2;
  const int32_t startLevel = input.segment == 0 ? -1 : 0;
  for (int i = 0; i < attempts; ++i) {
    EncodeSegment(codec, input, nullptr, startLevel, endLevels[i], made);
    if (made->outcome == SegmentOutcome::kStalled) return JoinOutcome::kCannotJoin;
    if (made->outcome != SegmentOutcome::kEncoded) continue;
    const JoinOutcome joined = join.Append(Finished(*made, input.last), writer);
    if (joined != JoinOutcome::kCannotJoin) return joined;
  }
  made->outcome = SegmentOutcome::kStalled;
  made->stall = EncoderStall{0, 0, 0, static_cast<int32_t>(input.bytes),
                             static_cast<int32_t>(made->madeBytes)};
  return JoinOutcome::kCannotJoin;
}

}  // namespace encode
