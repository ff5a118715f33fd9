// Positioned reads of an archive file.
#include "filesource.h"

#include <algorithm>

namespace zrl::payload {

// The size is taken once here; if GetFileSizeEx fails, size_ stays 0 and every ReadAt succeeds
// with nothing read.
FileSource::FileSource(HANDLE file) : file_(file) {
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file, &size)) size_ = static_cast<uint64_t>(size.QuadPart);
}

bool FileSource::ReadAt(uint64_t offset, void* buffer, size_t size, size_t* got) const {
    *got = 0;
    if (offset >= size_) return true;
    // Requests are clipped to the file's end, so a read that runs past it returns the bytes up to
    // the end.
    size = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
    while (*got < size) {
        OVERLAPPED at{};
        const uint64_t position = offset + *got;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        // Each call reads at most 1 GiB so the count fits a DWORD; a 3 GiB request takes three
        // calls, each carrying its own offset.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - *got, 1u << 30));
        DWORD read = 0;
        if (!::ReadFile(file_, static_cast<uint8_t*>(buffer) + *got, want, &read, &at)) {
            // An end of file, or a zero-byte read, ends the loop with a short *got and still
            // returns true.
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return false;
        }
        if (read == 0) break;
        *got += read;
    }
    return true;
}

} // namespace zrl::payload
