// The /Log switch: reading its path and attaching the file to the install log.
#include "logswitch.h"

#include <windows.h>

#include <vector>

#include "commandlineparser.h"
#include "zrlbase/textconv.h"
#include "jvbase/jvbaselog.h"
#include "jvbase/trace.h"

namespace {

std::wstring FullPath(const std::wstring& path) {
    // The first call, with no buffer, returns the size needed including the terminator, and the
    // second call fills a vector of that size.
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::vector<wchar_t> buffer(needed);
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
    // A failure, or a result that no longer fits, gives an empty path, which AttachLogCopy reports
    // as no usable file.
    if (length == 0 || length >= needed) return {};
    return std::wstring(buffer.data(), length);
}

} // namespace

bool ReadLogSwitch(const CCommandLineParser& arguments, std::wstring& fullPath) {
    std::wstring value;
    fullPath.clear();
    // A /Log given with an empty value still returns true, with fullPath left empty.
    if (!arguments.GetValue(L"Log", value)) return false;
    if (!value.empty()) fullPath = FullPath(value);
    return true;
}

bool AttachLogCopy(const std::wstring& fullPath) {
    if (fullPath.empty()) {
        TRACE(L"the /Log switch names no usable file\r\n");
        LOG_INFO("the /Log switch names no usable file; the log is only in this file");
        return false;
    }
    unsigned long error = 0;
    // On failure AddCopyFile fills error, and both the trace and the daily log record it.
    if (CJVBaseLog::Instance().AddCopyFile(fullPath, error)) {
        LOG_INFO("log copy: {}", zrl::WideToUtf8(fullPath));
        return true;
    }
    TRACE(L"the /Log file %s could not be opened (error %lu)\r\n", fullPath.c_str(), error);
    LOG_INFO("the /Log file {} could not be opened (error {}); the log is only in this file",
             zrl::WideToUtf8(fullPath), error);
    return false;
}
