// The mouse: hit testing (caption drag), hot and pushed controls, capture,
// clicks and the tooltip that follows the hot control.
#include "paintmanager.h"

#include <windowsx.h>

namespace zui {

// The control under pt that takes the mouse: the deepest hit, or its nearest ancestor that does.
Control* SkinPaintManager::ControlAt(POINT pt) const {
    if (!root_) return nullptr;
    for (Control* c = root_->FindAt(pt); c; c = c->Parent()) {
        if (c->WantsMouse() && c->IsEnabled()) return c;
    }
    return nullptr;
}

void SkinPaintManager::SetHot(Control* control, POINT pt) {
    if (control == hot_) return;
    Control* old = hot_;
    hot_ = control;
    // A tooltip follows the hot control: hidden on change, shown after the mouse rests.
    toolTip_.Hide();
    if (window_) {
        if (control && !control->ToolTip().empty()) ::SetTimer(window_, kToolTipTimer, kToolTipDelayMs, nullptr);
        else ::KillTimer(window_, kToolTipTimer);
    }
    if (old) old->OnMouse(MouseEvent::Leave, pt);
    if (control) control->OnMouse(MouseEvent::Enter, pt);
}

bool SkinPaintManager::OnMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (msg) {
    case WM_NCHITTEST: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ScreenToClient(window_, &pt);
        const RECT caption = Caption();
        if (PtInRect(&caption, pt) && !ControlAt(pt)) {
            result = HTCAPTION;
            return true;
        }
        result = HTCLIENT;
        return true;
    }
    case WM_NCLBUTTONDBLCLK:
        return wParam == HTCAPTION;   // a fixed-size window: no maximise on double click
    case WM_MOUSEMOVE: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        lastMouse_ = pt;
        if (!mouseTracking_) {
            TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, window_, 0};
            mouseTracking_ = ::TrackMouseEvent(&tme) != FALSE;
        }
        Control* c = ControlAt(pt);
        // While a control is pushed, it stays hot only when the mouse is over it.
        SetHot(pushed_ ? (c == pushed_ ? c : nullptr) : c, pt);
        if (pushed_) pushed_->OnMouse(MouseEvent::Move, pt);
        return true;
    }
    case WM_MOUSELEAVE:
        mouseTracking_ = false;
        if (!pushed_) SetHot(nullptr, POINT{-1, -1});
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        Control* c = ControlAt(pt);
        toolTip_.Hide();
        if (!c) return true;
        pushed_ = c;
        SetHot(c, pt);
        ::SetCapture(window_);
        if (c->TabSupport() && !c->TakesNativeFocus()) SetFocus(c);
        c->OnMouse(MouseEvent::Down, pt);
        return true;
    }
    case WM_LBUTTONUP: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        Control* c = pushed_;
        pushed_ = nullptr;
        if (::GetCapture() == window_) ::ReleaseCapture();
        if (c) c->OnMouse(MouseEvent::Up, pt);
        if (window_ && ::IsWindow(window_)) SetHot(ControlAt(pt), pt);
        return true;
    }
    case WM_CAPTURECHANGED:
        if (pushed_) {
            pushed_->Invalidate();
            pushed_ = nullptr;
        }
        return false;
    default:
        return false;
    }
}

} // namespace zui
