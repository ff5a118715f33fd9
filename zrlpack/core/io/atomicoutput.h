// An output file written as "<path>.tmp" and renamed to <path> on Commit, so a
// failed write never leaves a partial file behind: without Commit the
// destructor removes the temporary.
#pragma once

#include <fstream>
#include <string>

namespace zrlpack::io {

class AtomicOutputFile {
public:
    explicit AtomicOutputFile(std::string utf8Path);
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    std::ofstream& Stream() { return stream_; }
    const std::string& TempPath() const { return tempPath_; }
    // Flushes, closes and renames; PackError on a write or rename failure.
    void Commit();

private:
    std::string path_;
    std::string tempPath_;
    std::ofstream stream_;
    bool committed_ = false;
};

} // namespace zrlpack::io
