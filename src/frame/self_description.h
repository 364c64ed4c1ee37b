// What the plug-in tells the host about itself.
#pragma once
#include <cstdint>
#include "frame/host_records.h"

namespace frame {

constexpr char kShortName[] = "MPEG 3 (VRL)";
constexpr char kLongName[] = "MPEG-3 - VRL Audio Labs";
constexpr char kExtension[] = "MP3";
// Bits 0, 1, 2, 5, 6, 8 and 11: the host's capability flags for this filter.
constexpr uint32_t kCapabilities = 0x967;
// The value the host expects back from QueryVaroFilter to accept a filter.
constexpr uint32_t kFilterAcceptance = 0x00000100;

// Writes every field the plug-in owns, leaving the host's words and bytes alone.
void DescribeFilter(FilterDescription& description);

}  // namespace frame
