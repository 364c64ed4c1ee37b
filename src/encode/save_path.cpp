// The save path: options word, OutputContext, encoder, write loop, flush and ID3v1 tag.
#include "encode/save_path.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "codec/apply_options.h"
#include "codec/encoder.h"
#include "codec/layer3_rates.h"
#include "encode/encoder_operations.h"
#include "encode/save_test_hooks.h"
#include "encode/id3v1_tag.h"
#include "encode/options_prompt.h"
#include "encode/output_context.h"
#include "encode/save_formats.h"
#include "encode/segmented_save.h"
#include "encode/test_segment_length.h"
#include "frame/host_records.h"
#include "frame/lifecycle.h"
#include "frame/settings.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/ui.h"

namespace encode {
namespace {

static_assert(kOutputBufferBytes == BlockSize, "the host is asked for blocks of the buffer's size");

using options::OptionsWord;

// The options dialog is modal on the desktop: the save has no window of its own.
constexpr HWND kDesktopParent = nullptr;
// Caption of the box that reports a file write that failed.
constexpr const char* kWriteFailureCaption = "Saving MP3";

uint32_t AskUser(OptionsPrompt prompt, OptionsWord startWord, int32_t sampleRateHz,
                 int16_t bitsPerSample, int16_t channels) {
  return prompt(kDesktopParent, frame::ModuleHandle(), sampleRateHz, channels,
                                bitsPerSample, startWord);
}

void FreeContext(uint32_t handle) {
  platform::MemUnlock(handle);
  platform::MemFree(handle);
}

// What a save holds: settings, encoder, output buffer and file. The file comes last, so an
// open that fails on the way leaves none behind.
bool AcquireSaveResources(OutputContext& context, const char* fileName,
                          const codec::SourceFormat& source, const codec::EncoderFormat& format) {
  if (codec::EncoderCreateSettings(&context.settings) != nullptr) return false;
  codec::ApplyOptionsToSettings(context.settings, context.options);

  if (context.operations->create(&context.encoder, source, format, context.settings) != nullptr) {
    context.encoder = nullptr;  // the kit released what it had built
    return false;
  }

  context.outputBufferSize = kOutputBufferBytes;
  context.outputBufferHandle = platform::MemAlloc(kOutputBufferBytes);
  if (context.outputBufferHandle == 0) return false;
  context.outputBuffer = static_cast<uint8_t*>(platform::MemLock(context.outputBufferHandle));
  if (context.outputBuffer == nullptr) return false;

  const platform::FileHandle file = platform::FileCreate(fileName);
  if (file == platform::kInvalidFile) return false;
  context.head.file = static_cast<int16_t>(file);  // the platform hands out only 16-bit handles
  return true;
}

// Releases whatever the open acquired, from a failed open or at close.
void ReleaseSaveResources(OutputContext& context) {
  // Its workers stop before the file, the settings and the buffer go.
  ReleaseSegmentedSave(context.segmented);
  context.segmented = nullptr;
  if (context.head.file != platform::kInvalidFile) {
    platform::FileClose(context.head.file);
    context.head.file = platform::kInvalidFile;
  }
  if (context.encoder != nullptr) {
    context.operations->release(context.encoder);
    context.encoder = nullptr;
  }
  codec::EncoderFree(context.settings);
  context.settings = nullptr;
  if (context.outputBufferHandle != 0) {
    if (context.outputBuffer != nullptr) platform::MemUnlock(context.outputBufferHandle);
    platform::MemFree(context.outputBufferHandle);
    context.outputBufferHandle = 0;
    context.outputBuffer = nullptr;
  }
}

// Keeps the host's file name for the failure box: the whole name when it fits, else its
// end behind "...".
void KeepFileName(OutputContext& context, const char* fileName) {
  constexpr size_t kRoom = sizeof(context.fileName) - 1;
  constexpr char kCut[] = "...";
  const size_t length = std::strlen(fileName);
  if (length <= kRoom) {
    std::memcpy(context.fileName, fileName, length + 1);
    return;
  }
  const size_t kept = kRoom - (sizeof(kCut) - 1);
  std::memcpy(context.fileName, kCut, sizeof(kCut) - 1);
  std::memcpy(context.fileName + sizeof(kCut) - 1, fileName + length - kept, kept + 1);
}

// The one-line text of the failure box: the file, why, and that it is incomplete.
std::string WriteFailureText(const char* fileName, const std::string& reason) {
  return std::string("The file ") + fileName + " could not be written completely: " +
         (reason.empty() ? "the disk is full" : reason) + ". The file is incomplete.";
}

// Tells the user that the save lost data: once, at the first write that fails, whether
// that is a block's frames, the flush at close or the tag.
void ShowWriteFailureBox(const OutputContext& context) {
  const std::string text = WriteFailureText(context.fileName, platform::FileLastErrorText());
  platform::ShowMessageBox(nullptr, text.c_str(), kWriteFailureCaption, MB_OK | MB_ICONHAND);
}

// Appends bytes to the file; a write that does not take them all marks the save failed
// and tells the user. The file is left as it stands.
bool AppendToFile(OutputContext& context, const void* bytes, int32_t count) {
  const int32_t written =
      platform::FileWrite(context.head.file, bytes, static_cast<uint32_t>(count));
  if (written == count) return true;
  context.writeFailed = 1;
  ShowWriteFailureBox(context);
  return false;
}

// The box that tells the user an encoder call took none of the PCM.
void ShowWritingBox(int32_t remaining, int32_t consumed, int32_t produced, int32_t consumedTotal,
                    int32_t producedTotal) {
  char text[160];
  std::snprintf(text, sizeof(text),
                "lBytes=%d, In Used = %d, Out Used = %d, totalused=%d, totalwritten=%d",
                static_cast<int>(remaining), static_cast<int>(consumed),
                static_cast<int>(produced), static_cast<int>(consumedTotal),
                static_cast<int>(producedTotal));
  platform::ShowMessageBox(nullptr, text, "Writing", MB_OK | MB_ICONINFORMATION);
}

int32_t SourceFrameBytes(const OutputContext& context) {
  return encode::SourceFrameBytes(context.bitsPerSample, context.channels);
}

// A save whose announced audio spans several segments is made in segments on worker
// threads; it takes over the encoder the open created. Where that cannot be (the
// encoder operations cannot place an encoder, no memory or no thread), the save runs
// on that one encoder as a short one does. testSegmentFrames: the length a test asked
// for (0: the shipped one).
void StartSegmentedSave(OutputContext& context, const codec::SourceFormat& source,
                        const codec::EncoderFormat& format, int64_t testSegmentFrames) {
  const SeamOperations* seams = context.seams;
  const int32_t sourceFrameBytes = SourceFrameBytes(context);
  const auto outRateHz = static_cast<int32_t>(format.sampleRateHz);
  const codec::BitratePlan bitrate = codec::PlanBitrate(format.bitrateBps / 1000, outRateHz);
  if (seams == nullptr || context.head.dataSize <= 0 || !bitrate.valid) return;
  // The shipped segment length unless a test or fuzz target set a shorter one.
  const SegmentPlan plan =
      WithSegmentFrames(PlanSegments(context.sampleRateHz, outRateHz), testSegmentFrames);
  if (!WorthSegmenting(plan, context.head.dataSize / sourceFrameBytes)) return;

  const SegmentedSaveSetup setup{SegmentCodec{context.operations, seams, source, format,
                                              context.settings, plan, sourceFrameBytes,
                                              codec::MaxFrameBytes(bitrate.highKbps, outRateHz)},
                                 SaveThreads()};
  context.segmented = CreateSegmentedSave(setup, context.encoder);
  if (context.segmented != nullptr) context.encoder = nullptr;
}

bool AppendFrames(void* owner, const void* bytes, int32_t count) {
  return AppendToFile(*static_cast<OutputContext*>(owner), bytes, count);
}

void ShowStall(void*, const EncoderStall& stall) {
  ShowWritingBox(stall.remaining, stall.consumed, stall.produced, stall.consumedTotal,
                 stall.producedTotal);
}

// Where a segmented save's frames go during one call: the context as that call locked it.
FrameSink SinkFor(OutputContext& context) { return FrameSink{&AppendFrames, &ShowStall, &context}; }

// Encodes whole sample frames on the save's one encoder and appends the frames; the bytes
// the encoder took.
int32_t EncodeOnOneEncoder(OutputContext& context, const uint8_t* input, int32_t bytes) {
  const EncoderOperations& encoder = *context.operations;
  int32_t remaining = bytes;
  int32_t consumedTotal = 0;
  int32_t producedTotal = 0;
  while (remaining > 0) {
    int32_t consumed = 0;
    int32_t produced = 0;
    encoder.encode(context.encoder, input + consumedTotal, remaining, context.outputBuffer,
                   context.outputBufferSize, &consumed, &produced);
    if (consumed == 0) ShowWritingBox(remaining, consumed, produced, consumedTotal, producedTotal);
    if (produced > 0 && !AppendToFile(context, context.outputBuffer, produced)) break;
    remaining -= consumed;
    consumedTotal += consumed;
    producedTotal += produced;
    // An encoder that neither takes nor gives anything would be called forever.
    if (consumed == 0 && produced == 0) break;
  }
  return consumedTotal;
}

// Hands whole sample frames to the save's encoders; the bytes taken.
int32_t EncodeWholeFrames(OutputContext& context, const uint8_t* input, int32_t bytes) {
  if (context.segmented == nullptr) return EncodeOnOneEncoder(context, input, bytes);
  return SegmentedSaveWrite(*context.segmented, input, bytes, SinkFor(context)) ? bytes : 0;
}

// One block of the host's PCM, cut wherever the host cut it: a sample frame begun by the
// blocks before is completed first, the whole frames go to the encoders, and the start of
// a frame at the block's end is kept for the next block. The bytes taken, the kept ones
// included; 0 once a file write has failed.
int32_t TakeBlock(OutputContext& context, const uint8_t* data, int32_t bytes) {
  const int32_t frameBytes = SourceFrameBytes(context);
  int32_t taken = 0;
  if (context.partialFrameBytes > 0) {
    const int32_t missing = frameBytes - context.partialFrameBytes;
    taken = bytes < missing ? bytes : missing;
    std::memcpy(context.partialFrame + context.partialFrameBytes, data, static_cast<size_t>(taken));
    if (taken < missing) {
      context.partialFrameBytes += taken;
      return taken;
    }
    // A frame the encoder does not take is dropped with the box it showed, as any other.
    context.partialFrameBytes = 0;
    const int32_t completed = EncodeWholeFrames(context, context.partialFrame, frameBytes);
    if (context.writeFailed != 0) return 0;
    if (completed < frameBytes) return 0;
  }
  const int32_t rest = bytes - taken;
  const int32_t whole = rest - rest % frameBytes;
  if (whole > 0) {
    const int32_t encoded = EncodeWholeFrames(context, data + taken, whole);
    if (context.writeFailed != 0) return 0;
    // What follows bytes the encoder left is no continuation of what it took.
    if (encoded < whole) return taken + encoded;
  }
  const int32_t tail = rest - whole;
  std::memcpy(context.partialFrame, data + taken + whole, static_cast<size_t>(tail));
  context.partialFrameBytes = tail;
  return bytes;
}

}  // namespace

OptionsWord CheckStreamWord(OptionsWord word, int32_t sampleRateHz, int16_t bitsPerSample,
                            int16_t channels) {
  codec::EncoderSettings* settings = nullptr;
  // Without a settings object the word stays as completed, as after a refusal; the
  // encoder's own settings creation at open then meets the same shortage.
  if (codec::EncoderCreateSettings(&settings) != nullptr) return word;
  codec::ApplyOptionsToSettings(settings, word);
  const codec::SourceFormat source = SourceFormatFor(sampleRateHz, bitsPerSample, channels);
  codec::EncoderFormat format = FormatToCheck(word, channels);
  if (codec::EncoderCheckFormat(source, format, settings) == nullptr) {
    // Bitrate, HQ and every other field stay as the word had them.
    options::OptionsSetSampleRate(word, static_cast<uint32_t>(format.sampleRateHz));
    word = options::Set(word, options::StereoMode, static_cast<uint32_t>(format.stereoCoding));
    word = options::Set(word, options::TwoChannels, format.channels == 2 ? 1u : 0u);
  }
  codec::EncoderFree(settings);
  return word;
}

OutputContext* LockOutputContext(uint32_t handle) {
  // The size check keeps other blocks, such as an output buffer or an opened file's
  // context, from being taken for a save's context.
  if (platform::MemSize(handle) != sizeof(OutputContext)) return nullptr;
  return static_cast<OutputContext*>(platform::MemLock(handle));
}

bool SettleOptionsWord(OptionsWord& word, int32_t sampleRateHz, int16_t bitsPerSample,
                       int16_t channels, OptionsPrompt prompt) {
  if (word == 0) {
    word = AskUser(prompt, options::DefaultOptionsWord, sampleRateHz, bitsPerSample, channels);
    if (word == 0) return false;
  }
  if (options::Get(word, options::FromStream) == 0) return true;

  if (settings::SettingsWereSaved()) {
    settings::ApplySettingsToOptions(word, channels, settings::SettingsCaller::OpenOutput);
    options::OptionsSetSampleRate(word, settings::ReadSavedSampleRateHz());
  } else {
    word = AskUser(prompt, word, sampleRateHz, bitsPerSample, channels);
    if (word == 0) return false;
  }
  word = CheckStreamWord(word, sampleRateHz, bitsPerSample, channels);
  return true;
}

uint32_t OpenOutput(const char* fileName, int32_t sampleRateHz, int16_t bitsPerSample,
                    int16_t channels, int32_t size, int32_t* blockSize, OptionsWord word) {
  // The test hooks, read once: the save runs on what they are now until its close.
  const SaveHooks hooks = SaveHooksAtOpen();
  // A cancelled prompt leaves the block size as the host had it; every later outcome,
  // success or failure, reports it.
  if (!SettleOptionsWord(word, sampleRateHz, bitsPerSample, channels, hooks.prompt)) return 0;
  *blockSize = kOutputBufferBytes;
  // Refused as the encoder refuses a format it cannot produce: no context, no file.
  if (!IsSaveableSampleBits(bitsPerSample)) return 0;

  const platform::MemHandle handle = platform::MemAlloc(sizeof(OutputContext));
  if (handle == 0) return 0;
  auto* context = static_cast<OutputContext*>(platform::MemLock(handle));
  if (context == nullptr) {
    platform::MemFree(handle);
    return 0;
  }
  // A zero-filled handle 0 would name a real descriptor; "no file yet" is -1.
  context->head.file = platform::kInvalidFile;
  context->head.dataSize = size;
  context->sampleRateHz = sampleRateHz;
  context->bitsPerSample = bitsPerSample;
  context->channels = channels;
  context->options = word;
  context->operations = hooks.operations;
  context->seams = hooks.seams;
  KeepFileName(*context, fileName);

  const codec::SourceFormat source = SourceFormatFor(sampleRateHz, bitsPerSample, channels);
  const codec::EncoderFormat format = EncoderFormatFor(word, channels);
  if (!AcquireSaveResources(*context, fileName, source, format)) {
    ReleaseSaveResources(*context);
    FreeContext(handle);
    return 0;
  }
  StartSegmentedSave(*context, source, format, hooks.segmentFrames);
  platform::MemUnlock(handle);
  return handle;
}

int32_t WriteOutput(uint32_t handle, const void* data, int32_t bytes) {
  if (bytes <= 0) return 0;
  OutputContext* context = LockOutputContext(handle);
  if (context == nullptr) return 0;
  const int32_t taken = context->writeFailed != 0
                            ? 0
                            : TakeBlock(*context, static_cast<const uint8_t*>(data), bytes);
  platform::MemUnlock(handle);
  return taken;
}

void CloseOutput(uint32_t handle) {
  OutputContext* context = LockOutputContext(handle);
  if (context == nullptr) return;

  // After a failed write the file is already incomplete (and the user told so): nothing
  // more goes into it. A flush or tag write that fails now tells the user the same way.
  const EncoderOperations& encoder = *context->operations;
  if (context->segmented != nullptr && context->writeFailed == 0) {
    SegmentedSaveFinish(*context->segmented, SinkFor(*context));
  }
  while (context->segmented == nullptr && context->writeFailed == 0) {
    int32_t consumed = 0;
    int32_t produced = 0;
    encoder.encode(context->encoder, nullptr, 0, context->outputBuffer, context->outputBufferSize,
                   &consumed, &produced);
    if (produced <= 0) break;  // the stream is complete
    if (!AppendToFile(*context, context->outputBuffer, produced)) break;
  }
  if (context->writeFailed == 0 && context->tags.hasTag == 1) {
    const Id3v1Tag tag = BuildId3v1Tag(context->tags);
    AppendToFile(*context, tag.data(), static_cast<int32_t>(tag.size()));
  }
  // A network file system may report only at the close that bytes did not arrive: the
  // save has failed all the same, and the user hears of it once.
  const bool closed = platform::FileClose(context->head.file);
  context->head.file = platform::kInvalidFile;
  if (!closed && context->writeFailed == 0) {
    context->writeFailed = 1;
    ShowWriteFailureBox(*context);
  }

  ReleaseSaveResources(*context);
  FreeContext(handle);
}

}  // namespace encode
