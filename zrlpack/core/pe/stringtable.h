// String resources: RT_STRING blocks of 16 strings each, string N in block
// N / 16 + 1, each stored as a 16-bit length and UTF-16 text without terminator.
#pragma once

#include "pe/resourcetable.h"

#include <cstdint>
#include <string>

namespace zrlpack::pe {

// Sets string `id` for `language`, keeping the block's other strings.
// PackError when the existing block is malformed.
void SetString(ResourceTable& table, uint16_t id, const std::u16string& text, uint16_t language);

// String `id` for `language`; empty when absent.
std::u16string GetString(const ResourceTable& table, uint16_t id, uint16_t language);

} // namespace zrlpack::pe
