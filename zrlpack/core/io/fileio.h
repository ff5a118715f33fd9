// Opening files by UTF-8 path, the same on Linux and Windows: paths reach the
// standard streams through std::filesystem::path built from char8_t, so the
// Windows build converts them to UTF-16 instead of the ANSI code page.
#pragma once

#include "io/utf8path.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zrlpack::io {

// Binary streams with exceptions off; both throw PackError ("<path>: cannot open
// for reading") when the file cannot be opened.
std::ifstream OpenForRead(const std::string& utf8Path);
std::ofstream OpenForWrite(const std::string& utf8Path);

// The whole file in memory: for small inputs (stubs, icons), never for
// payloads. PackError when it is larger than `maxSize` bytes.
std::vector<uint8_t> ReadWholeFile(const std::string& utf8Path, uint64_t maxSize);

// The whole file, named `displayPath` in messages: PackError "<displayPath>:
// not found", ": not a file" or ": cannot read". For recipes and skin files.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, const std::string& displayPath);

} // namespace zrlpack::io
