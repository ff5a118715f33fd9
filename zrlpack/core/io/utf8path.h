// File names are UTF-8 throughout zrlpack. A std::filesystem::path built from
// char8_t keeps them intact on Windows too, where a path built from char would
// be read in the ANSI code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zrlpack::io {

std::filesystem::path PathFromUtf8(std::string_view utf8);

// The path as UTF-8 with forward slashes, for messages and archive names. A
// name that has no UTF-8 form (a lone surrogate on Windows) comes back with
// U+FFFD in its place.
std::string PathToUtf8(const std::filesystem::path& path);

} // namespace zrlpack::io
