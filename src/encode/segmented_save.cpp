// The segmented save: a ring of slots that carry a segment's PCM in and its frames out,
// worker threads that encode them, the hand-over of each segment's encoder from the
// worker before it, and the host-thread side that fills the slots and passes the
// finished ones, in order, to the join (seam_join.h).
//
// Threads. The host's thread (inside WriteFilterOutput and CloseFilterOutput) fills and
// dispatches slots and writes the finished ones; each worker takes the oldest dispatched
// slot, encodes it and marks it done. Every field shared between them says below who
// writes it and when. Deadlock is ruled out by three facts, each written where it holds:
// a slot is dispatched only once the segment that used it last is written (Advance), so
// a worker never waits for a free hand-over place (AwaitFreeHandoff); the workers take
// segments in order and prepare the next segment's encoder before anything else, so a
// worker that waits for its own encoder (TakeHandoff) waits for a worker that is
// running and will not wait itself; and the host waits only for dispatched segments.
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

#include "encode/seam_join.h"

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

// Every segment's encoder is flushed after its tail, so the area holds the flush too.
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
         SeamJoin::CapacityFor(setup.maxFrameBytes);
}

namespace {

// How a segment's encoding ended.
enum class SegmentOutcome {
  kEncoded,     // its frames are there, with the levels at both ends
  kStalled,     // its encoder could not be created or took nothing: the save stops
  kUnjoinable,  // its encoder missed the level asked for, or its frames are not whole
};

// One segment on its way: the PCM in, the frames out, and which of them it keeps.
struct Slot {
  // Written by the host's thread while it fills the slot, before it dispatches it; the
  // dispatch's lock hands them to the worker, and the host writes them again only after
  // the segment is written.
  std::unique_ptr<uint8_t[]> input;
  int64_t inputBytes = 0;
  int64_t segment = 0;
  bool last = false;
  // Guarded by the save's mutex: set by the worker when the rest below is its result,
  // cleared by the host's thread when it dispatches the slot.
  bool done = false;
  // Written by the worker that encodes the slot, before it sets done; read by the host's
  // thread after it saw done (and written by it when it encodes the segment afresh).
  std::unique_ptr<uint8_t[]> output;
  SegmentOutcome outcome = SegmentOutcome::kEncoded;
  EncoderStall stall{};
  int64_t madeBytes = 0;
  int64_t keptBegin = 0, keptEnd = 0;
  // The reservoir level before this segment's first kept frame as its encoder reached it
  // (-1 for segment 0), the level the next segment's encoder reached at their seam (-1
  // for the last segment), which this one was asked to end with, and the level it left.
  int32_t startLevel = -1;
  int32_t askedEndLevel = -1;
  int32_t endLevel = -1;
};

// A segment's encoder on its way from the worker of the segment before, which creates it
// and runs it over the audio before the segment (its priming, which that worker holds
// anyway) to learn the reservoir level it reaches at their seam, to the segment's own
// worker, which goes on with it. Written by the preparing worker before it sets ready,
// read and cleared by the taking worker after it saw ready.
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

struct FeedResult {
  int64_t consumed;
  int64_t produced;
};

}  // namespace

class SegmentedSave {
 public:
  explicit SegmentedSave(const SegmentedSaveSetup& setup)
      : setup_(setup), join_(setup.maxFrameBytes) {}

  // Segment 0's encoder; before segment 0 is handed to a worker.
  void Adopt(codec::Encoder* encoder) { firstEncoder_ = encoder; }

  // Allocates the slots and starts the threads; false when either fails.
  bool Start() {
    if (!join_.Allocated()) return false;
    try {
      slots_.resize(static_cast<size_t>(setup_.threads) + 1);
      for (Slot& slot : slots_) {
        slot.input.reset(new uint8_t[static_cast<size_t>(SegmentInputBytes(setup_))]);
        slot.output.reset(new uint8_t[static_cast<size_t>(SegmentOutputBytes(setup_))]);
      }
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

  Handoff& HandoffOf(int64_t segment) {
    return handoffs_[static_cast<size_t>(segment % handoffs_.size())];
  }

  int64_t SegmentBytes(int64_t segment) const {
    return (InputEnd(setup_.plan, segment) - InputStart(setup_.plan, segment)) *
           setup_.sourceFrameBytes;
  }

  // The host's side: filling, dispatching and writing slots.

  // The filling segment ends and the next begins with the audio the two share.
  void Advance(const FrameSink& sink) {
    const int64_t next = filling_ + 1;
    // The next segment's slot and hand-over place are free once the segment that last
    // used them is written: it took its hand-over as it started. So no worker ever waits
    // for a free hand-over place.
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

  // Passes the oldest segment to the join. One that cannot be joined (its encoder missed
  // its level, or the seam before it does not fit) is encoded afresh here, from an empty
  // reservoir at that seam, so the save goes on and its stream stays whole.
  void WriteOldest(const FrameSink& sink) {
    Slot& slot = SlotOf(written_);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      segmentDone_.wait(lock, [&] { return slot.done; });
    }
    ++written_;
    const StreamWriter writer{sink.append, sink.owner};
    JoinOutcome joined = JoinOutcome::kCannotJoin;
    if (slot.outcome == SegmentOutcome::kEncoded) joined = join_.Append(Finished(slot), writer);
    if (joined == JoinOutcome::kCannotJoin && slot.outcome != SegmentOutcome::kStalled) {
      joined = EncodeAfresh(slot, writer);
    }
    if (joined == JoinOutcome::kWritten) return;
    failed_ = true;
    if (joined == JoinOutcome::kWriteFailed) return;  // the file's own box was shown
    // The frames before the seam are whole and read none of their room; they go out
    // before the box, so the file is whole up to this segment.
    if (!join_.WriteHeld(writer)) return;
    sink.stalled(sink.owner, slot.stall);
  }

  FinishedSegment Finished(const Slot& slot) const {
    return FinishedSegment{slot.output.get(), slot.keptBegin, slot.keptEnd,
                           slot.startLevel, slot.endLevel,    slot.last};
  }

  // The safety net: the segment's own encoder again, created here, its reservoir emptied
  // at the seam before it so that its first kept frame reads no room, and asked first
  // for the level the next segment's encoder reached. Where it misses that too it ends
  // with an empty reservoir, and the next segment is encoded afresh in turn.
  JoinOutcome EncodeAfresh(Slot& slot, const StreamWriter& writer) {
    const int32_t endLevels[2] = {slot.askedEndLevel, 0};
    const int attempts = slot.last ? 1 : 2;
    for (int i = 0; i < attempts; ++i) {
      EncodeSegment(slot, nullptr, slot.segment == 0 ? -1 : 0, endLevels[i]);
      if (slot.outcome == SegmentOutcome::kStalled) return JoinOutcome::kCannotJoin;
      if (slot.outcome != SegmentOutcome::kEncoded) continue;
      const JoinOutcome joined = join_.Append(Finished(slot), writer);
      if (joined != JoinOutcome::kCannotJoin) return joined;
    }
    slot.outcome = SegmentOutcome::kStalled;
    slot.stall = EncoderStall{0, 0, 0, static_cast<int32_t>(slot.inputBytes),
                              static_cast<int32_t>(slot.madeBytes)};
    return JoinOutcome::kCannotJoin;
  }

  // The workers' side: encoding segments.

  void Work() {
    for (;;) {
      Slot* slot = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        workAvailable_.wait(lock, [&] { return stopping_ || taken_ < dispatched_; });
        if (stopping_) return;
        slot = &SlotOf(taken_++);
      }
      EncodeDispatched(*slot);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot->done = true;
      }
      segmentDone_.notify_all();
    }
  }

  // A dispatched segment: first the next segment's encoder, so that its worker need not
  // wait for it and this one knows the level to end with; then this segment with the
  // encoder handed over to it (the one the open created, for segment 0).
  void EncodeDispatched(Slot& slot) {
    slot.askedEndLevel = slot.last ? -1 : PrepareNext(slot);
    if (slot.segment == 0) {
      codec::Encoder* encoder = nullptr;
      std::swap(encoder, firstEncoder_);  // only segment 0 takes it, and only once
      EncodeSegment(slot, encoder, -1, slot.askedEndLevel);
      return;
    }
    Handoff& handoff = TakeHandoff(slot.segment);
    if (handoff.failed) {
      slot.outcome = SegmentOutcome::kStalled;
      slot.stall = EncoderStall{static_cast<int32_t>(slot.inputBytes - handoff.stall.consumedTotal), 0, 0,
                                handoff.stall.consumedTotal, handoff.stall.producedTotal};
      slot.madeBytes = slot.keptBegin = slot.keptEnd = 0;
    } else {
      EncodeHandedOver(slot, handoff);
    }
    ReleaseHandoff(handoff);
  }

  // Goes on with the encoder the worker before made and ran over this segment's priming.
  void EncodeHandedOver(Slot& slot, Handoff& handoff) {
    codec::Encoder* encoder = nullptr;
    std::swap(encoder, handoff.encoder);
    std::memcpy(slot.output.get(), handoff.frames.get(), static_cast<size_t>(handoff.frameBytes));
    slot.madeBytes = handoff.frameBytes;
    slot.startLevel = handoff.level;
    const int64_t nextSeam = (slot.segment + 1) * setup_.plan.segmentFrames;
    if (!slot.last && setup_.seams.markSeam(encoder, static_cast<int32_t>(nextSeam),
                                            slot.askedEndLevel) != nullptr) {
      setup_.operations.release(encoder);
      slot.outcome = SegmentOutcome::kUnjoinable;
      return;
    }
    RunEncoder(slot, encoder, handoff.consumedBytes, slot.askedEndLevel);
  }

  // Encodes the segment into its slot with encoder, or with a new one placed here when
  // encoder is null: startLevel is the level it must leave before the segment's first
  // frame (-1: its own), endLevel the one before the next seam.
  void EncodeSegment(Slot& slot, codec::Encoder* encoder, int32_t startLevel, int32_t endLevel) {
    slot.madeBytes = slot.keptBegin = slot.keptEnd = 0;
    slot.startLevel = -1;
    slot.stall = EncoderStall{static_cast<int32_t>(slot.inputBytes), 0, 0, 0, 0};
    const int64_t firstKept = slot.segment * setup_.plan.segmentFrames;
    const int64_t nextSeam = firstKept + setup_.plan.segmentFrames;
    const bool fresh = encoder == nullptr;
    if (fresh && setup_.operations.create(&encoder, setup_.source, setup_.format, setup_.settings) != nullptr) {
      encoder = nullptr;
    }
    if (encoder == nullptr) {
      slot.outcome = SegmentOutcome::kStalled;
      return;
    }
    const codec::SegmentPlacement placement{
        static_cast<int32_t>(FirstEncodedFrame(setup_.plan, slot.segment)),
        {static_cast<int32_t>(slot.segment == 0 ? -1 : firstKept),
         static_cast<int32_t>(slot.last ? -1 : nextSeam)},
        {startLevel, endLevel}};
    if (setup_.seams.place(encoder, placement) != nullptr) {
      setup_.operations.release(encoder);
      // The open's own encoder stands nowhere else: without it the save cannot go on.
      slot.outcome = fresh ? SegmentOutcome::kUnjoinable : SegmentOutcome::kStalled;
      return;
    }
    RunEncoder(slot, encoder, 0, endLevel);
    if (slot.outcome == SegmentOutcome::kEncoded && slot.segment > 0) slot.startLevel = startLevel;
  }

  // Feeds the rest of the slot's input from consumed on through encoder and flushes it,
  // so that every frame before the next seam comes out: LAME hands a frame out only once
  // later main data has filled the room behind it, and at a low bitrate or on silence the
  // tail's frames do not. The frames past the seam are dropped; the next segment's
  // encoder fills the room. Then releases the encoder and finds the kept frames; a level
  // asked for at the next seam (-1: none) that the encoder missed makes the segment
  // unjoinable.
  void RunEncoder(Slot& slot, codec::Encoder* encoder, int64_t consumed, int32_t askedEndLevel) {
    FeedResult fed{};
    const bool whole =
        Feed(encoder, slot.input.get() + consumed, slot.inputBytes - consumed,
             slot.output.get() + slot.madeBytes, SegmentOutputBytes(setup_) - slot.madeBytes, true, &fed);
    slot.madeBytes += fed.produced;
    slot.endLevel = -1;
    if (!whole) {
      slot.outcome = SegmentOutcome::kStalled;
      slot.stall = EncoderStall{static_cast<int32_t>(slot.inputBytes - consumed - fed.consumed), 0, 0,
                                static_cast<int32_t>(consumed + fed.consumed),
                                static_cast<int32_t>(slot.madeBytes)};
    } else {
      slot.outcome = SegmentOutcome::kEncoded;
      if (!slot.last) {
        const int64_t nextSeam = (slot.segment + 1) * setup_.plan.segmentFrames;
        slot.endLevel = setup_.seams.seamLevel(encoder, static_cast<int32_t>(nextSeam));
        if (slot.endLevel < 0 || (askedEndLevel >= 0 && slot.endLevel != askedEndLevel)) {
          slot.outcome = SegmentOutcome::kUnjoinable;
        }
      }
    }
    setup_.operations.release(encoder);
    if (slot.outcome == SegmentOutcome::kEncoded && !FindKeptFrames(slot)) {
      slot.outcome = SegmentOutcome::kUnjoinable;
    }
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
    if (encoder != nullptr && setup_.seams.place(encoder, placement) == nullptr) {
      const int64_t offset =
          (InputStart(plan, next) - InputStart(plan, slot.segment)) * setup_.sourceFrameBytes;
      FeedResult fed{};
      const bool whole = Feed(encoder, slot.input.get() + offset, slot.inputBytes - offset,
                              handoff.frames.get(), HandoffBytes(setup_), false, &fed);
      handoff.frameBytes = fed.produced;
      handoff.consumedBytes = fed.consumed;
      handoff.stall = EncoderStall{0, 0, 0, static_cast<int32_t>(fed.consumed),
                                   static_cast<int32_t>(fed.produced)};
      if (whole) handoff.level = setup_.seams.seamLevel(encoder, static_cast<int32_t>(seam));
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
    handoffReady_.notify_all();
    return handoff.failed ? 0 : handoff.level;
  }

  // Never waits in practice: see Advance.
  Handoff& AwaitFreeHandoff(int64_t segment) {
    Handoff& handoff = HandoffOf(segment);
    std::unique_lock<std::mutex> lock(mutex_);
    handoffFree_.wait(lock, [&] { return !handoff.ready; });
    return handoff;
  }

  // Waits for the worker of the segment before, which took its segment before this one
  // and prepares this encoder before anything else.
  Handoff& TakeHandoff(int64_t segment) {
    Handoff& handoff = HandoffOf(segment);
    std::unique_lock<std::mutex> lock(mutex_);
    handoffReady_.wait(lock, [&] { return handoff.ready; });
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
    handoffFree_.notify_all();
  }

  // PCM through an encoder into output, then the flush when asked. false when a call took
  // and gave nothing; *fed has the totals before it.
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
  // Segment 0's encoder: set by the host's thread before any dispatch, taken by the
  // worker of segment 0, released with the save when no segment took it.
  codec::Encoder* firstEncoder_ = nullptr;
  std::vector<Slot> slots_;
  std::vector<Handoff> handoffs_;  // one per slot, by segment number
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  // One condition each, all under mutex_:
  std::condition_variable workAvailable_;  // taken_ < dispatched_, or stopping_
  std::condition_variable segmentDone_;    // a slot's done was set
  std::condition_variable handoffReady_;   // a hand-over's ready was set
  std::condition_variable handoffFree_;    // a hand-over's ready was cleared
  // Guarded by mutex_: the segments handed to the workers (written by the host's thread)
  // and taken by them (written by the workers), and the end of the save (the host's
  // thread, at release).
  int64_t dispatched_ = 0;
  int64_t taken_ = 0;
  bool stopping_ = false;
  // The host's thread only.
  int64_t filling_ = 0;  // the segment whose PCM arrives now
  int64_t written_ = 0;  // segments passed to the join
  bool failed_ = false;
  SeamJoin join_;
};

static_assert(kMaxPrimingFrames < kMaxRoomFrames,
              "every plan that is made in segments primes within a room");

SegmentedSave* CreateSegmentedSave(const SegmentedSaveSetup& setup, codec::Encoder* firstEncoder) {
  // The room at a seam lies within the next encoder's priming frames. Every aligned plan
  // primes within a room (the assertion above); a plan from elsewhere that does not is
  // made by one encoder.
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
