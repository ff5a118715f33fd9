// File names are UTF-8 throughout zrlpack. A std::filesystem::path built from
// char8_t keeps them intact on Windows too, where a path built from char would
// be read in the ANSI code page.
#pragma once

#include "packerror.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace zrlpack::io {

inline std::filesystem::path Utf8Path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The path as UTF-8 with forward slashes, for messages and package names.
inline std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// The whole file; PackError "<displayPath>: not found" or ": cannot read".
inline std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, const std::string& displayPath) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw PackError(displayPath + (std::filesystem::exists(path, ec) ? ": not a file" : ": not found"));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PackError(displayPath + ": cannot read");
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace zrlpack::io
