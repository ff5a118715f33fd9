// The install log: one spdlog logger named "both" over a daily file sink in
// the temporary folder (Install_YYYY-MM-DD.log), level info, flushed per line;
// optionally a copy of the same lines in a file the command line names.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#define FMT_HEADER_ONLY 1
#include <spdlog/spdlog.h>
#include <spdlog/sinks/daily_file_sink.h>

class CJVBaseLog {
public:
    static CJVBaseLog& Instance();
    virtual ~CJVBaseLog();

    // Sets up the file logger for an ANSI path (at most 259 bytes). Failures go
    // to the debugger output only; logging then stays off for the run.
    void InitLogger(const std::string& ansiPath);

    // Null until InitLogger has succeeded.
    spdlog::logger* Logger() const { return logger_.get(); }

    // The file the logger writes now (ANSI path, the daily name); empty when logging is off.
    std::string FileName() const;

    // Also writes every following line, formatted as in the daily file, to the
    // file at `path` (UTF-16, full path), appending. False with the system error
    // code when the file cannot be opened or logging is off (ERROR_INVALID_STATE).
    // Call it before other threads log.
    bool AddCopyFile(const std::wstring& path, unsigned long& error);

    // One information line whose text the daily file keeps in the ANSI code page
    // (the recipes' own lines, as the tools that read that file expect) and every
    // copy gets in UTF-8; both with the same time stamp. `prefix` is UTF-8.
    void InfoAnsiInDaily(const std::string& prefix, const std::wstring& text);

private:
    CJVBaseLog() = default;
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::daily_file_sink_mt> sink_;
};

namespace zrl::log {

// Deletes every file in `folder` whose name up to its first '_' equals
// `baseName`, except today's daily log; used before the sink is opened.
void DeleteOldLogs(const std::string& folder, const std::string& baseName);

// "name.ext" from a compiler source path (after the last '\' or '/').
constexpr std::string_view SourceBaseName(std::string_view path) {
    const auto cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

} // namespace zrl::log

// LOG_INFO_ANSI_IN_DAILY("log:", text): LOG_INFO's prefix and label, then the
// UTF-16 text in the ANSI code page in the daily file, in UTF-8 in the /Log copy.
#define LOG_INFO_ANSI_IN_DAILY(label, text)                                            \
    CJVBaseLog::Instance().InfoAnsiInDaily(                                            \
        fmt::format("[{} {}: {}] {}", ::zrl::log::SourceBaseName(__FILE__), __FUNCTION__, __LINE__, label), text)

// LOG_INFO("strAppPath:{}", path): "[file.cpp Function: line] " + the message.
#define LOG_INFO(format, ...)                                                          \
    do {                                                                               \
        if (auto* zrlLogger_ = CJVBaseLog::Instance().Logger()) {                      \
            zrlLogger_->info("[{} {}: {}] " format,                                    \
                             ::zrl::log::SourceBaseName(__FILE__), __FUNCTION__,       \
                             __LINE__ __VA_OPT__(, ) __VA_ARGS__);                     \
        }                                                                              \
    } while (0)
