// The channel rule of a save: which channel count and stereo coding each combination of
// host channels, TwoChannels and NoDownmixQ gives the encoder.
#include <gtest/gtest.h>

#include "encode/save_formats.h"

namespace {

using namespace options;

TEST(EncodedChannels, FollowTheHostCountAndTheChannelBits) {
  struct Case {
    int16_t hostChannels;
    uint32_t twoChannels, noDownmix, stereoMode;
    int32_t channels, stereoCoding;
  };
  const Case cases[] = {
      {1, 0, 0, 2, 1, 2},  // StereoMode passes on; it means nothing for one channel
      {1, 0, 1, 3, 1, 3},
      {1, 1, 1, 3, 1, 0},  // a mono source stays mono, without stereo coding
      {2, 1, 0, 0, 2, 0},
      {2, 1, 1, 3, 2, 3},
      {2, 0, 1, 0, 2, 1},  // keep two channels: mid/side whatever StereoMode holds
      {2, 0, 1, 2, 2, 1},
      {2, 0, 0, 3, 1, 3},  // downmix: the encoder averages the two channels
  };
  for (const Case& c : cases) {
    OptionsWord word = Set(Set(Set(0, TwoChannels, c.twoChannels), NoDownmixQ, c.noDownmix),
                           StereoMode, c.stereoMode);
    const encode::EncodedChannels got = encode::EncodedChannelsFor(word, c.hostChannels);
    EXPECT_EQ(got.channels, c.channels) << c.hostChannels << c.twoChannels << c.noDownmix;
    EXPECT_EQ(got.stereoCoding, c.stereoCoding) << c.hostChannels << c.twoChannels << c.noDownmix;
  }
}

}  // namespace
