// Keyboard focus, the Tab order and the keys the skinned window handles itself:
// Tab/Shift+Tab move the focus, Space/Enter activate the focused control.
#include "paintmanager.h"

#include "containers.h"

#include <algorithm>

namespace zui {

void SkinPaintManager::SetFocus(Control* control) {
    // Re-focusing the current control only takes the Windows keyboard focus back to the skinned
    // window (say, from a native field); no notifications are sent.
    if (control == focused_) {
        if (control && !control->TakesNativeFocus() && window_ && ::GetFocus() != window_) ::SetFocus(window_);
        return;
    }
    Control* old = focused_;
    // focused_ is updated before the callbacks, so OnFocus and the killfocus and setfocus
    // receivers already see the new control.
    focused_ = control;
    if (old) {
        old->OnFocus(false);
        old->Invalidate();
        SendNotify(old, L"killfocus");
    }
    if (control) {
        // A control that takes native focus grabs it in its own OnFocus (RichEdit::OnFocus); any
        // other control keeps it on the skinned window, so WM_KEYDOWN reaches OnKeyMessage.
        if (!control->TakesNativeFocus() && window_) ::SetFocus(window_);
        control->OnFocus(true);
        control->Invalidate();
        SendNotify(control, L"setfocus");
    }
}

namespace {

// Pre-order walk: a container comes before its children, which is what makes the Tab order follow
// the layout.
void CollectTabControls(Control* c, std::vector<Control*>& out) {
    if (c->TabSupport()) out.push_back(c);
    if (Container* box = c->AsContainer()) {
        for (size_t i = 0; i < box->Count(); ++i) CollectTabControls(box->At(i), out);
    }
}

} // namespace

std::vector<Control*> SkinPaintManager::TabControls() const {
    std::vector<Control*> order;
    if (root_) CollectTabControls(root_.get(), order);
    return order;
}

bool SkinPaintManager::MoveFocus(bool forward) {
    std::vector<Control*> usable;
    for (Control* c : TabControls()) {
        if (c->IsEnabled() && c->IsShown()) usable.push_back(c);
    }
    if (usable.empty()) return false;
    auto it = std::find(usable.begin(), usable.end(), focused_);
    size_t next;
    // With no usable focused control, forward starts at the first control and backward at the
    // last.
    if (it == usable.end()) next = forward ? 0 : usable.size() - 1;
    else {
        const size_t i = size_t(it - usable.begin());
        // Wraps around both ends: with 3 usable controls and i = 0, backward gives (0 + 3 - 1) % 3
        // = 2.
        next = forward ? (i + 1) % usable.size() : (i + usable.size() - 1) % usable.size();
    }
    SetFocus(usable[next]);
    return true;
}

bool SkinPaintManager::OnKeyMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT&) {
    if (msg != WM_KEYDOWN) return false;
    if (wParam == VK_TAB) {
        // GetKeyState is negative while Shift is down, so Shift+Tab moves backward.
        MoveFocus(::GetKeyState(VK_SHIFT) >= 0);
        return true;
    }
    if (wParam == VK_SPACE && focused_ && !focused_->TakesNativeFocus()) {
        focused_->Activate();
        return true;
    }
    // Enter that no focused control takes is left to the window (SkinWindow::OnKey).
    return wParam == VK_RETURN && focused_ && !focused_->TakesNativeFocus() && focused_->Activate();
}

} // namespace zui
