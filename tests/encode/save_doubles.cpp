// The scripted prompt and encoder of the save tests, the encoder count, the failing
// encoder, and the dialog log they read.
#include "save_doubles.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "encode/encoder_operations.h"
#include "encode/save_test_hooks.h"

namespace save_testing {
namespace {

// Replaces the save code's options prompt and encoder operations with doubles for the lifetime of
// a scope object. The hooks take plain functions, so what a double is told and what it records
// live in globals here: a constructor resets them before installing its functions, and the
// destructor puts null back. The scripted encoder does no encoding, while the counting and failing
// ones forward to the real codec. All three use the same encoder hook, so only one can be in force
// at a time. Results stay readable until the next double of the same kind is constructed.
struct PromptState {
  uint32_t answer = 0;
  std::vector<PromptCall> calls;
} g_prompt;

uint32_t VRL_CALL AnswerPrompt(HWND parent, HINSTANCE module, int32_t rateHz, int32_t channels,
                               int32_t bits, uint32_t word) {
  g_prompt.calls.push_back({parent, module, rateHz, channels, bits, word});
  return g_prompt.answer;
}

struct EncoderState {
  std::vector<EncodeStep> steps;
  std::vector<int32_t> flushBytes;
  bool refuseCreate = false;
  size_t nextStep = 0;
  size_t nextFlush = 0;
  std::vector<EncodeCall> calls;
  int creates = 0;
  int releases = 0;
  codec::SourceFormat source{};
  codec::EncoderFormat format{};
} g_encoder;

// Has static storage because Create returns its address, which the caller reads after the call has
// ended.
constexpr codec::EncoderError kRefused{"refused by the test"};
// Any non-null address serves as the instance; the double keeps no per-instance state.
codec::Encoder* const kInstance = reinterpret_cast<codec::Encoder*>(&g_encoder);

codec::EncoderResult Create(codec::Encoder** encoder, const codec::SourceFormat& source,
                            const codec::EncoderFormat& format, const codec::EncoderSettings*) {
  // Recorded before the refusal, so a test can see what was asked for even when no encoder was
  // made.
  g_encoder.source = source;
  g_encoder.format = format;
  if (g_encoder.refuseCreate) {
    *encoder = nullptr;
    return &kRefused;
  }
  // Counts successful creates only, so that creates and releases balance after a refused open.
  ++g_encoder.creates;
  *encoder = kInstance;
  return nullptr;
}

codec::EncoderResult Encode(codec::Encoder*, const void* input, int32_t inputBytes, void* output,
                            int32_t capacity, int32_t* consumed, int32_t* produced) {
  *consumed = 0;
  *produced = 0;
  // Recorded before the output is filled, so the size of the list is this call's number, starting
  // at 1.
  g_encoder.calls.push_back({input, inputBytes, capacity});
  int32_t produce = 0;
  if (inputBytes > 0) {
    // The step used once the script has run out: take all the input and produce nothing.
    EncodeStep step{-1, 0};
    if (g_encoder.nextStep < g_encoder.steps.size()) step = g_encoder.steps[g_encoder.nextStep++];
    *consumed = step.consume < 0 ? inputBytes : step.consume;
    produce = step.produce;
  } else if (g_encoder.nextFlush < g_encoder.flushBytes.size()) {
    // A call without input is a flush and has its own list. With {100, 50}, three flushes produce
    // 100, 50 and 0 bytes, and the 0 tells the save that the encoder is empty.
    produce = g_encoder.flushBytes[g_encoder.nextFlush++];
  }
  // Input calls and flushes share one numbering, and memset keeps only the low byte, so call 257
  // writes 1 again. A script must keep each produce within the capacity the save offers.
  std::memset(output, static_cast<int>(g_encoder.calls.size()), static_cast<size_t>(produce));
  *produced = produce;
  return nullptr;
}

void Release(codec::Encoder*) { ++g_encoder.releases; }

const encode::EncoderOperations kScripted{&Create, &Encode, &Release};

}  // namespace

ScriptedPrompt::ScriptedPrompt(uint32_t answer) {
  // Clears the previous prompt's calls, which also ends the life of any reference into them.
  g_prompt = PromptState{};
  g_prompt.answer = answer;
  encode::SetOptionsPrompt(&AnswerPrompt);
}
ScriptedPrompt::~ScriptedPrompt() { encode::SetOptionsPrompt(nullptr); }
const std::vector<PromptCall>& ScriptedPrompt::calls() const { return g_prompt.calls; }

ScriptedEncoder::ScriptedEncoder(std::vector<EncodeStep> steps, std::vector<int32_t> flushBytes,
                                 bool refuseCreate) {
  g_encoder = EncoderState{};
  g_encoder.steps = std::move(steps);
  g_encoder.flushBytes = std::move(flushBytes);
  g_encoder.refuseCreate = refuseCreate;
  encode::SetEncoderOperations(&kScripted);
}
ScriptedEncoder::~ScriptedEncoder() { encode::SetEncoderOperations(nullptr); }
const std::vector<EncodeCall>& ScriptedEncoder::calls() const { return g_encoder.calls; }
int ScriptedEncoder::creates() const { return g_encoder.creates; }
int ScriptedEncoder::releases() const { return g_encoder.releases; }
const codec::SourceFormat& ScriptedEncoder::source() const { return g_encoder.source; }
const codec::EncoderFormat& ScriptedEncoder::format() const { return g_encoder.format; }

namespace {
// Atomic because a segmented save creates encoders on several threads.
std::atomic<int> g_created{0};
codec::EncoderResult CreateAndCount(codec::Encoder** encoder, const codec::SourceFormat& source,
                                    const codec::EncoderFormat& format,
                                    const codec::EncoderSettings* settings) {
  // Counts before forwarding, so a create that the codec refuses is included.
  ++g_created;
  return codec::EncoderCreate(encoder, source, format, settings);
}
const encode::EncoderOperations kCounting{&CreateAndCount, &codec::EncoderEncode,
                                          &codec::EncoderRelease};
}  // namespace

EncoderCount::EncoderCount(const encode::SeamOperations* seams) {
  g_created = 0;
  encode::SetEncoderOperations(&kCounting, seams);
}
EncoderCount::~EncoderCount() { encode::SetEncoderOperations(nullptr); }
int EncoderCount::created() const { return g_created; }

namespace {
// Written by the test's thread before the save and read by the workers that create and
// run encoders; the counters are touched by whichever thread creates or runs one.
EncoderFailure g_failure;
std::atomic<int> g_failureCreates{0};
std::atomic<codec::Encoder*> g_stalling{nullptr};
std::atomic<int> g_stallingCalls{0};
constexpr codec::EncoderError kNoEncoder{"out of memory"};

codec::EncoderResult CreateOrFail(codec::Encoder** encoder, const codec::SourceFormat& source,
                                  const codec::EncoderFormat& format,
                                  const codec::EncoderSettings* settings) {
  // The increment hands each thread its own number, starting at 1, which is why a setting of 0
  // matches no create.
  const int number = ++g_failureCreates;
  if (number == g_failure.failingCreate) {
    *encoder = nullptr;
    return &kNoEncoder;
  }
  const codec::EncoderResult result = codec::EncoderCreate(encoder, source, format, settings);
  // A null result means success; an instance that was not created cannot be the one that stalls.
  if (result == nullptr && number == g_failure.stallingCreate) g_stalling = *encoder;
  return result;
}

codec::EncoderResult EncodeOrStall(codec::Encoder* encoder, const void* input, int32_t inputBytes,
                                   void* output, int32_t capacity, int32_t* consumed,
                                   int32_t* produced) {
  // The first test shields the counter, so only the stalling instance's calls are counted. With
  // stallFromCall 0 its first call already stalls (1 > 0); with 2, two calls go through and the
  // third stalls. A stalled call reports success with nothing taken and nothing given, so the
  // caller sees no error.
  if (encoder == g_stalling && ++g_stallingCalls > g_failure.stallFromCall) {
    *consumed = *produced = 0;
    return nullptr;
  }
  return codec::EncoderEncode(encoder, input, inputBytes, output, capacity, consumed, produced);
}

// Picks the segment by its first frame, which does not depend on the order in which threads create
// encoders. By this point the instance exists, so a failure here leaves the save with an encoder
// to release.
codec::EncoderResult PlaceOrFail(codec::Encoder* encoder, const codec::SegmentPlacement& placement) {
  if (placement.firstFrame == g_failure.failingFirstFrame) return &kNoEncoder;
  if (placement.firstFrame == g_failure.stallingFirstFrame) g_stalling = encoder;
  return codec::EncoderPlace(encoder, placement);
}

const encode::EncoderOperations kFailing{&CreateOrFail, &EncodeOrStall, &codec::EncoderRelease};
const encode::SeamOperations kFailingSeams{&PlaceOrFail, &codec::EncoderMarkSeam,
                                           &codec::EncoderSeamLevel};
}  // namespace

FailingEncoder::FailingEncoder(EncoderFailure failure) {
  // The settings and counters are in place before the tables are installed, since workers may read
  // them as soon as a save opens.
  g_failure = failure;
  g_failureCreates = 0;
  g_stalling = nullptr;
  g_stallingCalls = 0;
  encode::SetEncoderOperations(&kFailing, &kFailingSeams);
}
FailingEncoder::~FailingEncoder() { encode::SetEncoderOperations(nullptr); }
int FailingEncoder::creates() const { return g_failureCreates; }
// Also true once an instance has been chosen by its first frame, because both ways set the same
// pointer.
bool FailingEncoder::stallingCreated() const { return g_stalling != nullptr; }

DialogLog::DialogLog(std::string path) : path_(std::move(path)) {
  // Uses the member, since the parameter has been moved from.
  setenv("VRLMPEG_DIALOG_LOG", path_.c_str(), 1);
}
DialogLog::~DialogLog() { unsetenv("VRLMPEG_DIALOG_LOG"); }

// Reads the file afresh on each call. If no log was written the stream fails at once and the list
// is empty.
std::vector<std::string> DialogLog::MessageBoxes() const {
  std::vector<std::string> boxes;
  std::ifstream in(path_);
  for (std::string line; std::getline(in, line);) {
    // Matches the exact text, so an event written with a space after the colon would not be found.
    if (line.find("\"event\":\"message_box\"") != std::string::npos) boxes.push_back(line);
  }
  return boxes;
}

}  // namespace save_testing
