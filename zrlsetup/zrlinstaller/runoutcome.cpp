// Exit codes of stopped and completed runs, the error box and the last log line.
#include "runoutcome.h"

#include <windows.h>

#include "exitcodes.h"
#include "zrlbase/textconv.h"
#include "zrlscriptengine/zrlscriptengine.h"
#include "jvbase/jvbaselog.h"
#include "jvbase/trace.h"

namespace {

constexpr wchar_t kFeedbackSentence[] = L"请向我们反馈以上错误信息，以便我们改善产品质量！";
constexpr wchar_t kErrorBoxCaption[] = L":-( 杯具，脚本执行时发生错误";

// Silent runs: every line of the report to the trace and the log.
void LogReport(const std::wstring& report) {
    // The report is split on \n only: "a\nb\n" gives the lines "a" and "b" with no empty last
    // line, and any \r stays at the end of its line.
    size_t start = 0;
    while (start < report.size()) {
        size_t end = report.find(L'\n', start);
        if (end == std::wstring::npos) end = report.size();
        const std::wstring line = report.substr(start, end - start);
        TRACE(L"script error: %s\r\n", line.c_str());
        LOG_INFO("script error: {}", zrl::WideToUtf8(line));
        start = end + 1;
    }
}

// With no newline, find gives npos and substr takes the whole text.
std::wstring FirstLine(const std::wstring& text) { return text.substr(0, text.find(L'\n')); }

} // namespace

RunOutcome EndStoppedRun(const ScriptStop& stop, bool silent) {
    // Exit and Cancel return at once, so they show no box and write no report; None falls through
    // and is handled as an error.
    switch (stop.kind) {
    case ScriptStop::Kind::Exit:
        return {stop.exitCode, L"the recipe ended the run with os.exit(" + std::to_wstring(stop.exitCode) + L")"};
    case ScriptStop::Kind::Cancel:
        return {zrl::exitcode::kUserCancelled, L"cancelled: " + stop.report};
    case ScriptStop::Kind::Error:
    case ScriptStop::Kind::None:
        break;
    }
    if (silent) {
        LogReport(stop.report);
    } else {
        // A windowed run shows the whole report, followed by the feedback sentence, in one box
        // that blocks until it is closed; only the first line of the report goes into why.
        const std::wstring text = stop.report + kFeedbackSentence;
        ::MessageBoxW(nullptr, text.c_str(), kErrorBoxCaption, MB_ICONERROR);
    }
    return {zrl::exitcode::kFatalError, L"script error: " + FirstLine(stop.report)};
}

RunOutcome CompletedRun() {
    // This is asked only after every phase has run, so files scheduled by any phase count.
    if (ZRLScriptEngine::Instance().RestartPending()) {
        return {zrl::exitcode::kRestartRequired, L"completed; files scheduled for the next restart remain"};
    }
    return {zrl::exitcode::kSuccess, L"completed"};
}

void LogRunEnd(const RunOutcome& outcome) {
    TRACE(L"run ended with exit code %d: %s\r\n", outcome.exitCode, outcome.why.c_str());
    LOG_INFO("run ended with exit code {}: {}", outcome.exitCode, zrl::WideToUtf8(outcome.why));
}
