// Stand-ins for what a save test cannot provoke with the real parts: an options prompt
// with a chosen answer, an encoder that follows a script (consuming nothing, producing
// nothing, stopping early), and the real encoder kit with one instance that fails; and
// the real kit counting its instances. Each installs itself for one scope, as does the
// guard that points the dialog runtime's event log at a file. The tests and the seams
// fuzz target share them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "encode/encoder_operations.h"
#include "platform/win32.h"

namespace save_testing {

struct PromptCall {
  HWND parent;
  HINSTANCE module;
  int32_t sampleRateHz;
  int32_t channels;
  int32_t bitsPerSample;
  uint32_t startWord;
};

// Answers every options prompt with `answer` and records the calls.
class ScriptedPrompt {
 public:
  explicit ScriptedPrompt(uint32_t answer);
  ~ScriptedPrompt();
  const std::vector<PromptCall>& calls() const;
};

// One encoder call with input: bytes taken (-1: all offered) and bytes produced.
struct EncodeStep {
  int32_t consume;
  int32_t produce;
};

struct EncodeCall {
  const void* input;
  int32_t inputBytes;
  int32_t capacity;
};

// Input calls follow `steps`, then take everything and produce nothing; flush calls
// produce `flushBytes` one after another, then 0. Produced bytes carry the call's number
// (1, 2, ...) so a test can tell them apart in the file.
class ScriptedEncoder {
 public:
  explicit ScriptedEncoder(std::vector<EncodeStep> steps, std::vector<int32_t> flushBytes = {},
                           bool refuseCreate = false);
  ~ScriptedEncoder();
  const std::vector<EncodeCall>& calls() const;
  int creates() const;
  int releases() const;
  const codec::SourceFormat& source() const;
  const codec::EncoderFormat& format() const;
};

// The real encoder kit, counting the encoders the saves create for one scope: a save made
// in segments creates one per segment, a save made by one encoder one, and the two can be
// byte for byte the same, so the count is what tells them apart. The seam operations are
// the kit's unless a test stands others in.
class EncoderCount {
 public:
  explicit EncoderCount(const encode::SeamOperations* seams = &encode::RealSeamOperations());
  ~EncoderCount();
  int created() const;
};

// The real encoder kit for one scope, except for one instance: the n-th created (1 is the
// open's, segment 0's; the workers create the rest side by side, so with several threads
// the number says only roughly which segment's it is), or the one placed to begin at a
// given frame of the stream (which names the segment whatever the threads do), cannot be
// created, or takes nothing and gives nothing from its call number `stallFromCall` on (0:
// from its first call). An instance that cannot be placed meets the save as one that
// could not be created. 0 and -1: no failure, the kit as it is.
struct EncoderFailure {
  int failingCreate = 0;
  int stallingCreate = 0;
  int stallFromCall = 0;
  int64_t failingFirstFrame = -1;
  int64_t stallingFirstFrame = -1;
};

class FailingEncoder {
 public:
  explicit FailingEncoder(EncoderFailure failure);
  ~FailingEncoder();
  // Instances asked for so far, the failing one included.
  int creates() const;
  // Whether the instance that is to stall was created.
  bool stallingCreated() const;
};

// Points the dialog runtime's event log at a file for one scope.
class DialogLog {
 public:
  explicit DialogLog(std::string path);
  ~DialogLog();
  // The log's lines that record a message box.
  std::vector<std::string> MessageBoxes() const;

 private:
  std::string path_;
};

}  // namespace save_testing
