// OpenFilterOutput: settling the options word (prompt, stream words and their check), the
// context it builds, and opens that fail without leaving a file behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "encode/save_test_hooks.h"
#include "encode/output_context.h"
#include "frame/exports.h"
#include "frame/lifecycle.h"
#include "frame/options_word.h"
#include "frame/ordinal_table.h"
#include "platform/fault_injection.h"
#include "platform/memory.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "save_doubles.h"
#include "support/temp_dir.h"

namespace {

using namespace options;
using save_testing::ScriptedEncoder;
using save_testing::ScriptedPrompt;

// Opens outputs through OpenFilterOutput and checks which options word ends up in the context,
// what reaches the encoder, and what remains after a failure. Word 0 goes to the options prompt, a
// word marked FromStream is completed from saved settings or the prompt and then checked, and the
// default word is used as given. The fixture supplies a fresh path and a block size preset to this
// marker, so a test can tell whether the open wrote it. Prompts and encoder doubles are
// process-wide, so each test installs them before opening and closes its handle while they are
// still in place.
constexpr int32_t kUntouched = -77;

// 128 kbit/s, 44100 Hz, two channels, as an opened stream hands it over.
constexpr OptionsWord kStreamWord =
    Set(Set(SetBitrateKbps(0, 128), FromStream, 1), TwoChannels, 1) | (2u << 22) | (2u << 20);

// Copies the context while it is locked, so the fields can be read after the unlock. The handles
// inside the copy still belong to the open save, so use them before CloseFilterOutput.
OutputContext ContextOf(uint32_t handle) {
  auto* context = static_cast<OutputContext*>(platform::MemLock(handle));
  EXPECT_NE(context, nullptr);
  OutputContext copy = *context;
  platform::MemUnlock(handle);
  return copy;
}

// The assertion only leaves this helper: a failed write marks the test as failed, but the test
// body goes on.
void SaveSetting(const char* key, const char* value) {
  ASSERT_TRUE(platform::ProfileWriteString("MP3 Filter", key, value, "varomp3.ini"));
}

class OpenOutput : public ::testing::Test {
 protected:
  // The prompt test compares the module it is given with frame::ModuleHandle() and expects it to
  // be non-null, so the library is attached first.
  void SetUp() override {
    frame::LibraryMain(platform::ModuleOfThisLibrary(), frame::kProcessAttach, nullptr);
  }
  // The parameters run channels, rate, bits, so that tests can leave off the ones they change
  // least; OpenFilterOutput takes rate, bits, channels. The 12345 is the announced data size,
  // which comes back as head.dataSize.
  uint32_t Open(OptionsWord word, int16_t channels = 2, int32_t rateHz = 44100,
                int16_t bits = 16) {
    return OpenFilterOutput(file_.c_str(), rateHz, bits, channels, 12345, &blockSize_, word);
  }
  bool FileExists() const { return std::filesystem::exists(file_); }

  testing_support::ProfileDir profile_;
  testing_support::TempDir dir_;
  // Must stay declared after dir_, since members are initialised in declaration order and this one
  // calls dir_.File.
  std::string file_ = dir_.File("out.mp3");
  int32_t blockSize_ = kUntouched;
};

TEST_F(OpenOutput, KeepsTheHostFormatAndTheSettledWordInTheContext) {
  ScriptedEncoder encoder({});
  const uint32_t handle = Open(DefaultOptionsWord, 2, 22050, 32);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(blockSize_, 16384);
  EXPECT_TRUE(FileExists());
  const OutputContext context = ContextOf(handle);
  EXPECT_GE(context.head.file, 0);
  EXPECT_EQ(context.head.dataSize, 12345);
  // Two fields hold options: the settled word goes into context.options, while the shared head's
  // word stays 0 for an output, and that is the one FilterOptions answers with.
  EXPECT_EQ(context.head.options, 0u);
  // The questions about an opened file read the shared head of either kind of context.
  EXPECT_EQ(FilterGetFileSize(handle), 12345);
  EXPECT_EQ(FilterOptions(handle), 0u);
  EXPECT_EQ(context.sampleRateHz, 22050);
  EXPECT_EQ(context.bitsPerSample, 32);
  EXPECT_EQ(context.channels, 2);
  EXPECT_EQ(context.options, DefaultOptionsWord);
  EXPECT_EQ(context.outputBufferSize, 16384);
  EXPECT_EQ(platform::MemSize(context.outputBufferHandle), 16384u);
  // Source as the host gives it, format as the word asks: 32 bits are float samples.
  EXPECT_EQ(encoder.source().channels, 2);
  EXPECT_EQ(encoder.source().sampleRateHz, 22050.0f);
  EXPECT_EQ(encoder.source().integerSamples, 0);
  EXPECT_EQ(encoder.source().fullScale, 32768.0f);
  EXPECT_EQ(encoder.format().sampleRateHz, 44100.0f);
  EXPECT_EQ(encoder.format().bitrateBps, 128000);
  EXPECT_EQ(encoder.format().crc, 1);
  CloseFilterOutput(handle);
  EXPECT_EQ(encoder.releases(), 1);
}

TEST_F(OpenOutput, WordZeroAsksTheUserFromTheDefaultWord) {
  ScriptedEncoder encoder({});
  {
    // Answer 0 means the user cancelled, and the open then stops before it writes the block size
    // or creates the file. The block ends this prompt before the next one starts, because both
    // would record into the same global state.
    ScriptedPrompt cancel(0);
    EXPECT_EQ(Open(0, 1, 32000, 8), 0u);
    EXPECT_EQ(blockSize_, kUntouched);
    EXPECT_FALSE(FileExists());
    ASSERT_EQ(cancel.calls().size(), 1u);
    const save_testing::PromptCall& call = cancel.calls()[0];
    EXPECT_EQ(call.parent, nullptr);
    EXPECT_EQ(call.module, frame::ModuleHandle());
    EXPECT_NE(call.module, nullptr);
    EXPECT_EQ(call.sampleRateHz, 32000);
    EXPECT_EQ(call.channels, 1);
    EXPECT_EQ(call.bitsPerSample, 8);
    EXPECT_EQ(call.startWord, DefaultOptionsWord);
  }
  // A confirmed word is used as it stands: no settings, no check (even with settings saved).
  SaveSetting("StereoMode", "2");
  SaveSetting("Quality", "9");
  // The OR sets both bits at 12 and 13 whatever the default word holds there, which gives stereo
  // coding 3 below.
  const OptionsWord confirmed = SetBitrateKbps(DefaultOptionsWord, 320) | (3u << 12);
  ScriptedPrompt confirm(confirmed);
  const uint32_t handle = Open(0);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(ContextOf(handle).options, confirmed);
  EXPECT_EQ(encoder.format().bitrateBps, 320000);
  EXPECT_EQ(encoder.format().stereoCoding, 3);
  CloseFilterOutput(handle);
}

TEST_F(OpenOutput, WithoutAConnectedDialogWordZeroFails) {
  ScriptedEncoder encoder({});
  EXPECT_EQ(Open(0), 0u);
  EXPECT_EQ(blockSize_, kUntouched);
  EXPECT_FALSE(FileExists());
  EXPECT_EQ(encoder.creates(), 0);
}

// The options dialog itself as the prompt, driven by a script file.
struct DialogPrompt {
  explicit DialogPrompt(const std::string& script) {
    encode::SetOptionsPrompt(&FilterGetOptions);
    setenv("VRLMPEG_DIALOG_SCRIPT", script.c_str(), 1);
  }
  ~DialogPrompt() {
    unsetenv("VRLMPEG_DIALOG_SCRIPT");
    encode::SetOptionsPrompt(nullptr);
  }
};

TEST_F(OpenOutput, TheOptionsDialogServesAsThePrompt) {
  const std::string script = dir_.File("dialog.txt");
  DialogPrompt dialog(script);
  for (const char* action : {"close", "click 1"}) {  // the close box, then OK
    SCOPED_TRACE(action);
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before Open runs. Opening it also truncates, so "click 1" replaces "close" in the
    // second round.
    std::ofstream(script) << action << "\n";
    const uint32_t handle = Open(0);
    if (std::string(action) == "close") {
      EXPECT_EQ(handle, 0u);
      EXPECT_FALSE(FileExists());
      // A cancelled open returned no handle, so there is nothing to close.
      continue;
    }
    ASSERT_NE(handle, 0u);
    const OptionsWord word = ContextOf(handle).options;
    EXPECT_NE(word, 0u);
    EXPECT_EQ(Get(word, FromStream), 0u);
    CloseFilterOutput(handle);
    EXPECT_TRUE(FileExists());
  }
}

TEST_F(OpenOutput, AStreamWordIsCompletedFromTheSettingsAndChecked) {
  SaveSetting("StereoMode", "2");
  SaveSetting("Quality", "3");
  SaveSetting("SampleRate", "22050");  // the check puts the source's 44100 back
  ScriptedPrompt prompt(0);
  ScriptedEncoder encoder({});
  const uint32_t handle = Open(kStreamWord);
  ASSERT_NE(handle, 0u);
  // Saved settings are enough to complete a stream word, so the user is not asked.
  EXPECT_TRUE(prompt.calls().empty());
  const OptionsWord word = ContextOf(handle).options;
  EXPECT_EQ(OptionsGetSampleRate(word), 44100u);
  // The saved StereoMode of 2 does not survive the check, which settles on 1 for this word,
  // whereas the saved Quality of 3 does.
  EXPECT_EQ(Get(word, StereoMode), 1u);
  EXPECT_EQ(Get(word, TwoChannels), 1u);
  EXPECT_EQ(BitrateKbps(word), 128u);
  EXPECT_EQ(Get(word, Huffman), 1u);  // from the settings (default 1); the check leaves it
  EXPECT_EQ(Get(word, FromStream), 1u);
  EXPECT_EQ(Get(word, Quality), 3u);
  EXPECT_EQ(encoder.format().channels, 2);
  EXPECT_EQ(encoder.format().sampleRateHz, 44100.0f);
  EXPECT_EQ(encoder.format().stereoCoding, 1);
  CloseFilterOutput(handle);
}

TEST_F(OpenOutput, AStreamWordWithoutSavedSettingsGoesToTheUserThenTheCheck) {
  ScriptedEncoder encoder({});
  {
    ScriptedPrompt cancel(0);
    EXPECT_EQ(Open(kStreamWord), 0u);
    EXPECT_EQ(blockSize_, kUntouched);
    EXPECT_FALSE(FileExists());
    ASSERT_EQ(cancel.calls().size(), 1u);
    // The prompt starts from the stream's own word here, not from the default word as it does for
    // word 0.
    EXPECT_EQ(cancel.calls()[0].startWord, kStreamWord);
  }
  // The user's word (64 kbit/s at 48000 Hz, intensity allowed) meets the check: a 44100 Hz
  // source at quality 3 gives 22050 Hz and intensity with mid/side.
  const OptionsWord answer = (SetBitrateKbps(0, 64) | (3u << 20) | 3u) & ~NoIntStereoQ.Mask();
  // The answer is built up from 0 without setting FromStream, yet the check still runs on it,
  // because the word passed to Open was a stream word.
  ScriptedPrompt confirm(Set(answer, TwoChannels, 1));
  const uint32_t handle = Open(kStreamWord);
  ASSERT_NE(handle, 0u);
  const OptionsWord word = ContextOf(handle).options;
  EXPECT_EQ(OptionsGetSampleRate(word), 22050u);
  EXPECT_EQ(Get(word, StereoMode), 3u);
  EXPECT_EQ(Get(word, TwoChannels), 1u);
  EXPECT_EQ(BitrateKbps(word), 64u);
  CloseFilterOutput(handle);
}

TEST_F(OpenOutput, AStreamWordTheCheckRefusesIsUsedAsCompleted) {
  SaveSetting("StereoMode", "0");
  SaveSetting("SampleRate", "32000");
  ScriptedEncoder encoder({});
  // A refusal drops the check's corrections as a whole: the saved 32000 Hz stays although the
  // source has 44100, and the bitrate reaches the encoder as 400000 without being clamped to 320.
  const OptionsWord word = SetBitrateKbps(kStreamWord, 400);  // above the check's 320 kbit/s
  const uint32_t handle = Open(word);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(OptionsGetSampleRate(ContextOf(handle).options), 32000u);
  EXPECT_EQ(encoder.format().bitrateBps, 400000);
  CloseFilterOutput(handle);
}

TEST_F(OpenOutput, AFailedOpenReleasesEverythingAndLeavesNoFile) {
  struct Case {
    const char* what;
    // Number of allocations let through before one fails: 0 fails the context, 1 lets the context
    // through and fails the output buffer.
    int failAllocation;  // -1: none
    bool refuseCreate;
    bool uncreatablePath;
  };
  for (const Case& c : {Case{"no context", 0, false, false},
                        Case{"no output buffer", 1, false, false},
                        Case{"encoder refuses", -1, true, false},
                        Case{"path cannot be created", -1, false, true}}) {
    SCOPED_TRACE(c.what);
    ScriptedEncoder encoder({}, {}, c.refuseCreate);
    blockSize_ = kUntouched;
    // The parent folders do not exist, so the file cannot be created. file_ is not put back
    // afterwards, so this case has to come last.
    if (c.uncreatablePath) file_ = dir_.File("missing/folder/out.mp3");
    platform::FailAllocationAfter(c.failAllocation);
    EXPECT_EQ(Open(DefaultOptionsWord), 0u);
    platform::ResetAllocationFailure();
    // Unlike a cancelled prompt, these failures come after the block size has been handed out, so
    // it is set although the open returns 0.
    EXPECT_EQ(blockSize_, 16384);
    EXPECT_FALSE(FileExists());
    // A refused create is not counted by the double, so that case compares 0 with 0; an encoder
    // that was created must have been released.
    EXPECT_EQ(encoder.creates(), encoder.releases());
  }
}

TEST_F(OpenOutput, NullArgumentsAnswerZero) {
  ScriptedEncoder encoder({});
  EXPECT_EQ(OpenFilterOutput(nullptr, 44100, 16, 2, 0, &blockSize_, DefaultOptionsWord), 0u);
  EXPECT_EQ(OpenFilterOutput(file_.c_str(), 44100, 16, 2, 0, nullptr, DefaultOptionsWord), 0u);
  // Only the second call names this file, and it must fail before creating it.
  EXPECT_FALSE(FileExists());
  EXPECT_EQ(encoder.creates(), 0);
}

TEST(SaveOrdinals, OpenCloseAndWriteSitAtThreeFourAndFive) {
  // The table starts at kFirstOrdinal, so an ordinal's entry is found by subtracting it. The
  // functions have different signatures and are cast to the table's type to be compared.
  const platform::ProcAddress* table = frame::OrdinalTable();
  EXPECT_EQ(table[3 - frame::kFirstOrdinal], reinterpret_cast<platform::ProcAddress>(&OpenFilterOutput));
  EXPECT_EQ(table[4 - frame::kFirstOrdinal], reinterpret_cast<platform::ProcAddress>(&CloseFilterOutput));
  EXPECT_EQ(table[5 - frame::kFirstOrdinal], reinterpret_cast<platform::ProcAddress>(&WriteFilterOutput));
}

}  // namespace
