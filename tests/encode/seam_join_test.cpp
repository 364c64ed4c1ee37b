// The join of a long save's segments, on fixture frames whose main data is marked byte by
// byte, and the safety net of a whole save whose seams an encoder that misreports its
// reservoir level makes unjoinable: the segments behind them are encoded afresh and the
// file stays whole and valid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "encode/encoder_operations.h"
#include "encode/seam_join.h"
#include "encode/test_segment_length.h"
#include "frame/exports.h"
#include "frame/options_word.h"
#include "outside_judges.h"
#include "save_doubles.h"
#include "support/mp3_frames.h"
#include "support/outside_programs.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo, no CRC: 417 bytes, 418 with padding;
// 4 header and 32 side-information bytes before the main data.
constexpr int32_t kFrameBytes = 417;
constexpr int32_t kMainDataOffset = 36;

// One fixture frame: its main_data_begin in the side information's first 9 bits and
// every main-data byte set to mark.
Bytes Frame(int32_t mainDataBegin, uint8_t mark, bool padded = false) {
  Bytes frame(static_cast<size_t>(kFrameBytes + (padded ? 1 : 0)), mark);
  frame[0] = 0xFF;
  frame[1] = 0xFB;
  frame[2] = static_cast<uint8_t>(padded ? 0x92 : 0x90);
  frame[3] = 0x00;
  std::fill(frame.begin() + 4, frame.begin() + kMainDataOffset, 0);
  frame[4] = static_cast<uint8_t>(mainDataBegin >> 1);
  frame[5] = static_cast<uint8_t>((mainDataBegin & 1) << 7);
  return frame;
}

Bytes Concat(const std::vector<Bytes>& frames) {
  Bytes out;
  for (const Bytes& f : frames) out.insert(out.end(), f.begin(), f.end());
  return out;
}

struct Collected {
  Bytes bytes;
  int failAfterCalls = -1;  // the call that fails (0-based); -1 none
  int calls = 0;
};

bool Collect(void* owner, const void* bytes, int32_t count) {
  auto* c = static_cast<Collected*>(owner);
  if (c->calls++ == c->failAfterCalls) return false;
  const auto* p = static_cast<const uint8_t*>(bytes);
  c->bytes.insert(c->bytes.end(), p, p + count);
  return true;
}

// Segment A: three frames, all kept, leaving 100 bytes of room after its last frame.
constexpr int32_t kLevel = 100;
const Bytes kSegmentA = Concat({Frame(0, 0xA1), Frame(0, 0xA2), Frame(0, 0xA3)});

encode::FinishedSegment SegmentA() {
  return {kSegmentA.data(), 0, static_cast<int64_t>(kSegmentA.size()), -1, kLevel, false};
}

// Segment B: two priming frames (the second one's last main-data bytes are the room),
// then two kept frames, the first reaching back beginBack bytes.
struct SegmentB {
  Bytes frames;
  encode::FinishedSegment Finished(int32_t startLevel) const {
    return {frames.data(), 2 * kFrameBytes + (paddedPriming ? 1 : 0),
            static_cast<int64_t>(frames.size()), startLevel, -1, true};
  }
  bool paddedPriming = false;
};

SegmentB MakeB(int32_t beginBack, bool paddedPriming = false) {
  SegmentB b;
  b.paddedPriming = paddedPriming;
  b.frames = Concat({Frame(0, 0xB1), Frame(0, 0xB2, paddedPriming), Frame(beginBack, 0xB3),
                     Frame(0, 0xB4)});
  return b;
}

TEST(SeamJoin, FillsTheRoomBeforeTheSeamFromTheNextSegmentsPriming) {
  encode::SeamJoin join(kFrameBytes + 1);
  Collected out;
  const encode::StreamWriter writer{&Collect, &out};
  ASSERT_EQ(join.Append(SegmentA(), writer), encode::JoinOutcome::kWritten);
  // The frame that holds the room waits for the next segment.
  EXPECT_EQ(out.bytes.size(), 2u * kFrameBytes);
  EXPECT_EQ(join.HeldBytes(), kFrameBytes);

  const SegmentB b = MakeB(kLevel);
  ASSERT_EQ(join.Append(b.Finished(kLevel), writer), encode::JoinOutcome::kWritten);
  Bytes expected = kSegmentA;
  std::fill(expected.end() - kLevel, expected.end(), 0xB2);
  expected.insert(expected.end(), b.frames.begin() + 2 * kFrameBytes, b.frames.end());
  EXPECT_EQ(out.bytes, expected);
  EXPECT_EQ(testing_support::MainDataLayoutProblem(out.bytes), "");
}

TEST(SeamJoin, ASegmentThatReadsNoRoomFollowsTheHeldTailAsItStands) {
  encode::SeamJoin join(kFrameBytes + 1);
  Collected out;
  const encode::StreamWriter writer{&Collect, &out};
  ASSERT_EQ(join.Append(SegmentA(), writer), encode::JoinOutcome::kWritten);
  // Encoded afresh from an empty reservoir: its level is 0 whatever the held one.
  const SegmentB b = MakeB(0);
  ASSERT_EQ(join.Append(b.Finished(0), writer), encode::JoinOutcome::kWritten);
  Bytes expected = kSegmentA;
  expected.insert(expected.end(), b.frames.begin() + 2 * kFrameBytes, b.frames.end());
  EXPECT_EQ(out.bytes, expected);
}

TEST(SeamJoin, RefusesWhatDoesNotFitAndWritesNothing) {
  struct Case {
    const char* name;
    SegmentB b;
    int32_t startLevel;
  };
  const Case cases[] = {
      {"the levels differ", MakeB(kLevel - 10), kLevel - 10},
      {"the first kept frame reaches back past the room", MakeB(kLevel + 20), kLevel},
      {"the room lies elsewhere in the next segment's frames", MakeB(kLevel, true), kLevel},
  };
  for (const Case& c : cases) {
    encode::SeamJoin join(kFrameBytes + 1);
    Collected out;
    const encode::StreamWriter writer{&Collect, &out};
    ASSERT_EQ(join.Append(SegmentA(), writer), encode::JoinOutcome::kWritten);
    const size_t before = out.bytes.size();
    EXPECT_EQ(join.Append(c.b.Finished(c.startLevel), writer), encode::JoinOutcome::kCannotJoin)
        << c.name;
    EXPECT_EQ(out.bytes.size(), before) << c.name;
    EXPECT_EQ(join.HeldBytes(), kFrameBytes) << c.name;
  }
  // A segment whose frames hold less main data than the level it left.
  encode::SeamJoin join(kFrameBytes + 1);
  Collected out;
  const Bytes one = Frame(0, 0xC1);
  const encode::FinishedSegment tooLittle{one.data(), 0, kFrameBytes, -1,
                                          kFrameBytes - kMainDataOffset + 1, false};
  EXPECT_EQ(join.Append(tooLittle, encode::StreamWriter{&Collect, &out}),
            encode::JoinOutcome::kCannotJoin);
  EXPECT_TRUE(out.bytes.empty());
}

TEST(SeamJoin, AFileThatTakesNothingMoreIsReported) {
  for (const int failing : {0, 1}) {  // the held tail's write, then the segment's own
    encode::SeamJoin join(kFrameBytes + 1);
    Collected out;
    const encode::StreamWriter writer{&Collect, &out};
    ASSERT_EQ(join.Append(SegmentA(), writer), encode::JoinOutcome::kWritten);
    out.failAfterCalls = out.calls + failing;
    EXPECT_EQ(join.Append(MakeB(kLevel).Finished(kLevel), writer), encode::JoinOutcome::kWriteFailed);
  }
}

// The seam operations of the real kit, but the first report of each seam's level (the
// one the next segment's encoder gives, from which the segment before learns the level
// to end with) is `error` bytes off, or the level a handed-over encoder is asked for is.
// The workers call it side by side; the reports are counted under a lock.
struct Misreport {
  static int error;
  static bool atMark;  // misstate the level asked of a handed-over encoder instead
  static std::mutex lock;
  static std::map<int32_t, int> reports;
  static int32_t SeamLevel(const codec::Encoder* encoder, int32_t seamFrame) {
    const int32_t level = codec::EncoderSeamLevel(encoder, seamFrame);
    if (atMark || level < 0) return level;
    std::lock_guard<std::mutex> guard(lock);
    if (reports[seamFrame]++ > 0) return level;
    return std::max(level + error, 0);
  }
  static codec::EncoderResult MarkSeam(codec::Encoder* encoder, int32_t seamFrame, int32_t level) {
    return codec::EncoderMarkSeam(encoder, seamFrame, atMark ? std::max(level + error, 0) : level);
  }
};
int Misreport::error = 0;
bool Misreport::atMark = false;
std::mutex Misreport::lock;
std::map<int32_t, int> Misreport::reports;

const encode::SeamOperations kMisreporting{&codec::EncoderPlace, &Misreport::MarkSeam,
                                           &Misreport::SeamLevel};

class SeamSafetyNet : public ::testing::Test {
 protected:
  void SetUp() override {
    encode::SetTestSegmentFrames(60);
  }
  void TearDown() override {
    encode::SetTestSegmentFrames(0);
    unsetenv("VRLMPEG_SAVE_THREADS");
  }

  // Saves pcm in blocks of the size the open asks for; the number of encoders created.
  int Save(const std::string& path, const Bytes& pcm, uint32_t word, bool announce) {
    Misreport::reports.clear();
    const save_testing::EncoderCount count(&kMisreporting);
    int32_t block = 0;
    const uint32_t handle = OpenFilterOutput(path.c_str(), 44100, 16, 2,
                                             announce ? static_cast<int32_t>(pcm.size()) : 0, &block, word);
    EXPECT_NE(handle, 0u);
    for (size_t at = 0; at < pcm.size(); at += static_cast<size_t>(block)) {
      const auto bytes = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(block), pcm.size() - at));
      EXPECT_EQ(WriteFilterOutput(handle, pcm.data() + at, bytes), bytes);
    }
    CloseFilterOutput(handle);
    return count.created();
  }

  testing_support::ProfileDir profile_;
  testing_support::TempDir dir_;
};

TEST_F(SeamSafetyNet, UnjoinableSeamsAreEncodedAfreshAndTheFileStaysWhole) {
  const Bytes pcm = save_testing::Int16Pcm(save_testing::PluckedChords(44100, 2, 12.0));
  // 64 kbit/s leaves the reservoir room to differ in; the default word's fields else.
  const uint32_t word = options::SetBitrateKbps(options::DefaultOptionsWord, 64);
  const std::string single = dir_.File("single.mp3");
  Save(single, pcm, word, false);
  const testing_support::Mp3Walk one = testing_support::WalkMp3Frames(testing_support::ReadFileBytes(single));

  Misreport::error = 0;
  const int honest = Save(dir_.File("honest.mp3"), pcm, word, true);
  ASSERT_GT(honest, 2) << "the save was not segmented";

  struct Case {
    const char* name;
    int error;
    bool atMark;
  };
  const Case cases[] = {
      {"the next encoder's level reported short", -7, false},
      {"a handed-over encoder asked for less", -5, true},
      {"a handed-over encoder asked for more", +9, true},
  };
  for (const Case& c : cases) {
    Misreport::error = c.error;
    Misreport::atMark = c.atMark;
    Bytes first;
    for (const int threads : {1, 3}) {
      setenv("VRLMPEG_SAVE_THREADS", std::to_string(threads).c_str(), 1);
      save_testing::DialogLog log(dir_.File("log.json"));
      const std::string path = dir_.File(std::string("net") + std::to_string(threads) + ".mp3");
      const int created = Save(path, pcm, word, true);
      EXPECT_TRUE(log.MessageBoxes().empty()) << c.name;
      // Every unjoinable segment took one more encoder.
      EXPECT_GT(created, honest) << c.name << ": no seam was refused";
      const Bytes bytes = testing_support::ReadFileBytes(path);
      const testing_support::Mp3Walk walk = testing_support::WalkMp3Frames(bytes);
      ASSERT_EQ(walk.error, "") << c.name;
      ASSERT_EQ(walk.frames.size(), one.frames.size()) << c.name;
      for (size_t i = 0; i < walk.frames.size(); ++i) {
        ASSERT_EQ(walk.frames[i].lengthBytes, one.frames[i].lengthBytes) << c.name << " frame " << i;
      }
      EXPECT_EQ(testing_support::MainDataLayoutProblem(bytes), "") << c.name;
      const std::string quoted = testing_support::ShellQuote(path);
      EXPECT_EQ(testing_support::ShellOutput("mpg123 -q -t " + quoted + " 2>&1"), "") << c.name;
      EXPECT_EQ(testing_support::ShellOutput("ffmpeg -nostdin -v warning -i " + quoted +
                                             " -f null - 2>&1 | grep -v 'Estimating duration'"),
                "")
          << c.name;
      if (first.empty()) {
        first = bytes;
      } else {
        EXPECT_EQ(bytes, first) << c.name << ": the bytes depend on the thread count";
      }
    }
  }
}

}  // namespace
