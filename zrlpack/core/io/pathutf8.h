// UTF-8 text to file-system paths and back, the same on Linux (byte paths)
// and Windows (UTF-16 paths): every path zrlpack opens goes through these.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zrlpack::io {

std::filesystem::path PathFromUtf8(std::string_view utf8);

// The path as UTF-8 for messages and archive names. A name that has no UTF-8
// form (a lone surrogate on Windows) comes back with U+FFFD in its place.
std::string PathToUtf8(const std::filesystem::path& path);

} // namespace zrlpack::io
