// The segmented save: slots that carry a segment's PCM in and its frames out, worker
// threads that encode them, and the host-thread side that fills slots and writes the
// finished ones in order.
#include "encode/segmented_save.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "decode/mpeg_header.h"
#include "encode/seam_room.h"

namespace encode {

namespace {

// The flush after the last audio writes the frames of the samples LAME still holds, its
// delay and the padding: well under ten; sixteen as the kit's own staging assumes.
constexpr int64_t kFlushFrames = 16;
// The kit writes only while a largest frame still fits, so the area keeps one spare.
constexpr int64_t kSpareFrames = 2;
// Upper bound of $VRLMPEG_SAVE_THREADS: tests ask for more threads than cores to show
// the bytes do not change.
constexpr int32_t kMaxRequestedThreads = 64;

int64_t SegmentOutputBytes(const SegmentedSaveSetup& setup) {
  const SegmentPlan& plan = setup.plan;
  return (plan.primingFrames + plan.segmentFrames + plan.tailFrames + kFlushFrames + kSpareFrames) *
         setup.maxFrameBytes;
}

int64_t SegmentInputBytes(const SegmentedSaveSetup& setup) {
  return MaxSegmentInput(setup.plan) * setup.sourceFrameBytes;
}

// The frames a segment's encoder makes from its priming before the segment's worker
// takes it over, with room for the frames LAME holds back and a spare.
int64_t HandoffBytes(const SegmentedSaveSetup& setup) {
  const SegmentPlan& plan = setup.plan;
  return (plan.primingFrames + plan.tailFrames + kSpareFrames + 2) * setup.maxFrameBytes;
}

// The frames before a seam that hold its room, kept back until the next segment's bytes
// for the room are there.
int64_t HeldTailBytes(const SegmentedSaveSetup& setup) {
  return kMaxRoomFrames * static_cast<int64_t>(setup.maxFrameBytes);
}

}  // namespace

int32_t SaveThreads() {
  if (const char* text = std::getenv("VRLMPEG_SAVE_THREADS")) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && value >= 1 && value <= kMaxRequestedThreads) {
      return static_cast<int32_t>(value);
    }
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int32_t>(std::clamp<unsigned>(cores, 1, kMaxSaveThreads));
}

int64_t SegmentedSaveBytes(const SegmentedSaveSetup& setup) {
  return (setup.threads + 1) *
             (SegmentInputBytes(setup) + SegmentOutputBytes(setup) + HandoffBytes(setup)) +
         HeldTailBytes(setup);
}

int32_t Layer3FrameBytes(const uint8_t* header, int64_t available) {
  if (available < 4) return 0;
  const decode::MpegHeader parsed = decode::ParseMpegHeader(
      static_cast<uint32_t>(header[0]) << 24 | static_cast<uint32_t>(header[1]) << 16 |
      static_cast<uint32_t>(header[2]) << 8 | header[3]);
  return parsed.valid && parsed.layer == 3 ? static_cast<int32_t>(parsed.frameBytes) : 0;
}

// One segment on its way: the PCM in, the frames out, and which of them it keeps.
struct Slot {
  std::unique_ptr<uint8_t[]> input;
  int64_t inputBytes = 0;
  std::unique_ptr<uint8_t[]> output;
  int64_t segment = 0;
  bool last = false;
  bool done = false;  // the worker is through; the rest below is its result
  bool failed = false;
  EncoderStall stall{};
  int64_t madeBytes = 0;
  int64_t keptBegin = 0, keptEnd = 0;
  // The bit reservoir's level before this segment's first seam as its encoder reached it,
  // and the level it left before the next seam; -1 for none.
  int32_t startLevel = -1;
  int32_t endLevel = -1;
};

// A segment's encoder on its way from the worker of the segment before, which creates it
// and runs it over the audio before the segment (its priming, which that worker holds
// anyway) to learn the reservoir level it reaches at their seam, to the segment's own
// worker, which goes on with it.
struct Handoff {
  codec::Encoder* encoder = nullptr;
  std::unique_ptr<uint8_t[]> frames;  // the frames it made so far
  int64_t frameBytes = 0;
  int64_t consumedBytes = 0;  // source bytes it took, from the segment's input start
  int32_t level = -1;         // its reservoir after the frame before the seam
  bool failed = false;        // it could not be created, or took nothing
  EncoderStall stall{};       // then: the totals before the call that took nothing
  bool ready = false;         // guarded by the save's mutex
};

class SegmentedSave {
 public:
  explicit SegmentedSave(const SegmentedSaveSetup& setup) : setup_(setup) {}

  // Segment 0's encoder; before segment 0 is handed to a worker.
  void Adopt(codec::Encoder* encoder) { firstEncoder_ = encoder; }

  // Allocates the slots and starts the threads; false when either fails.
  bool Start() {
    try {
      slots_.resize(static_cast<size_t>(setup_.threads) + 1);
      for (Slot& slot : slots_) {
        slot.input.reset(new uint8_t[static_cast<size_t>(SegmentInputBytes(setup_))]);
        slot.output.reset(new uint8_t[static_cast<size_t>(SegmentOutputBytes(setup_))]);
      }
      held_.reset(new uint8_t[static_cast<size_t>(HeldTailBytes(setup_))]);
      handoffs_.resize(slots_.size());
      for (Handoff& handoff : handoffs_) {
        handoff.frames.reset(new uint8_t[static_cast<size_t>(HandoffBytes(setup_))]);
      }
      workers_.reserve(static_cast<size_t>(setup_.threads));
      for (int32_t i = 0; i < setup_.threads; ++i) workers_.emplace_back([this] { Work(); });
    } catch (...) {  // std::bad_alloc, or std::system_error for a thread
      return false;
    }
    return true;
  }

  ~SegmentedSave() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    workAvailable_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    if (firstEncoder_ != nullptr) setup_.operations.release(firstEncoder_);
    for (Handoff& handoff : handoffs_) {
      if (handoff.encoder != nullptr) setup_.operations.release(handoff.encoder);
    }
  }

  bool Write(const uint8_t* pcm, int32_t bytes, const FrameSink& sink) {
    int64_t offset = 0;
    while (!failed_ && offset < bytes) {
      Slot& slot = SlotOf(filling_);
      const int64_t room = SegmentBytes(filling_) - slot.inputBytes;
      if (room == 0) {  // audio beyond this segment's end: the next segment exists
        Advance(sink);
        continue;
      }
      const int64_t take = std::min<int64_t>(room, bytes - offset);
      std::memcpy(slot.input.get() + slot.inputBytes, pcm + offset, static_cast<size_t>(take));
      slot.inputBytes += take;
      offset += take;
    }
    WriteFinished(sink, false);
    return !failed_;
  }

  void Finish(const FrameSink& sink) {
    if (failed_) return;
    Dispatch(filling_, true);
    WriteFinished(sink, true);
  }

 private:
  Slot& SlotOf(int64_t segment) { return slots_[static_cast<size_t>(segment % slots_.size())]; }

  int64_t SegmentBytes(int64_t segment) const {
    return (InputEnd(setup_.plan, segment) - InputStart(setup_.plan, segment)) *
           setup_.sourceFrameBytes;
  }

  // The filling segment ends and the next begins with the audio the two share.
  void Advance(const FrameSink& sink) {
    const int64_t next = filling_ + 1;
    // The next segment's slot is free once the segment that last used it is written.
    while (!failed_ && written_ + static_cast<int64_t>(slots_.size()) <= next) WriteOldest(sink);
    if (failed_) return;
    const SegmentPlan& plan = setup_.plan;
    Slot& from = SlotOf(filling_);
    Slot& to = SlotOf(next);
    const int64_t shared =
        (InputStart(plan, next) - InputStart(plan, filling_)) * setup_.sourceFrameBytes;
    to.inputBytes = from.inputBytes - shared;
    std::memcpy(to.input.get(), from.input.get() + shared, static_cast<size_t>(to.inputBytes));
    Dispatch(filling_, false);
    filling_ = next;
  }

  void Dispatch(int64_t segment, bool last) {
    Slot& slot = SlotOf(segment);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.segment = segment;
      slot.last = last;
      slot.done = false;
      ++dispatched_;
    }
    workAvailable_.notify_one();
  }

  // Writes the segments finished by now, in order; with wait, every dispatched one.
  void WriteFinished(const FrameSink& sink, bool wait) {
    while (!failed_ && written_ < dispatched_) {
      if (!wait) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!SlotOf(written_).done) return;
      }
      WriteOldest(sink);
    }
  }

  // Writes the oldest segment: first the tail the segment before it held back, with the
  // room at their seam filled from this segment's frames, then this segment's own frames
  // but for the tail that holds the room at its end, which waits for the next segment.
  void WriteOldest(const FrameSink& sink) {
    Slot& slot = SlotOf(written_);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      segmentDone_.wait(lock, [&] { return slot.done; });
    }
    ++written_;
    if (!slot.failed && seamPending_ && !FillRoom(slot)) {
      slot.failed = true;
      slot.stall = EncoderStall{0, 0, 0, static_cast<int32_t>(slot.inputBytes),
                                static_cast<int32_t>(slot.madeBytes)};
    }
    // The held tail goes out as it is when this segment failed: the bytes of the room
    // are then the earlier encoder's own, which its frames do not read.
    if (!AppendHeld(sink)) return;
    if (slot.failed) {
      failed_ = true;
      sink.stalled(sink.owner, slot.stall);
      return;
    }
    SeamRoom room;
    if (!slot.last &&
        !FindSeamRoom(slot.output.get(), slot.keptBegin, slot.keptEnd, slot.endLevel, &room)) {
      failed_ = true;
      sink.stalled(sink.owner, EncoderStall{0, 0, 0, static_cast<int32_t>(slot.inputBytes),
                                            static_cast<int32_t>(slot.madeBytes)});
      return;
    }
    const int64_t heldFrom = slot.last ? slot.keptEnd : slot.keptEnd - room.tailBytes;
    const int64_t count = heldFrom - slot.keptBegin;
    if (count > 0 && !sink.append(sink.owner, slot.output.get() + slot.keptBegin,
                                  static_cast<int32_t>(count))) {
      failed_ = true;
      return;
    }
    heldBytes_ = slot.keptEnd - heldFrom;
    std::memcpy(held_.get(), slot.output.get() + heldFrom, static_cast<size_t>(heldBytes_));
    heldRoom_ = room;
    heldLevel_ = slot.endLevel;
    seamPending_ = !slot.last;
  }

  // The next segment's encoder wrote the room's bytes into the frames it made before its
  // first kept one; they lie at the same places as in the held tail.
  bool FillRoom(const Slot& slot) {
    SeamRoom room;
    if (slot.startLevel != heldLevel_ ||
        !FindSeamRoom(slot.output.get(), 0, slot.keptBegin, slot.startLevel, &room) ||
        !SameRoom(room, heldRoom_) ||
        Layer3MainDataBegin(slot.output.get() + slot.keptBegin, slot.keptEnd - slot.keptBegin) >
            slot.startLevel) {
      return false;
    }
    for (int i = 0; i < room.runs; ++i) {
      std::memcpy(held_.get() + heldBytes_ - room.run[i].backBytes,
                  slot.output.get() + slot.keptBegin - room.run[i].backBytes,
                  static_cast<size_t>(room.run[i].bytes));
    }
    return true;
  }

  bool AppendHeld(const FrameSink& sink) {
    const int64_t count = heldBytes_;
    heldBytes_ = 0;
    seamPending_ = false;
    if (count > 0 && !sink.append(sink.owner, held_.get(), static_cast<int32_t>(count))) {
      failed_ = true;
      return false;
    }
    return true;
  }

  void Work() {
    for (;;) {
      Slot* slot = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        workAvailable_.wait(lock, [&] { return stopping_ || taken_ < dispatched_; });
        if (stopping_) return;
        slot = &SlotOf(taken_++);
      }
      Encode(*slot);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot->done = true;
      }
      segmentDone_.notify_all();
    }
  }

  Handoff& HandoffOf(int64_t segment) {
    return handoffs_[static_cast<size_t>(segment % handoffs_.size())];
  }

  // Encodes one segment into its slot and finds the frames it keeps.
  void Encode(Slot& slot) {
    slot.failed = false;
    slot.stall = EncoderStall{static_cast<int32_t>(slot.inputBytes), 0, 0, 0, 0};
    slot.madeBytes = slot.keptBegin = slot.keptEnd = 0;
    slot.startLevel = slot.endLevel = -1;
    const SegmentPlan& plan = setup_.plan;
    const int64_t firstKept = slot.segment * plan.segmentFrames;
    const int64_t nextSeam = firstKept + plan.segmentFrames;
    // First the next segment's encoder, so that its worker need not wait for it and this
    // one knows the level to end with.
    if (!slot.last) slot.endLevel = PrepareNext(slot);

    codec::Encoder* encoder = nullptr;
    int64_t consumed = 0;
    if (slot.segment == 0) {
      std::swap(encoder, firstEncoder_);  // only segment 0 takes it, and only once
      const codec::SegmentPlacement placement{
          0, {-1, static_cast<int32_t>(slot.last ? -1 : nextSeam)}, {-1, slot.endLevel}};
      if (encoder != nullptr && setup_.place(encoder, placement) != nullptr) slot.failed = true;
    } else {
      Handoff& handoff = TakeHandoff(slot.segment);
      if (handoff.failed) {
        slot.failed = true;
        slot.stall = EncoderStall{static_cast<int32_t>(slot.inputBytes - handoff.stall.consumedTotal), 0, 0,
                                  handoff.stall.consumedTotal, handoff.stall.producedTotal};
      } else {
        std::swap(encoder, handoff.encoder);
        std::memcpy(slot.output.get(), handoff.frames.get(), static_cast<size_t>(handoff.frameBytes));
        slot.madeBytes = handoff.frameBytes;
        consumed = handoff.consumedBytes;
        slot.startLevel = handoff.level;
        if (!slot.last && codec::EncoderMarkSeam(encoder, static_cast<int32_t>(nextSeam),
                                                 slot.endLevel) != nullptr) {
          slot.failed = true;
        }
      }
      ReleaseHandoff(handoff);
    }
    if (encoder == nullptr) slot.failed = true;
    if (!slot.failed) {
      FeedResult fed{};
      slot.failed = !Feed(encoder, slot.input.get() + consumed, slot.inputBytes - consumed,
                          slot.output.get() + slot.madeBytes, SegmentOutputBytes(setup_) - slot.madeBytes,
                          true, &fed);
      if (slot.failed) {
        slot.stall = EncoderStall{static_cast<int32_t>(slot.inputBytes - consumed - fed.consumed), 0, 0,
                                  static_cast<int32_t>(consumed + fed.consumed),
                                  static_cast<int32_t>(slot.madeBytes + fed.produced)};
      }
      slot.madeBytes += fed.produced;
      if (!slot.failed && !slot.last) {
        slot.failed =
            codec::EncoderSeamLevel(encoder, static_cast<int32_t>(nextSeam)) != slot.endLevel;
      }
    }
    if (encoder != nullptr) setup_.operations.release(encoder);
    if (!slot.failed) slot.failed = !FindKeptFrames(slot);
  }

  // Creates the next segment's encoder and runs it over this slot's audio from where that
  // encoder starts (its priming) to the end of this slot's input, which takes it past
  // their seam, then hands it over. The level it reached before the seam, or 0 where it
  // could not be had: this segment then ends with an empty reservoir and the next one
  // fails.
  int32_t PrepareNext(Slot& slot) {
    const SegmentPlan& plan = setup_.plan;
    const int64_t next = slot.segment + 1;
    const int64_t seam = next * plan.segmentFrames;
    Handoff& handoff = AwaitFreeHandoff(next);
    handoff.failed = true;
    handoff.stall = EncoderStall{};
    handoff.frameBytes = handoff.consumedBytes = 0;
    handoff.level = -1;
    codec::Encoder* encoder = nullptr;
    if (setup_.operations.create(&encoder, setup_.source, setup_.format, setup_.settings) != nullptr) {
      encoder = nullptr;
    }
    const codec::SegmentPlacement placement{static_cast<int32_t>(FirstEncodedFrame(plan, next)),
                                            {static_cast<int32_t>(seam), -1},
                                            {-1, -1}};
    if (encoder != nullptr && setup_.place(encoder, placement) == nullptr) {
      const int64_t offset =
          (InputStart(plan, next) - InputStart(plan, slot.segment)) * setup_.sourceFrameBytes;
      FeedResult fed{};
      const bool whole = Feed(encoder, slot.input.get() + offset, slot.inputBytes - offset,
                              handoff.frames.get(), HandoffBytes(setup_), false, &fed);
      handoff.frameBytes = fed.produced;
      handoff.consumedBytes = fed.consumed;
      handoff.stall = EncoderStall{0, 0, 0, static_cast<int32_t>(fed.consumed),
                                   static_cast<int32_t>(fed.produced)};
      if (whole) handoff.level = codec::EncoderSeamLevel(encoder, static_cast<int32_t>(seam));
      handoff.failed = handoff.level < 0;
    }
    if (handoff.failed && encoder != nullptr) {
      setup_.operations.release(encoder);
      encoder = nullptr;
    }
    handoff.encoder = encoder;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      handoff.ready = true;
    }
    segmentDone_.notify_all();
    return handoff.failed ? 0 : handoff.level;
  }

  // The handoff place of a segment is free once the segment that last used it took its
  // encoder, which it does as soon as it starts, so this waits only briefly.
  Handoff& AwaitFreeHandoff(int64_t segment) {
    Handoff& handoff = HandoffOf(segment);
    std::unique_lock<std::mutex> lock(mutex_);
    segmentDone_.wait(lock, [&] { return !handoff.ready; });
    return handoff;
  }

  Handoff& TakeHandoff(int64_t segment) {
    Handoff& handoff = HandoffOf(segment);
    std::unique_lock<std::mutex> lock(mutex_);
    segmentDone_.wait(lock, [&] { return handoff.ready; });
    return handoff;
  }

  void ReleaseHandoff(Handoff& handoff) {
    if (handoff.encoder != nullptr) {
      setup_.operations.release(handoff.encoder);
      handoff.encoder = nullptr;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      handoff.ready = false;
    }
    segmentDone_.notify_all();
  }

  struct FeedResult {
    int64_t consumed;
    int64_t produced;
  };

  // PCM through an encoder into output, then the flush when the stream ends here. false
  // when a call took and gave nothing; *fed has the totals before it.
  bool Feed(codec::Encoder* encoder, const uint8_t* input, int64_t bytes, uint8_t* output,
            int64_t capacity, bool flush, FeedResult* fed) {
    const auto room = static_cast<int32_t>(capacity);
    const auto inputBytes = static_cast<int32_t>(bytes);
    int32_t consumedTotal = 0;
    int32_t producedTotal = 0;
    bool whole = true;
    while (consumedTotal < inputBytes) {
      int32_t consumed = 0;
      int32_t produced = 0;
      setup_.operations.encode(encoder, input + consumedTotal, inputBytes - consumedTotal,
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
      setup_.operations.encode(encoder, nullptr, 0, output + producedTotal, room - producedTotal,
                               &consumed, &produced);
      if (produced <= 0) break;  // the stream is complete
      producedTotal += produced;
    }
    *fed = FeedResult{consumedTotal, producedTotal};
    return whole;
  }

  // Walks the frames the encoder made: the first DroppedFrames are priming, the next
  // segmentFrames are the segment's (all the rest for the last segment).
  bool FindKeptFrames(Slot& slot) {
    const int64_t made = slot.madeBytes;
    const int64_t dropped = DroppedFrames(setup_.plan, slot.segment);
    const int64_t kept = setup_.plan.segmentFrames;
    int64_t at = 0;
    int64_t frame = 0;
    slot.keptBegin = 0;
    while (at < made && (slot.last || frame < dropped + kept)) {
      const int32_t size = Layer3FrameBytes(slot.output.get() + at, made - at);
      if (size == 0 || size > made - at) return false;
      at += size;
      ++frame;
      if (frame == dropped) slot.keptBegin = at;
    }
    slot.keptEnd = at;
    // Every frame of a segment that is not the last must be there; the last one's
    // stream simply ends.
    return slot.last ? frame >= dropped : frame == dropped + kept;
  }

  const SegmentedSaveSetup setup_;
  codec::Encoder* firstEncoder_ = nullptr;
  std::vector<Slot> slots_;
  std::vector<Handoff> handoffs_;  // one per slot, by segment number
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable segmentDone_;
  // Guarded by mutex_: the segments handed to the workers and taken by them.
  int64_t dispatched_ = 0;
  int64_t taken_ = 0;
  bool stopping_ = false;
  // The host's thread only.
  int64_t filling_ = 0;  // the segment whose PCM arrives now
  int64_t written_ = 0;  // segments whose frames are in the file
  bool failed_ = false;
  // The tail of the last segment written, held back with the room at its end.
  std::unique_ptr<uint8_t[]> held_;
  int64_t heldBytes_ = 0;
  SeamRoom heldRoom_;
  int32_t heldLevel_ = 0;
  bool seamPending_ = false;  // the held tail waits for the next segment's room bytes
};

SegmentedSave* CreateSegmentedSave(const SegmentedSaveSetup& setup, codec::Encoder* firstEncoder) {
  // The room at a seam lies within the next encoder's priming frames; a plan whose
  // priming is longer than a room may be (odd source rates) is made by one encoder.
  if (setup.plan.primingFrames >= kMaxRoomFrames) return nullptr;
  auto* save = new (std::nothrow) SegmentedSave(setup);
  if (save == nullptr) return nullptr;
  if (!save->Start()) {
    delete save;  // stops what threads did start
    return nullptr;
  }
  // Taken only now, so that a failure leaves the encoder with the caller.
  save->Adopt(firstEncoder);
  return save;
}

void ReleaseSegmentedSave(SegmentedSave* save) { delete save; }

bool SegmentedSaveWrite(SegmentedSave& save, const uint8_t* pcm, int32_t bytes,
                        const FrameSink& sink) {
  return save.Write(pcm, bytes, sink);
}

void SegmentedSaveFinish(SegmentedSave& save, const FrameSink& sink) { save.Finish(sink); }

}  // namespace encode
