// The self-description that QueryVaroFilter writes into the host's record: names,
// extension, block size, capabilities and the fixed host words, leaving alone the two
// words that belong to the host.
#include "frame/self_description.h"

#include <cstring>

namespace frame {
namespace {

// The host words at 0x68..0x80, one every two bytes; the two marked kKeep (0x70 and
// 0x7a) belong to the host and are never written.
constexpr int kKeep = -1;
constexpr int kHostWordValues[13] = {0, 0, 0, 0, kKeep, 255, 0, 255, 0, kKeep, 255, 0, 255};

static_assert(sizeof(kShortName) == 13 && sizeof(kLongName) == 24 && sizeof(kExtension) == 4,
              "the texts are copied whole with their terminators");

}  // namespace

void DescribeFilter(FilterDescription& description) {
  std::memcpy(description.longName, kLongName, sizeof(kLongName));
  std::memcpy(description.shortName, kShortName, sizeof(kShortName));
  std::memcpy(description.extension, kExtension, sizeof(kExtension));
  description.blockSize = BlockSize;
  description.capabilities = kCapabilities;
  for (int i = 0; i < 13; ++i) {
    if (kHostWordValues[i] != kKeep) {
      description.hostWords[i] = static_cast<uint16_t>(kHostWordValues[i]);
    }
  }
}

}  // namespace frame
