// Raw deflate (no zlib header) as Python's zipfile writes a ZIP entry: window
// bits 15, memory level 8, default strategy, all input then one finish.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zrlpack::skin {

std::vector<uint8_t> DeflateRaw(std::span<const uint8_t> data, int level);

} // namespace zrlpack::skin
