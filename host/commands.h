// The vrlhost commands, each driving the plug-in's entry points in the order the host
// audio editor uses them. Each returns the process exit status and prints one clear line
// on stderr when it fails.
#pragma once
#include <cstdint>
#include <string>

#include "host/plugin.h"

namespace host {

int Describe(Plugin& plugin);
int Encode(Plugin& plugin, const std::string& in, const std::string& out, uint32_t word,
           const std::string& dialogScript);
int Decode(Plugin& plugin, const std::string& in, const std::string& out);
int Info(Plugin& plugin, const std::string& file);
int Options(Plugin& plugin, int32_t rateHz, int32_t channels, int32_t bits, uint32_t word,
            const std::string& dialogScript);

// "vrlhost: message" on stderr; returns 1.
int Fail(const std::string& message);

}  // namespace host
