// Harness helper: a ZIP archive with stored (uncompressed) entries made in
// memory, so targets that read files from a skin package can take plain text
// as input; and the input format that names those files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {

using Files = std::vector<std::pair<std::string, std::string>>;   // name, bytes

// A ZIP archive holding the files, in order, stored.
std::vector<uint8_t> StoredZip(const Files& files);

// Splits an input into files: the text up to the first line "#@file NAME"
// is `firstName`; each such line starts a file of that NAME.
Files SplitFiles(const uint8_t* data, size_t size, const std::string& firstName);

} // namespace fuzz
