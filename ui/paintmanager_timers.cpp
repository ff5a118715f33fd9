// Timers: per-control timers delivered as "timer" notifications (sender and
// id), and the manager's own animation and tooltip timers.
#include "paintmanager.h"

namespace zui {

// A (control, id) pair that is already registered keeps its window timer id, and ::SetTimer
// restarts it with the new elapse; a new pair takes the next id from 0x1000 up, which stays clear
// of the manager's 0x0FFE and 0x0FFF timers.
bool SkinPaintManager::SetTimer(Control* control, UINT id, UINT elapse) {
    if (!window_ || !control) return false;
    for (Timer& t : timers_) {
        if (t.control == control && t.id == id) return ::SetTimer(window_, t.winId, elapse, nullptr) != 0;
    }
    const UINT_PTR winId = nextTimerId_++;
    if (!::SetTimer(window_, winId, elapse, nullptr)) return false;
    timers_.push_back({control, id, winId});
    return true;
}

// False when no such pair is registered; the timer is killed before its entry is dropped.
bool SkinPaintManager::KillTimer(Control* control, UINT id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->control == control && it->id == id) {
            if (window_) ::KillTimer(window_, it->winId);
            timers_.erase(it);
            return true;
        }
    }
    return false;
}

// Drops every timer of the control, so no later WM_TIMER sends a notification for it.
void SkinPaintManager::RemoveTimers(Control* control) {
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->control == control) {
            if (window_) ::KillTimer(window_, it->winId);
            // erase returns the element after the removed one, so none is skipped.
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
}

bool SkinPaintManager::OnTimerMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT&) {
    if (msg != WM_TIMER) return false;
    // The animation timer only repaints the whole window.
    if (wParam == kAnimationTimer) {
        Invalidate();
        return true;
    }
    if (wParam == kToolTipTimer) {
        ::KillTimer(window_, kToolTipTimer);
        // The tooltip timer is one-shot: it is killed first, and nothing shows if the mouse left,
        // a button went down or the hot control's tooltip was emptied during the delay.
        if (hot_ && !pushed_ && !hot_->ToolTip().empty()) {
            POINT pt = lastMouse_;
            ::ClientToScreen(window_, &pt);
            toolTip_.Show(window_, hot_->ToolTip(), pt, fonts_.GdiFont(-1, scale_), tooltipBk_, tooltipText_, scale_);
        }
        return true;
    }
    for (const Timer& t : timers_) {
        if (t.winId == wParam) {
            const Timer copy = t;   // a handler may kill the timer
            // The notification carries the control's own id in wParam, not the window timer id.
            SendNotify(copy.control, L"timer", copy.id, 0);
            return true;
        }
    }
    return false;
}

} // namespace zui
