// The gate that fed bytes pass on their way to libmpg123. It follows the chain of frame
// headers through them, so that the decoder kit can mend the headers the library would
// complain about before the library sees them, and can tell a stream that really goes on
// in another layer from a damaged header that reads as one.
//
// A mend changes a header only, and only one known to begin a frame: one whose stream's
// next header lies exactly where its length says (a chain), or one that ends exactly
// where the input does. Until the gate knows, it holds the bytes back from that header
// on, so the audio data of a frame is never touched, however much of it reads as a header.
#pragma once
#include <cstdint>

#include "mp3/frame_header.h"

namespace codec {

// Rewrites a header word the library would report on, or returns it as it is.
using HeaderMend = uint32_t (*)(uint32_t word);

class FeedGate {
 public:
  // Room for the largest frame the library takes (a free-format one of 3456 bytes), the
  // next header behind it, and the feeds that arrive while the gate waits for them.
  static constexpr uint32_t kCapacityBytes = 8192;

  explicit FeedGate(HeaderMend mend) : mend_(mend) {}

  uint32_t Room() const { return kCapacityBytes - held_; }
  uint32_t Held() const { return held_; }
  // Takes bytes (at most Room()) and settles as much of what it holds as it can.
  void Put(const uint8_t* data, uint32_t bytes);
  // No more input: every byte held is settled.
  void EndOfInput();
  // The settled bytes at the front, mended where needed, ready for the library.
  const uint8_t* Settled(uint32_t* bytes) const {
    *bytes = settled_;
    return buffer_;
  }
  // Drops the first bytes of the settled ones (the library took them).
  void Pass(uint32_t bytes);

  // Whether the frame at position (counted over every byte put) begins or continues a
  // chain of frames of this layer.
  bool InChain(uint64_t position, uint32_t layer) const;

 private:
  enum class State { kSearching, kCandidate, kChain };
  struct Chain {
    uint64_t start = 0;
    uint64_t end = 0;  // the next header's place: the chain's frames lie before it
    uint32_t layer = 0;
  };
  static constexpr int kChainsKept = 8;

  void Settle();
  // The header at position and the length of its frame, learned from the headers behind
  // it for free format; frameBytes 0 when the length is not known (yet).
  mp3::FrameHeader HeaderAt(uint64_t position, bool* needMore) const;
  void Mend(uint64_t position);
  void SettleUpTo(uint64_t position);
  void EndChain();

  HeaderMend mend_;
  uint8_t buffer_[kCapacityBytes];
  uint32_t held_ = 0;     // bytes in buffer_
  uint32_t settled_ = 0;  // of them, at the front, ready to pass
  uint64_t base_ = 0;     // the position of buffer_[0]
  bool endOfInput_ = false;

  State state_ = State::kSearching;
  uint64_t scanFrom_ = 0;      // searching: the first position not yet looked at
  uint64_t candidate_ = 0;     // a header whose chain is not yet known
  uint64_t nextHeader_ = 0;    // in a chain: where its next header must be
  mp3::FrameHeader chainHeader_;  // the chain's last header
  uint32_t freeBaseBytes_ = 0;    // a free-format chain's frame length without padding
  Chain current_;
  Chain ended_[kChainsKept];
  int endedCount_ = 0;
};

}  // namespace codec
