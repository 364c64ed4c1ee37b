// The threading shell of the segmented save: a ring of slots that carry a segment's PCM
// in and its frames out, worker threads that encode them (segment_encoder.h), the
// hand-over of each segment's primed encoder from the worker before it, and the
// host-thread side that fills the slots and passes the finished ones, in order, to the
// join (seam_join.h) or, where a seam cannot be joined, to the safety net
// (seam_safety_net.h).
//
// Threads. The host's thread (inside WriteFilterOutput and CloseFilterOutput) fills and
// dispatches slots and writes the finished ones; each worker takes the oldest dispatched
// slot, primes the next segment's encoder, encodes its own segment and marks the slot
// done. Every field shared between them says below which thread writes it and when.
// Deadlock is ruled out by three facts, each written where it holds: a slot is
// dispatched only once the segment that used it last is written (Advance), so a worker
// never waits for a free hand-over place (AwaitFreeHandoff); the workers take segments in
// order and prime the next segment's encoder before anything else, so a worker that waits
// for its own encoder (TakeHandoff) waits for a worker that is running and will not wait
// itself; and the host waits only for dispatched segments (WriteOldest).
#include "encode/segmented_save.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "encode/seam_join.h"
#include "encode/seam_safety_net.h"

namespace encode {

namespace {

// Upper bound of $VRLMPEG_SAVE_THREADS: tests ask for more threads than cores to show
// the bytes do not change.
constexpr int32_t kMaxRequestedThreads = 64;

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
  const SegmentCodec& codec = setup.codec;
  return (setup.threads + 1) *
             (SegmentInputBytes(codec) + SegmentOutputBytes(codec) + PrimingOutputBytes(codec)) +
         SeamJoin::CapacityFor(codec.maxFrameBytes);
}

namespace {

// One segment on its way: the PCM in, the frames out, and which of them it keeps.
struct Slot {
  // Written by the host's thread while it fills the slot, before it dispatches it; the
  // dispatch's lock hands them to the worker, and the host writes them again only after
  // the segment is written.
  std::unique_ptr<uint8_t[]> input;
  int64_t inputBytes = 0;
  int64_t segment = 0;
  bool last = false;
  // Guarded by mutex_: set by the worker once made and askedEndLevel are its result,
  // cleared by the host's thread when it dispatches the slot.
  bool done = false;
  // Written by the worker that encodes the slot, before it sets done; read by the host's
  // thread after it saw done (and written by it when the safety net encodes the segment
  // afresh).
  std::unique_ptr<uint8_t[]> output;  // made.frames
  SegmentFrames made;
  // The level the next segment's encoder reached at their seam, which this one was asked
  // to end with (-1 for the last segment).
  int32_t askedEndLevel = -1;

  SegmentInput Input() const { return SegmentInput{input.get(), inputBytes, segment, last}; }
};

// A segment's encoder on its way from the worker of the segment before, which creates it
// and primes it over the audio before the segment (which that worker holds anyway), to
// the segment's own worker, which goes on with it. primed is written by the priming
// worker before it sets ready, read and cleared by the taking worker after it saw ready.
struct Handoff {
  std::unique_ptr<uint8_t[]> frames;  // primed.frames
  PrimedEncoder primed;
  bool ready = false;  // guarded by mutex_
};

}  // namespace

class SegmentedSave {
 public:
  explicit SegmentedSave(const SegmentedSaveSetup& setup)
      : codec_(setup.codec), threads_(setup.threads), join_(setup.codec.maxFrameBytes) {}

  // Segment 0's encoder; before segment 0 is dispatched.
  void Adopt(codec::Encoder* encoder) { firstEncoder_ = encoder; }

  // Allocates the slots and starts the threads; false when either fails.
  bool Start() {
    if (!join_.Allocated()) return false;
    try {
      slots_.resize(static_cast<size_t>(threads_) + 1);
      for (Slot& slot : slots_) {
        slot.input.reset(new uint8_t[static_cast<size_t>(SegmentInputBytes(codec_))]);
        slot.output.reset(new uint8_t[static_cast<size_t>(SegmentOutputBytes(codec_))]);
        slot.made.frames = slot.output.get();
      }
      handoffs_.resize(slots_.size());
      for (Handoff& handoff : handoffs_) {
        handoff.frames.reset(new uint8_t[static_cast<size_t>(PrimingOutputBytes(codec_))]);
        handoff.primed.frames = handoff.frames.get();
      }
      workers_.reserve(static_cast<size_t>(threads_));
      for (int32_t i = 0; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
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
    if (firstEncoder_ != nullptr) codec_.operations->release(firstEncoder_);
    for (Handoff& handoff : handoffs_) {
      if (handoff.primed.encoder != nullptr) codec_.operations->release(handoff.primed.encoder);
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
    return (InputEnd(codec_.plan, segment) - InputStart(codec_.plan, segment)) *
           codec_.sourceFrameBytes;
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
    const SegmentPlan& plan = codec_.plan;
    Slot& from = SlotOf(filling_);
    Slot& to = SlotOf(next);
    const int64_t shared =
        (InputStart(plan, next) - InputStart(plan, filling_)) * codec_.sourceFrameBytes;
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

  // Passes the oldest segment to the join; one that cannot be joined goes to the safety
  // net. Called only while written_ < dispatched_: the slot waited for is dispatched, and
  // a worker will finish it without waiting for the host.
  void WriteOldest(const FrameSink& sink) {
    Slot& slot = SlotOf(written_);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      segmentDone_.wait(lock, [&] { return slot.done; });
    }
    ++written_;
    const StreamWriter writer{sink.append, sink.owner};
    JoinOutcome joined = JoinOutcome::kCannotJoin;
    if (slot.made.outcome == SegmentOutcome::kEncoded) {
      joined = join_.Append(Finished(slot.made, slot.last), writer);
    }
    if (joined == JoinOutcome::kCannotJoin && slot.made.outcome != SegmentOutcome::kStalled) {
      joined = EncodeAfresh(codec_, slot.Input(), slot.askedEndLevel, join_, writer, &slot.made);
    }
    if (joined == JoinOutcome::kWritten) return;
    failed_ = true;
    if (joined == JoinOutcome::kWriteFailed) return;  // the file's own box was shown
    // The frames before the seam are whole and read none of their room; they go out
    // before the box, so the file is whole up to this segment.
    if (!join_.WriteHeld(writer)) return;
    sink.stalled(sink.owner, slot.made.stall);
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
  // wait long for it and this one knows the level to end with; then this segment with
  // the encoder handed over to it (the one the open created, for segment 0).
  void EncodeDispatched(Slot& slot) {
    const SegmentInput input = slot.Input();
    slot.askedEndLevel = slot.last ? -1 : PrimeNext(input);
    if (slot.segment == 0) {
      codec::Encoder* encoder = nullptr;
      std::swap(encoder, firstEncoder_);  // only segment 0 takes it, and only once
      EncodeSegment(codec_, input, encoder, -1, slot.askedEndLevel, &slot.made);
      return;
    }
    Handoff& handoff = TakeHandoff(slot.segment);
    EncodePrimedSegment(codec_, input, handoff.primed, slot.askedEndLevel, &slot.made);
    ReleaseHandoff(handoff);
  }

  // Primes the next segment's encoder into its hand-over place and marks it ready; the
  // level the segment of `input` is to end with.
  int32_t PrimeNext(const SegmentInput& input) {
    Handoff& handoff = AwaitFreeHandoff(input.segment + 1);
    const int32_t level = PrimeEncoder(codec_, input, &handoff.primed);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      handoff.ready = true;
    }
    handoffReady_.notify_all();
    return level;
  }

  // Never waits in practice: see Advance.
  Handoff& AwaitFreeHandoff(int64_t segment) {
    Handoff& handoff = HandoffOf(segment);
    std::unique_lock<std::mutex> lock(mutex_);
    handoffFree_.wait(lock, [&] { return !handoff.ready; });
    return handoff;
  }

  // Waits for the worker of the segment before, which took its segment before this one
  // and primes this encoder before anything else.
  Handoff& TakeHandoff(int64_t segment) {
    Handoff& handoff = HandoffOf(segment);
    std::unique_lock<std::mutex> lock(mutex_);
    handoffReady_.wait(lock, [&] { return handoff.ready; });
    return handoff;
  }

  void ReleaseHandoff(Handoff& handoff) {
    if (handoff.primed.encoder != nullptr) {
      codec_.operations->release(handoff.primed.encoder);
      handoff.primed.encoder = nullptr;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      handoff.ready = false;
    }
    handoffFree_.notify_all();
  }

  // Fixed at construction; read by every thread.
  const SegmentCodec codec_;
  const int32_t threads_;
  // Segment 0's encoder: set by the host's thread before any dispatch, taken by the
  // worker of segment 0 (after the dispatch's lock), released with the save when no
  // segment took it.
  codec::Encoder* firstEncoder_ = nullptr;
  // Sized by the host's thread in Start, before the workers start; their elements'
  // fields say who writes them.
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
  if (setup.codec.plan.primingFrames >= kMaxRoomFrames) return nullptr;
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
