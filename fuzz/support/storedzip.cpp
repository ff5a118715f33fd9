// Stored ZIP writing and the harnesses' multi-file input format.
#include "storedzip.h"

#include <zlib.h>

namespace fuzz {
namespace {

// Little-endian, low byte first: 0x1234 gives 34 12.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

} // namespace

// Writes each file's local header and data into zip while collecting its central-directory entry
// in central. Once all files are written, central is appended after them and the end record closes
// the archive.
std::vector<uint8_t> StoredZip(const Files& files) {
    std::vector<uint8_t> zip, central;
    for (const auto& [name, bytes] : files) {
        const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
        // The local header's offset, which the central entry points back to.
        const uint32_t offset = static_cast<uint32_t>(zip.size());
        const uint32_t size = static_cast<uint32_t>(bytes.size());
        const uint16_t nameSize = static_cast<uint16_t>(name.size());
        Put32(zip, 0x04034b50);
        // Version needed 20, then flags, method 0 (stored), time and date, all zero.
        Put16(zip, 20); Put16(zip, 0); Put16(zip, 0); Put16(zip, 0); Put16(zip, 0);
        // Compressed and uncompressed sizes match, since nothing is compressed.
        Put32(zip, crc); Put32(zip, size); Put32(zip, size);
        Put16(zip, nameSize); Put16(zip, 0);
        zip.insert(zip.end(), name.begin(), name.begin() + nameSize);
        zip.insert(zip.end(), bytes.begin(), bytes.end());

        Put32(central, 0x02014b50);
        Put16(central, 20); Put16(central, 20); Put16(central, 0); Put16(central, 0);
        Put16(central, 0); Put16(central, 0);
        Put32(central, crc); Put32(central, size); Put32(central, size);
        Put16(central, nameSize); Put16(central, 0); Put16(central, 0); Put16(central, 0); Put16(central, 0);
        Put32(central, 0); Put32(central, offset);
        central.insert(central.end(), name.begin(), name.begin() + nameSize);
    }
    const uint32_t centralOffset = static_cast<uint32_t>(zip.size());
    zip.insert(zip.end(), central.begin(), central.end());
    // End record: both disk numbers zero, the entry counts, the central directory's size and
    // offset, and no comment.
    Put32(zip, 0x06054b50);
    Put16(zip, 0); Put16(zip, 0);
    Put16(zip, static_cast<uint32_t>(files.size())); Put16(zip, static_cast<uint32_t>(files.size()));
    Put32(zip, static_cast<uint32_t>(central.size())); Put32(zip, centralOffset);
    Put16(zip, 0);
    return zip;
}

Files SplitFiles(const uint8_t* data, size_t size, const std::string& firstName) {
    static const std::string kMarker = "#@file ";
    const std::string text(reinterpret_cast<const char*>(data), size);
    Files files;
    std::string name = firstName;
    size_t start = 0;
    for (;;) {
        size_t marker = text.find(kMarker, start);
        // A marker counts only at the start of the input or right after a newline.
        while (marker != std::string::npos && marker != 0 && text[marker - 1] != '\n')
            marker = text.find(kMarker, marker + 1);
        // For "a\n#@file B\nb", the first name gets "a\n", then B gets "b".
        files.emplace_back(name, text.substr(start, marker == std::string::npos ? std::string::npos : marker - start));
        // At most 64 files: after the 64th, a further marker ends the input and the text after it
        // is dropped.
        if (marker == std::string::npos || files.size() >= 64) return files;
        const size_t nameStart = marker + kMarker.size();
        const size_t eol = text.find('\n', nameStart);
        name = text.substr(nameStart, eol == std::string::npos ? std::string::npos : eol - nameStart);
        // A marker line with no newline ends the input without adding a file for its name.
        if (eol == std::string::npos) return files;
        start = eol + 1;
    }
}

} // namespace fuzz
