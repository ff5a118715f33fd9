// The installer is a 32-bit program: its Lua 5.2 loader takes only chunks whose
// header says sizeof(size_t) == 4. lua_dump writes the host's size_t, 8 bytes on
// a 64-bit build host, in the chunk header and before every string. This walks a
// dump and writes it again with 4-byte string lengths; a dump that already has
// them comes out unchanged, so one path serves 64-bit and 32-bit hosts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zrlpack::recipe {

// Throws PackError naming displayPath for a string of 4 GiB or more, and for a
// dump that is not a little-endian Lua 5.2 chunk with 4-byte int and
// Instruction and 8-byte floating-point numbers.
std::vector<uint8_t> RewriteChunkFor32Bit(std::span<const uint8_t> dump, const std::string& displayPath);

} // namespace zrlpack::recipe
