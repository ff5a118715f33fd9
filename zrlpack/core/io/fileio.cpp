/*
 * Opens files by UTF-8 path as binary streams and reads whole files into memory, turning each
 * failure into a PackError that begins with the path. OpenForRead backs the size-limited
 * ReadWholeFile, which measures the file before allocating anything. The path overload first
 * checks that the entry is a regular file, then reads it through stream iterators with no size
 * limit.
 */
#include "io/fileio.h"

#include "packerror.h"

#include <iterator>

namespace zrlpack::io {

std::ifstream OpenForRead(const std::string& utf8Path)
{
    std::ifstream in(PathFromUtf8(utf8Path), std::ios::binary);
    if (!in)
        throw PackError(utf8Path + ": cannot open for reading");
    return in;
}

std::ofstream OpenForWrite(const std::string& utf8Path)
{
    // trunc empties an existing file, so bytes from an earlier, longer file cannot remain after
    // the new ones.
    std::ofstream out(PathFromUtf8(utf8Path), std::ios::binary | std::ios::trunc);
    if (!out)
        throw PackError(utf8Path + ": cannot open for writing");
    return out;
}

std::vector<uint8_t> ReadWholeFile(const std::string& utf8Path, uint64_t maxSize)
{
    std::ifstream in = OpenForRead(utf8Path);
    // Seeking to the end and asking tellg gives the byte count. The stream then goes back to the
    // start for the read. A negative result means the position could not be reported.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0)
        throw PackError(utf8Path + ": cannot read");
    // The limit is checked before the vector is allocated, so a huge file fails here instead of
    // exhausting memory.
    if (static_cast<uint64_t>(size) > maxSize)
        throw PackError(utf8Path + ": too large (" + std::to_string(size) + " bytes, at most " +
                        std::to_string(maxSize) + " expected)");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // An empty file needs no read, and its vector stays empty.
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        throw PackError(utf8Path + ": cannot read");
    return bytes;
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, const std::string& displayPath) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw PackError(displayPath + (std::filesystem::exists(path, ec) ? ": not a file" : ": not found"));
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PackError(displayPath + ": cannot read");
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace zrlpack::io
