// The progress and completion views: the install worker, the two timers, the
// bar (a timed animation that, once the extraction runs, follows the bytes the
// extractor has written, held short of the end until the worker is done), the
// completion step, the result digits and the start of the installed program.
#include "dlginstall.h"

#include <process.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "appinstance.h"
#include "installmgr.h"
#include "zrlbase/unique_handle.h"
#include "base/zrlprocesstoolhelp.h"
#include "zrlscriptengine/zrlscriptengine.h"
#include "jvbase/trace.h"

namespace {

constexpr UINT kTimerBkFrame = 1989;
constexpr UINT kTimerProgress = 1990;
constexpr UINT kProgressPeriodMs = 300;
constexpr int kProgressStep = 2;
constexpr int kProductIdWithFrames = 158;
constexpr int kTimedLeadPercent = 10;   // how far the timed steps may run ahead of the bytes written

// The payload's byte size, for the recipe's progress estimate.
DWORD PayloadSize() {
    HMODULE self = ::GetModuleHandleW(nullptr);
    HRSRC info = ::FindResourceW(self, L"APP.7Z", L"_7Z");
    return info ? ::SizeofResource(self, info) : 0;
}

std::wstring PercentText(int value) {
    wchar_t text[64];
    std::swprintf(text, 64, L"安装中...  (%d％)", value);
    return text;
}

std::wstring ExpandedPath(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD n = ::ExpandEnvironmentStringsW(path.c_str(), buffer, MAX_PATH);
    return n > 0 && n <= MAX_PATH ? std::wstring(buffer) : path;
}

} // namespace

void CDlgInstall::StartInstall() {
    if (!tabMain_ || !vertInstallView_ || !progressInstall_ || !horizCaptionBtn_) return;
    tabMain_->SelectItem(vertInstallView_, true);
    horizCaptionBtn_->SetVisible(false);
    PaintManager().NoteNextPaint(L"installer view progress");

    // Everything the window needs of the scripts is read now: once the worker
    // runs a phase, the window stays out of the script engine until it is done.
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    engine.SetGlobalNumber("global_install_progress_elapse",
                           static_cast<double>(static_cast<unsigned>(PayloadSize() * 0.000309651279221807 / 100)));
    showCompleteView_ = engine.GetGlobalBoolean("global_show_completewindow");
    const bool frames = engine.GetGlobalInteger("global_app_id") == kProductIdWithFrames;
    engine.PayloadProgress().done = 0;
    engine.PayloadProgress().total = 0;

    state_ = State::Installing;
    const uintptr_t thread = ::_beginthreadex(nullptr, 0, InstallWorker, GetHWND(), 0, nullptr);
    if (thread == 0) {
        TRACE_LAST_ERROR(L"the install worker could not be started");
        ScriptStop stop;
        stop.kind = ScriptStop::Kind::Error;
        stop.report = L"The install could not be started (no worker thread).\n";
        engine.StopRun(std::move(stop));
        EndStoppedRun();
        return;
    }
    const zrl::UniqueHandle worker(reinterpret_cast<HANDLE>(thread));   // runs detached

    progressInstall_->SetValue(0);
    if (labelInstallValue_) labelInstallValue_->SetText(PercentText(0));
    PaintManager().SetTimer(progressInstall_, kTimerProgress, kProgressPeriodMs);
    if (frames) {
        PaintManager().SetTimer(vertInstallView_, kTimerBkFrame, static_cast<UINT>(vertInstallView_->Tag()));
    }
    vertInstallView_->SetTag(0);
}

void CDlgInstall::OnInstallFinished(WPARAM result) {
    workerDone_ = true;
    if (result != 0) {   // the scripts stopped the run on the worker
        EndStoppedRun();
        return;
    }
    if (!progressInstall_) return;
    result_ = static_cast<int>(result);
    progressInstall_->SetValue(progressInstall_->MaxValue());
    if (labelInstallValue_) labelInstallValue_->SetText(PercentText(progressInstall_->Value()));
}

void CDlgInstall::OnTimer(zui::Notification& msg) {
    if (msg.sender == vertInstallView_ && vertInstallView_ && msg.wParam == kTimerBkFrame) {
        const long long frame = (vertInstallView_->Tag() + 1) % 3;
        vertInstallView_->SetTag(frame);
        vertInstallView_->SetBkImage(L"Image/InstallBk" + std::to_wstring(frame) + L".png");
    } else if (msg.sender == progressInstall_ && progressInstall_ && msg.wParam == kTimerProgress) {
        ProgressTick();
    }
}

void CDlgInstall::ProgressTick() {
    if (state_ != State::Installing) return;
    zui::Progress& bar = *progressInstall_;
    const int low = bar.MinValue(), high = bar.MaxValue();
    int value = bar.Value();
    if (value + kProgressStep < high) value += kProgressStep;
    if (!workerDone_) {
        // Once the extraction has begun, the timed steps run at most a little ahead of
        // the bytes written, so a long extraction does not sit at the end of the bar;
        // the bar is held short of the end until the worker is done.
        const zrl::payload::ExtractProgress& progress = ZRLScriptEngine::Instance().PayloadProgress();
        if (progress.total.load(std::memory_order_relaxed) > 0) {
            const int real = low + (high - low) * progress.Percent() / 100;
            value = std::max(real, std::min(value, real + (high - low) * kTimedLeadPercent / 100));
        }
        value = std::min(value, high - kProgressStep);
    }
    value = std::max(value, bar.Value());   // never backwards
    bar.SetValue(value);
    if (labelInstallValue_) labelInstallValue_->SetText(PercentText(value));
    if (value >= high) CompleteInstall(result_);
}

void CDlgInstall::CompleteInstall(int result) {
    if (!tabMain_ || !btnStart_ || !horizCaptionBtn_ || !vertInstallView_ || !progressInstall_) return;
    PaintManager().KillTimer(vertInstallView_, kTimerBkFrame);
    PaintManager().KillTimer(progressInstall_, kTimerProgress);
    progressInstall_->SetValue(progressInstall_->MaxValue());
    if (labelInstallValue_) labelInstallValue_->SetText(PercentText(progressInstall_->Value()));
    ::UpdateWindow(GetHWND());
    horizCaptionBtn_->SetVisible(true);
    state_ = State::Complete;

    // The worker is done: the window may use the script engine again.
    ZRLScriptEngine::Instance().SetGlobalNumber("global_install_progress_pos", progressInstall_->Value());
    outcome_ = CompletedRun();
    listener_.NotifyRunEnded(outcome_.exitCode);
    BringWindowToFront(GetHWND());
    if (!showCompleteView_) {
        OnStartClick();
        return;
    }
    tabMain_->SelectItem(vertCompleteView_, false);
    PaintManager().SetFocus(btnStart_);
    PaintManager().NoteNextPaint(L"installer view complete");
    ShowResultNumber(result);
}

void CDlgInstall::ShowResultNumber(int number) {
    if (!horizNumber_) return;
    horizNumber_->RemoveAll();
    for (const wchar_t digit : std::to_wstring(number)) {
        auto tile = std::make_unique<zui::HorizontalLayout>();
        tile->SetAttribute(L"width", L"28");
        tile->SetAttribute(L"height", L"36");
        auto label = std::make_unique<zui::Label>();
        const std::pair<const wchar_t*, std::wstring> attributes[] = {
            {L"width", L"24"}, {L"horzpaddingcenter", L"true"}, {L"text", std::wstring(1, digit)},
            {L"align", L"center"}, {L"valign", L"vcenter"}, {L"font", L"18"}, {L"textcolor", L"#FF1FC880"},
            {L"bordercolor", L"#FF1FC880"}, {L"bordersize", L"1,1,2,2"}, {L"borderround", L"2,2"},
        };
        for (const auto& [name, value] : attributes) label->SetAttribute(name, value);
        tile->Add(std::move(label));
        horizNumber_->Add(std::move(tile));
    }
}

void CDlgInstall::OnStartClick() {
    if (state_ != State::Complete) return;
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    const std::wstring folder = ExpandedPath(engine.GetGlobalString("global_install_path"));
    const std::wstring program = folder + L"\\" + engine.GetGlobalString("global_main_app_name");
    const std::wstring parameters = engine.GetGlobalString("global_start_parameter");
    if (engine.GetGlobalBoolean("global_startuseexplorer_level")) {
        TRACE(L"ProcessLauncherExplorerLevel~!");
        LaunchAtExplorerLevel(program, parameters);
    } else {
        ::ShellExecuteW(nullptr, nullptr, program.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL);
    }
    if (!CInstallMgr::Instance().AfterComplete()) {
        EndStoppedRun();
        return;
    }
    CloseNow(1);
}
