#include "io/fileio.h"

#include "packerror.h"

namespace zrlpack::io {

std::filesystem::path PathFromUtf8(const std::string& utf8Path)
{
    return std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end()));
}

std::ifstream OpenForRead(const std::string& utf8Path)
{
    std::ifstream in(PathFromUtf8(utf8Path), std::ios::binary);
    if (!in)
        throw PackError(utf8Path + ": cannot open for reading");
    return in;
}

std::ofstream OpenForWrite(const std::string& utf8Path)
{
    std::ofstream out(PathFromUtf8(utf8Path), std::ios::binary | std::ios::trunc);
    if (!out)
        throw PackError(utf8Path + ": cannot open for writing");
    return out;
}

std::vector<uint8_t> ReadWholeFile(const std::string& utf8Path, uint64_t maxSize)
{
    std::ifstream in = OpenForRead(utf8Path);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0)
        throw PackError(utf8Path + ": cannot read");
    if (static_cast<uint64_t>(size) > maxSize)
        throw PackError(utf8Path + ": too large (" + std::to_string(size) + " bytes, at most " +
                        std::to_string(maxSize) + " expected)");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        throw PackError(utf8Path + ": cannot read");
    return bytes;
}

} // namespace zrlpack::io
