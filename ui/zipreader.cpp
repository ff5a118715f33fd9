// ZIP reading: end-of-central-directory record, central directory, local
// headers; deflated data goes through zlib's raw inflate.
#include "zipreader.h"

#include "skinlimits.h"

#include <cstring>
#include <new>
#include <zlib.h>

namespace zui {
namespace {

// ZIP stores every multi-byte field little-endian, so the low byte comes first; callers must check
// that the two or four bytes lie inside the buffer before reading.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }

// Each record starts with one of these four-byte signatures, read with U32 like any other field.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;

} // namespace

// Clearing entries_ means Contains and Read find nothing after a failed Open, while Error() still
// returns the reason.
bool ZipArchive::Fail(const char* why) {
    error_ = why;
    entries_.clear();
    return false;
}

// Every call resets the data pointer, entries and error, so one object can be opened again on
// other bytes.
bool ZipArchive::Open(const void* data, size_t size, const char* password) {
    data_ = static_cast<const uint8_t*>(data);
    size_ = size;
    entries_.clear();
    error_.clear();
    if (password && *password) return Fail("password-protected archives are not supported");
    if (!data_ || size_ < 22) return Fail("not a ZIP archive");

    // The end record sits in the last 22 + 65535 bytes (its comment may follow it).
    size_t end = size_ - 22;
    // The backward scan stops at this lowest start. For 100 bytes it runs from 78 down to 0; for
    // 70000 bytes it runs from 69978 down to 4443.
    const size_t lowest = size_ > 22 + 65535 ? size_ - 22 - 65535 : 0;
    while (U32(data_ + end) != kEndSignature) {
        if (end == lowest) return Fail("no end of central directory");
        --end;
    }
    // The end record's fields: total entry count at +10, directory size at +12 and directory
    // offset at +16.
    const uint32_t count = U16(data_ + end + 10);
    const uint32_t dirSize = U32(data_ + end + 12);
    const uint32_t dirOffset = U32(data_ + end + 16);
    // The sum is widened to 64 bits so it cannot wrap, and the directory must end before the end
    // record begins.
    if (static_cast<uint64_t>(dirOffset) + dirSize > end) return Fail("central directory out of range");

    size_t pos = dirOffset;
    for (uint32_t i = 0; i < count; ++i) {
        // 46 is the fixed size of a central header and end is where the end record starts. This
        // check also bounds pos after the previous entry's extra field and comment were skipped
        // unchecked.
        if (pos + 46 > end || U32(data_ + pos) != kCentralSignature) return Fail("bad central directory entry");
        const uint8_t* h = data_ + pos;
        Entry e;
        e.flags = U16(h + 8);
        e.method = U16(h + 10);
        e.crc = U32(h + 16);
        e.compressedSize = U32(h + 20);
        e.size = U32(h + 24);
        const uint16_t nameLen = U16(h + 28), extraLen = U16(h + 30), commentLen = U16(h + 32);
        e.localOffset = U32(h + 42);
        if (pos + 46 + nameLen > end) return Fail("bad central directory entry");
        // Bit 0 of the general-purpose flags marks an encrypted entry.
        if (e.flags & 1) return Fail("encrypted entries are not supported");
        std::string name(reinterpret_cast<const char*>(h + 46), nameLen);
        // A repeated name replaces the earlier entry, so the last one in the directory wins.
        entries_[name] = e;
        pos += 46u + nameLen + extraLen + commentLen;
    }
    return true;
}

bool ZipArchive::Read(const std::string& path, std::vector<uint8_t>& out, std::string* why) const {
    out.clear();
    // Every failure empties out, so a caller never keeps partly read bytes.
    auto fail = [&out, why](std::string reason) {
        out.clear();
        if (why) *why = std::move(reason);
        return false;
    };
    auto it = entries_.find(path);
    if (it == entries_.end()) return fail("no such entry");
    const Entry& e = it->second;
    // The declared size is the archive's word: hold it against what the entry's
    // bytes can give before any memory is spent on it.
    if (e.size > limits::kMaxEntryBytes) {
        return fail("declares " + std::to_string(e.size) + " bytes, over the " +
                    std::to_string(limits::kMaxEntryBytes >> 20) + " MiB entry limit");
    }
    // 30 is the fixed size of a local header, and the sum is widened so a large offset cannot
    // wrap.
    if (static_cast<uint64_t>(e.localOffset) + 30 > size_) return fail("local header out of range");
    const uint8_t* local = data_ + e.localOffset;
    if (U32(local) != kLocalSignature) return fail("bad local header");
    // The data follows the local header's own name and extra lengths at +26 and +28, which can
    // differ from the central directory's.
    const uint64_t start = static_cast<uint64_t>(e.localOffset) + 30 + U16(local + 26) + U16(local + 28);
    if (start + e.compressedSize > size_) return fail("data out of range");
    const uint8_t* src = data_ + start;

    try {
        if (e.method == 0) {
            if (e.compressedSize != e.size) return fail("stored entry with two sizes");
            out.assign(src, src + e.size);
        } else if (e.method == 8) {
            // Deflate output is bounded by the compressed size times kMaxDeflateRatio, so 1000
            // compressed bytes may declare at most 1000 × kMaxDeflateRatio bytes.
            if (e.size > static_cast<uint64_t>(e.compressedSize) * limits::kMaxDeflateRatio) {
                return fail("declares " + std::to_string(e.size) + " bytes from " + std::to_string(e.compressedSize) +
                            " compressed bytes, more than deflate can produce");
            }
            out.resize(e.size);
            uint8_t none = 0;   // inflate wants an output pointer even for an empty entry
            z_stream z{};
            // A negative window size selects raw deflate, with no zlib header or trailer.
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return fail("zlib cannot start");
            z.next_in = const_cast<Bytef*>(src);
            z.avail_in = e.compressedSize;
            z.next_out = e.size ? out.data() : &none;
            z.avail_out = e.size;
            // One Z_FINISH call suffices because out already has the full declared size; a short
            // or long stream fails the total_out test.
            const int rc = inflate(&z, Z_FINISH);
            const bool ok = rc == Z_STREAM_END && z.total_out == e.size;
            // inflateEnd runs before the result is checked, so zlib's state is freed on both
            // paths.
            inflateEnd(&z);
            if (!ok) return fail("corrupt deflated data");
        } else {
            return fail("compression method " + std::to_string(e.method) + " is not supported");
        }
    } catch (const std::bad_alloc&) {
        return fail("out of memory for " + std::to_string(e.size) + " bytes");
    }
    // The checksum covers the final bytes, so an empty entry must declare CRC 0.
    if (crc32(0, out.data(), static_cast<uInt>(out.size())) != e.crc) return fail("CRC mismatch");
    return true;
}

// The order follows the unordered_map and is unspecified.
std::vector<std::string> ZipArchive::Names() const {
    std::vector<std::string> names;
    for (const auto& kv : entries_) names.push_back(kv.first);
    return names;
}

} // namespace zui
