// Joining the segments of a long save into one stream, on the host's thread only. Each
// finished segment arrives with the frames its encoder made; the join writes the frames
// the segment keeps, but holds back the last ones before its end, whose room (the bytes
// the bit reservoir keeps for the frames after the seam, seam_room.h) the next segment's
// encoder wrote into the frames it made before its first kept one. When that segment
// arrives, the room is filled from them and the held frames go out.
#pragma once
#include <cstdint>
#include <memory>

#include "encode/seam_room.h"

namespace encode {

// What one segment's encoder made: the frames in [0, keptEnd) of frames, of which the
// segment keeps [keptBegin, keptEnd); the frames before keptBegin are its priming.
struct FinishedSegment {
  const uint8_t* frames;
  int64_t keptBegin;
  int64_t keptEnd;
  // The reservoir level the encoder reached before its first kept frame (-1 for the
  // first segment), and the level it left after its last kept frame (-1 for the last
  // segment, whose stream simply ends).
  int32_t startLevel;
  int32_t endLevel;
  bool last;
};

// Where the joined stream goes: false when the file did not take all the bytes.
struct StreamWriter {
  bool (*append)(void* owner, const void* bytes, int32_t count);
  void* owner;
};

enum class JoinOutcome {
  kWritten,      // the segment's frames are in the stream, but for the held tail
  kCannotJoin,   // nothing was written: the segment does not fit the held tail or
                 // holds no room of its own; encoded afresh it will
  kWriteFailed,  // the file did not take the bytes
};

class SeamJoin {
 public:
  // maxFrameBytes: the stream's largest frame, which sizes the held tail.
  explicit SeamJoin(int32_t maxFrameBytes);
  // False when the held tail's memory could not be had.
  bool Allocated() const { return held_ != nullptr; }

  // Appends the next segment. A segment whose first kept frame begins its main data at
  // its own header needs none of the room and follows any held tail, which then goes out
  // as it stands: its room holds the earlier encoder's own bytes, which no kept frame
  // reads. Any other segment must find the held room where its own encoder had it.
  JoinOutcome Append(const FinishedSegment& segment, const StreamWriter& writer);

  // Writes the held tail as it stands, for a save that ends early: its frames are
  // whole and read none of their room.
  bool WriteHeld(const StreamWriter& writer);

  // The bytes held back now.
  int64_t HeldBytes() const { return heldBytes_; }
  // The bytes the held tail may need for frames of maxFrameBytes.
  static int64_t CapacityFor(int32_t maxFrameBytes);

 private:
  bool FitsHeldRoom(const FinishedSegment& segment) const;

  int64_t capacity_;
  std::unique_ptr<uint8_t[]> held_;
  int64_t heldBytes_ = 0;
  SeamRoom heldRoom_;
  int32_t heldLevel_ = -1;
  bool pending_ = false;  // a held tail waits for the next segment
};

}  // namespace encode
