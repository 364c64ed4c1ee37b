// Frame for frame: count, length, bitrate and padding.
#include "frame_layout.h"

#include <gtest/gtest.h>

#include "support/mp3_frames.h"

namespace save_testing {

// An ASSERT only returns from this function, so a caller that must stop too wraps the call in
// ASSERT_NO_FATAL_FAILURE.
void ExpectSameFrameLayout(const std::vector<unsigned char>& segmented,
                           const std::vector<unsigned char>& single) {
  const testing_support::Mp3Walk a = testing_support::WalkMp3Frames(segmented);
  const testing_support::Mp3Walk b = testing_support::WalkMp3Frames(single);
  // Checked before the frames, so two streams that both fail to walk can't pass by matching each
  // other.
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(b.error, "");
  // The loop indexes both lists by the first one's count, so unequal counts must return here.
  ASSERT_EQ(a.frames.size(), b.frames.size());
  for (size_t i = 0; i < a.frames.size(); ++i) {
    ASSERT_EQ(a.frames[i].lengthBytes, b.frames[i].lengthBytes) << "frame " << i;
    ASSERT_EQ(a.frames[i].bitrateKbps, b.frames[i].bitrateKbps) << "frame " << i;
    ASSERT_EQ(a.frames[i].padding, b.frames[i].padding) << "frame " << i;
  }
}

void ExpectSameFrameLayout(const std::string& segmentedPath, const std::string& singlePath) {
  ExpectSameFrameLayout(testing_support::ReadFileBytes(segmentedPath),
                        testing_support::ReadFileBytes(singlePath));
}

}  // namespace save_testing
