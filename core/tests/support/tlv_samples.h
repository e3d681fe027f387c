#pragma once
// Random TLV runs of standard tags, built with the codec, for the independent checks and the
// mutation loop.

#include <cstdint>
#include <random>
#include <vector>

namespace coretest {

// A run of top-level items nested up to maxDepth levels, values up to maxValue bytes.
std::vector<uint8_t> RandomRun(std::mt19937& random, int items, int maxDepth, uint32_t maxValue);

}  // namespace coretest
