// Stand-ins for the two things a save test cannot provoke with the real parts: an options
// prompt with a chosen answer, and an encoder that follows a script (consuming nothing,
// producing nothing, stopping early). Each installs itself for one scope, as does the
// guard that points the dialog runtime's event log at a file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "codec/encoder.h"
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
// byte for byte the same, so the count is what tells them apart.
class EncoderCount {
 public:
  EncoderCount();
  ~EncoderCount();
  int created() const;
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
