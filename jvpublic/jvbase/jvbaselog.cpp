// The base logger: old-log clean-up and the daily file sink.
#include "jvbaselog.h"

#include <windows.h>
#include <shlwapi.h>
#include <cstdio>
#include <cstring>
#include <ctime>


#include "logcopysink.h"
#include "zrlbase/textconv.h"
#include "zrlbase/unique_handle.h"

namespace {

// One pattern for the daily file and every copy sink, so both files hold the same line layout.
constexpr char kLinePattern[] = "[%Y-%m-%d %H:%M:%S.%e] [%^%l%$] [%t] %v";

} // namespace

CJVBaseLog& CJVBaseLog::Instance() {
    static CJVBaseLog instance;   // C++11 guarantees a thread-safe first initialisation
    return instance;
}

CJVBaseLog::~CJVBaseLog() = default;

namespace zrl::log {

// Today's name is built as baseName_YYYY-MM-DD.log; tm_year counts from 1900 and tm_mon from 0,
// hence the +1900 and +1.
void DeleteOldLogs(const std::string& folder, const std::string& baseName) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    char today[MAX_PATH];
    std::snprintf(today, sizeof today, "%s_%d-%02d-%02d.log", baseName.c_str(),
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);

    WIN32_FIND_DATAA entry;
    UniqueFindHandle listing(::FindFirstFileA((folder + "\\*.*").c_str(), &entry));
    if (!listing) {
        // "搜索失败!" in GBK: standard output is invisible in a GUI process, kept for consoles.
        std::fputs("\xCB\xD1\xCB\xF7\xCA\xA7\xB0\xDC!", stdout);
        return;
    }
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == ".." || name == today) continue;
        // Without a '_', find gives npos and substr keeps the whole name, so a file named exactly
        // baseName also matches; "Install_x.txt" matches "Install", "Installer_x.log" does not.
        if (name.substr(0, name.find('_')) == baseName) {
            ::DeleteFileA((folder + "\\" + name).c_str());   // directories simply fail
        }
    } while (::FindNextFileA(listing.Get(), &entry));
}

} // namespace zrl::log

std::string CJVBaseLog::FileName() const { return sink_ ? sink_->filename() : std::string(); }

// Both pointers are reset first, so any early return below leaves logging off rather than half set
// up.
void CJVBaseLog::InitLogger(const std::string& ansiPath) {
    logger_.reset();
    sink_.reset();
    char buffer[MAX_PATH] = {};
    // The Path* calls edit the buffer in place, and the check keeps one byte free for its
    // terminator.
    if (ansiPath.size() >= sizeof buffer) {
        ::OutputDebugStringA("InitLogger: log path too long, logging disabled");
        return;
    }
    std::memcpy(buffer, ansiPath.data(), ansiPath.size());
    ::PathRemoveExtensionA(buffer);
    // With the extension gone the file part is the base name, so "C:\Temp\Install.log" gives
    // "Install" and then the folder "C:\Temp".
    const std::string baseName = ::PathFindFileNameA(buffer);
    ::PathRemoveFileSpecA(buffer);
    zrl::log::DeleteOldLogs(buffer, baseName);

    std::shared_ptr<spdlog::sinks::daily_file_sink_mt> sink;
    try {
        sink = std::make_shared<spdlog::sinks::daily_file_sink_mt>(ansiPath, 23, 59, false);
    } catch (const spdlog::spdlog_ex& e) {
        ::OutputDebugStringA(e.what());
    } catch (...) {
        ::OutputDebugStringA("Unknown exception in InitLogger");
    }
    if (!sink) return;

    auto logger = std::make_shared<spdlog::logger>("both", sink);
    // register_logger throws when the name already exists, so a second InitLogger call drops the
    // old "both" first.
    spdlog::drop("both");
    spdlog::register_logger(logger);
    logger->set_level(spdlog::level::info);
    logger->set_pattern(kLinePattern, spdlog::pattern_time_type::local);
    logger->flush_on(spdlog::level::info);
    // The members are set only after the logger is fully configured.
    logger_ = std::move(logger);
    sink_ = std::move(sink);
}

bool CJVBaseLog::AddCopyFile(const std::wstring& path, unsigned long& error) {
    if (!logger_) {
        error = ERROR_INVALID_STATE;
        return false;
    }
    zrl::UniqueFileHandle file = zrl::log::OpenCopyFile(path, error);
    if (!file) return false;
    auto sink = std::make_shared<zrl::log::CopyFileSink>(std::move(file));
    // Local time, as the daily file's lines.
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(kLinePattern, spdlog::pattern_time_type::local));
    // The sink vector is changed without a lock, which is why this must run before other threads
    // log.
    logger_->sinks().push_back(std::move(sink));
    return true;
}

void CJVBaseLog::InfoAnsiInDaily(const std::string& prefix, const std::wstring& text) {
    if (!logger_ || !logger_->should_log(spdlog::level::info)) return;
    const std::string ansi = prefix + zrl::WideToAnsi(text);
    const std::string utf8 = prefix + zrl::WideToUtf8(text);
    // The messages go straight to each sink, not through logger_->info, so the daily sink (found
    // by comparing with sink_) gets ANSI text and every other sink gets UTF-8. The payloads point
    // into ansi and utf8, which outlive the loop.
    const spdlog::details::log_msg daily(logger_->name(), spdlog::level::info, ansi);
    spdlog::details::log_msg copy = daily;   // same time, thread and level
    copy.payload = utf8;
    for (const spdlog::sink_ptr& sink : logger_->sinks()) sink->log(sink == sink_ ? daily : copy);
    // Writing to the sinks directly skips flush_on, so the flush is done here.
    logger_->flush();
}
