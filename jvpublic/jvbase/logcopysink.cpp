// The /Log copy of the install log: one WriteFile per formatted line.
#include "logcopysink.h"

#include <windows.h>

namespace zrl::log {

void CopyFileSink::sink_it_(const spdlog::details::log_msg& message) {
    spdlog::memory_buf_t line;
    formatter_->format(message, line);
    DWORD written = 0;
    // A failed write loses this line of the copy only; the daily file has it.
    ::WriteFile(file_.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

zrl::UniqueFileHandle OpenCopyFile(const std::wstring& path, unsigned long& error) {
    zrl::UniqueFileHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    error = file ? ERROR_SUCCESS : ::GetLastError();
    return file;
}

} // namespace zrl::log
