// The feed gate: follows the frame chain through the bytes on their way to the library,
// mends headers that begin frames, and holds back what it cannot yet vouch for.
#include "codec/feed_gate.h"

#include <algorithm>
#include <cstring>

namespace codec {

void FeedGate::Put(const uint8_t* data, uint32_t bytes) {
  bytes = std::min(bytes, Room());
  std::memcpy(buffer_ + held_, data, bytes);
  held_ += bytes;
  Settle();
}

void FeedGate::EndOfInput() {
  endOfInput_ = true;
  Settle();
  // A first frame whose next header would lie exactly at the end of the input is as
  // sure a frame as one with a next header: the stream ends there.
  if (state_ == State::kCandidate) {
    bool needMore = false;
    mp3::FrameHeader header = HeaderAt(candidate_, &needMore);
    if (candidate_ + header.frameBytes == base_ + held_) Mend(candidate_);
  }
  settled_ = held_;
}

void FeedGate::Pass(uint32_t bytes) {
  bytes = std::min(bytes, settled_);
  std::memmove(buffer_, buffer_ + bytes, held_ - bytes);
  held_ -= bytes;
  settled_ -= bytes;
  base_ += bytes;
}

bool FeedGate::InChain(uint64_t position, uint32_t layer) const {
  auto covers = [&](const Chain& chain) {
    return chain.layer == layer && chain.start <= position && position < chain.end;
  };
  if (state_ == State::kChain && covers(current_)) return true;
  return std::any_of(ended_, ended_ + std::min(endedCount_, kChainsKept), covers);
}

mp3::FrameHeader FeedGate::HeaderAt(uint64_t position, bool* needMore) const {
  *needMore = false;
  const size_t at = static_cast<size_t>(position - base_);
  mp3::FrameHeader header = mp3::ParseFrameHeader(buffer_ + at);
  if (!header.valid || !header.freeFormat) return header;
  // A free-format frame is as long as the distance to its stream's next header; until
  // that header or the end of the input is in, the length is not known.
  uint32_t frameBytes = mp3::FreeFormatFrameBytes(buffer_, held_, at);
  if (frameBytes == 0) {
    *needMore = !endOfInput_ && at + mp3::kMaxFreeFormatFrameBytes + mp3::kHeaderBytes > held_;
    return header;
  }
  return mp3::ParseFrameHeader(buffer_ + at, mp3::FreeFormatBaseBytes(header, frameBytes));
}

void FeedGate::Mend(uint64_t position) {
  uint8_t* bytes = buffer_ + (position - base_);
  const uint32_t word = mp3::HeaderWord(bytes);
  const uint32_t mended = mend_(word);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(mended >> (24 - 8 * i));
}

void FeedGate::SettleUpTo(uint64_t position) {
  uint64_t settled = std::min<uint64_t>(position - base_, held_);
  settled_ = std::max<uint32_t>(settled_, static_cast<uint32_t>(settled));
}

void FeedGate::EndChain() {
  ended_[endedCount_ % kChainsKept] = current_;
  ++endedCount_;
}

void FeedGate::Settle() {
  const uint64_t end = base_ + held_;
  for (;;) {
    switch (state_) {
      case State::kSearching: {
        // Bytes before the first header found are no frame's start: they settle.
        for (; scanFrom_ + mp3::kHeaderBytes <= end; ++scanFrom_) {
          bool needMore = false;
          mp3::FrameHeader header = HeaderAt(scanFrom_, &needMore);
          if (needMore) {
            SettleUpTo(scanFrom_);
            return;
          }
          if (header.frameBytes != 0) break;
        }
        if (scanFrom_ + mp3::kHeaderBytes > end) {
          SettleUpTo(scanFrom_);  // the last bytes may yet begin a header
          return;
        }
        candidate_ = scanFrom_;
        state_ = State::kCandidate;
        break;
      }
      case State::kCandidate: {
        bool needMore = false;
        const mp3::FrameHeader header = HeaderAt(candidate_, &needMore);
        const uint64_t next = candidate_ + header.frameBytes;
        if (next + mp3::kHeaderBytes > end) {
          SettleUpTo(candidate_);
          return;
        }
        if (!mp3::SameStream(header, mp3::ParseFrameHeader(buffer_ + (next - base_)))) {
          scanFrom_ = candidate_ + 1;  // no frame begins here; what lies inside may
          state_ = State::kSearching;
          break;
        }
        Mend(candidate_);
        chainHeader_ = header;
        freeBaseBytes_ = mp3::FreeFormatBaseBytes(header, header.frameBytes);
        current_ = Chain{candidate_, next, header.layer};
        nextHeader_ = next;
        state_ = State::kChain;
        break;
      }
      case State::kChain: {
        if (nextHeader_ + mp3::kHeaderBytes > end) {
          SettleUpTo(nextHeader_);  // the frame before it is whole; its header is not
          return;
        }
        const mp3::FrameHeader header =
            mp3::ParseFrameHeader(buffer_ + (nextHeader_ - base_), freeBaseBytes_);
        if (mp3::SameStream(chainHeader_, header) && header.frameBytes != 0) {
          Mend(nextHeader_);
          chainHeader_ = header;
          nextHeader_ += header.frameBytes;
          current_.end = nextHeader_;
          break;
        }
        EndChain();
        scanFrom_ = nextHeader_;
        state_ = State::kSearching;
        break;
      }
    }
  }
}

}  // namespace codec
