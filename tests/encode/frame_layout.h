// The check that a save made in segments lays its frames out as one encoder's save of the
// same PCM does: as many frames, each of the same length, bitrate and padding. Equal
// lengths alone would let a frame of another bitrate with other padding pass.
#pragma once
#include <string>
#include <vector>

namespace save_testing {

// Fails the test (fatally) at the first frame that differs, or where either walk fails.
void ExpectSameFrameLayout(const std::vector<unsigned char>& segmented,
                           const std::vector<unsigned char>& single);
void ExpectSameFrameLayout(const std::string& segmentedPath, const std::string& singlePath);

}  // namespace save_testing
