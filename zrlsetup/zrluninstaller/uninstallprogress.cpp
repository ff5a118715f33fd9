// The progress view and the phase workers: the removal (ZRLSE_OnUninstall) and
// the finish (ZRLSE_FeedBack when there is feedback, then ZRLSE_AfterUnintall)
// each run on a worker thread of their own while the bar moves on a timer; the
// worker's message ends the phase on the UI thread.
#include "dlguninstall.h"

#include <process.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "zrlbase/comapartment.h"
#include "zrlbase/textconv.h"
#include "zrlbase/unique_handle.h"
#include "zrlscriptengine/zrlscriptengine.h"
#include "jvbase/jvbaselog.h"
#include "jvbase/trace.h"

namespace {

constexpr UINT kTimerProgress = 2001;
constexpr UINT kTimerNextView = 2002;
constexpr UINT kProgressPeriodMs = 200;
constexpr UINT kFullBarMs = 400;     // how long the full bar stays before the next view
constexpr int kHeldPercent = 95;     // the phases report no progress: the bar waits here for the worker
constexpr int kApproach = 8;         // each tick covers an eighth of what is left to the held value

// What a worker runs; it owns this once started.
struct PhaseJob {
    HWND window = nullptr;
    UninstallSession* session = nullptr;
    UninstallPhase phase = UninstallPhase::Removal;
    bool clearUserData = false;
    bool sendFeedback = false;
    UninstallFeedback feedback;
};

bool RunPhase(const PhaseJob& job) {
    UninstallSession& session = *job.session;
    if (job.phase == UninstallPhase::Removal) {
        LOG_INFO("phase ZRLSE_OnUninstall (user data {})", job.clearUserData ? "deleted" : "kept");
        return session.Uninstall(job.clearUserData);
    }
    if (job.sendFeedback) {
        LOG_INFO("phase ZRLSE_FeedBack (reasons \"{}\")", zrl::WideToUtf8(job.feedback.reasonIds));
        if (!session.FeedBack(job.feedback)) return false;
    }
    LOG_INFO("phase ZRLSE_AfterUnintall");
    return session.Finish();
}

unsigned __stdcall PhaseWorker(void* argument) {
    const std::unique_ptr<PhaseJob> job(static_cast<PhaseJob*>(argument));
    bool ranThrough = false;
    {
        const zrl::ComApartment com;
        ranThrough = RunPhase(*job);
    }
    // The window ends the phase on its thread; this thread never ends the process.
    ::PostMessageW(job->window, UM_UNINSTALL_PHASE_DONE, ranThrough ? 0 : 1, static_cast<LPARAM>(job->phase));
    return 0;
}

std::wstring PercentText(UninstallPhase phase, int value) {
    wchar_t text[64];
    std::swprintf(text, 64, phase == UninstallPhase::Removal ? L"卸载中...  (%d％)" : L"正在完成...  (%d％)", value);
    return text;
}

} // namespace

void CDlgUninstall::StartPhase(UninstallPhase phase, bool clearUserData, const UninstallFeedback* feedback) {
    if (!tabMain_ || !vertProgressView_ || !progressUninstall_) return;
    auto job = std::make_unique<PhaseJob>();
    job->window = GetHWND();
    job->session = &session_;
    job->phase = phase;
    job->clearUserData = clearUserData;
    job->sendFeedback = feedback != nullptr;
    if (feedback) job->feedback = *feedback;

    const bool removal = phase == UninstallPhase::Removal;
    if (labelProgressTitle_) {
        labelProgressTitle_->SetText(removal ? L"正在卸载 " + session_.ProductName() : L"正在完成卸载");
    }
    if (labelProgressNote_) {
        labelProgressNote_->SetText(removal     ? L"请稍候，卸载程序正在删除相关文件"
                                    : feedback ? L"正在提交您的反馈并清理临时文件"
                                               : L"正在清理临时文件，请稍候");
    }
    phase_ = phase;
    SetProgress(progressUninstall_->MinValue());

    // From here until the worker's message the window stays out of the script engine.
    state_ = removal ? State::Removing : State::Finishing;
    ShowView(vertProgressView_, removal ? L"progress (removal)" : L"progress (finish)");
    const uintptr_t thread = ::_beginthreadex(nullptr, 0, PhaseWorker, job.get(), 0, nullptr);
    if (thread == 0) {
        TRACE_LAST_ERROR(L"the uninstall worker could not be started");
        ScriptStop stop;
        stop.kind = ScriptStop::Kind::Error;
        stop.report = L"The uninstall could not go on (no worker thread).\n";
        ZRLScriptEngine::Instance().StopRun(std::move(stop));
        EndStoppedRun();
        return;
    }
    job.release();   // the worker owns it now
    const zrl::UniqueHandle worker(reinterpret_cast<HANDLE>(thread));   // runs detached
    PaintManager().SetTimer(progressUninstall_, kTimerProgress, kProgressPeriodMs);
}

void CDlgUninstall::OnPhaseDone(bool stopped, UninstallPhase phase) {
    if (state_ != State::Removing && state_ != State::Finishing) return;
    if (progressUninstall_) PaintManager().KillTimer(progressUninstall_, kTimerProgress);
    if (stopped) {
        EndStoppedRun();
        return;
    }
    // The worker is done: the session may be asked again.
    if (phase == UninstallPhase::Finish) outcome_ = session_.Outcome(false);
    if (!progressUninstall_) return;
    SetProgress(progressUninstall_->MaxValue());
    PaintManager().SetTimer(progressUninstall_, kTimerNextView, kFullBarMs);
}

void CDlgUninstall::OnTimer(zui::Notification& msg) {
    if (msg.sender != progressUninstall_ || !progressUninstall_) return;
    if (msg.wParam == kTimerProgress) {
        ProgressTick();
    } else if (msg.wParam == kTimerNextView) {
        PaintManager().KillTimer(progressUninstall_, kTimerNextView);
        if (phase_ == UninstallPhase::Finish) return ShowDoneView();
        ShowReasonView();
    }
}

void CDlgUninstall::ProgressTick() {
    if (state_ != State::Removing && state_ != State::Finishing) return;
    const int value = progressUninstall_->Value();
    if (value >= kHeldPercent) return;
    SetProgress(std::min(kHeldPercent, value + std::max(1, (kHeldPercent - value) / kApproach)));
}

void CDlgUninstall::SetProgress(int value) {
    progressUninstall_->SetValue(value);
    if (labelProgressValue_) labelProgressValue_->SetText(PercentText(phase_, progressUninstall_->Value()));
}

void CDlgUninstall::EndStoppedRun() {
    state_ = State::Closing;
    if (progressUninstall_) PaintManager().RemoveTimers(progressUninstall_);
    // A script error shows its box here; the exit code is the stop's.
    outcome_ = session_.Outcome(false);
    ::DestroyWindow(GetHWND());
}
