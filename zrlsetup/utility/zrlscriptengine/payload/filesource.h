// An archive read from an open file.
#pragma once

#include <windows.h>

#include "bytesource.h"

namespace zrl::payload {

// An open file read with positioned ReadFile calls, safe from several threads.
class FileSource final : public ByteSource {
public:
    explicit FileSource(HANDLE file);
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, void* buffer, size_t size, size_t* got) const override;

private:
    HANDLE file_;
    uint64_t size_ = 0;
};

} // namespace zrl::payload
