// The join of a long save's segments: the held tail before each seam and its room.
#include "encode/seam_join.h"

#include <cstring>
#include <new>

namespace encode {

int64_t SeamJoin::CapacityFor(int32_t maxFrameBytes) {
  return kMaxRoomFrames * static_cast<int64_t>(maxFrameBytes);
}

SeamJoin::SeamJoin(int32_t maxFrameBytes)
    : capacity_(CapacityFor(maxFrameBytes)),
      held_(new (std::nothrow) uint8_t[static_cast<size_t>(CapacityFor(maxFrameBytes))]) {}

bool SeamJoin::FitsHeldRoom(const FinishedSegment& segment) const {
  const int64_t keptBytes = segment.keptEnd - segment.keptBegin;
  const int32_t begin = Layer3MainDataBegin(segment.frames + segment.keptBegin, keptBytes);
  if (begin < 0) return false;
  if (!pending_ || begin == 0) return true;
  // The earlier encoder left heldLevel_ bytes of room; this one's priming frames must
  // have written exactly that room at the same places, and its first kept frame may
  // reach back no further than the room.
  SeamRoom room;
  return segment.startLevel == heldLevel_ && begin <= heldLevel_ &&
         FindSeamRoom(segment.frames, 0, segment.keptBegin, segment.startLevel, &room) &&
         SameRoom(room, heldRoom_);
}

JoinOutcome SeamJoin::Append(const FinishedSegment& segment, const StreamWriter& writer) {
  if (segment.keptEnd <= segment.keptBegin || !FitsHeldRoom(segment)) return JoinOutcome::kCannotJoin;
  SeamRoom endRoom;
  if (!segment.last) {
    if (!FindSeamRoom(segment.frames, segment.keptBegin, segment.keptEnd, segment.endLevel, &endRoom) ||
        endRoom.tailBytes > capacity_) {
      return JoinOutcome::kCannotJoin;
    }
  }
  // Fill the held room from this segment's priming frames, unless it reads none of it.
  if (pending_ && Layer3MainDataBegin(segment.frames + segment.keptBegin,
                                      segment.keptEnd - segment.keptBegin) > 0) {
    for (int i = 0; i < heldRoom_.runs; ++i) {
      std::memcpy(held_.get() + heldBytes_ - heldRoom_.run[i].backBytes,
                  segment.frames + segment.keptBegin - heldRoom_.run[i].backBytes,
                  static_cast<size_t>(heldRoom_.run[i].bytes));
    }
  }
  if (!WriteHeld(writer)) return JoinOutcome::kWriteFailed;
  const int64_t heldFrom = segment.last ? segment.keptEnd : segment.keptEnd - endRoom.tailBytes;
  const int64_t count = heldFrom - segment.keptBegin;
  if (count > 0 &&
      !writer.append(writer.owner, segment.frames + segment.keptBegin, static_cast<int32_t>(count))) {
    return JoinOutcome::kWriteFailed;
  }
  if (segment.last) return JoinOutcome::kWritten;
  heldBytes_ = segment.keptEnd - heldFrom;
  std::memcpy(held_.get(), segment.frames + heldFrom, static_cast<size_t>(heldBytes_));
  heldRoom_ = endRoom;
  heldLevel_ = segment.endLevel;
  pending_ = true;
  return JoinOutcome::kWritten;
}

bool SeamJoin::WriteHeld(const StreamWriter& writer) {
  const int64_t held = heldBytes_;
  heldBytes_ = 0;
  pending_ = false;
  return held == 0 || writer.append(writer.owner, held_.get(), static_cast<int32_t>(held));
}

}  // namespace encode
