// A second file for the install log, asked for on the command line (/Log):
// the same formatted lines as the daily file, appended as they are written.
// The path is UTF-16, so folders and names outside the ANSI code page work.
#pragma once

#include <mutex>
#include <string>

#define FMT_HEADER_ONLY 1
#include <spdlog/sinks/base_sink.h>

#include "zrlbase/unique_handle.h"

namespace zrl::log {

class CopyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Takes an open file handle (appending); see OpenCopyFile.
    explicit CopyFileSink(zrl::UniqueFileHandle file) : file_(std::move(file)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override {}   // every line is written through at once

private:
    zrl::UniqueFileHandle file_;
};

// Opens (or creates) `path` for appending, readable and appendable by others
// while it is open (the uninstaller's two processes share it). An invalid
// handle and the system error code when it cannot be opened.
zrl::UniqueFileHandle OpenCopyFile(const std::wstring& path, unsigned long& error);

} // namespace zrl::log
