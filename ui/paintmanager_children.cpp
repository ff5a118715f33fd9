// Native child windows (the text field's EDIT): their colour requests and
// command notifications go to the control that hosts them.
#include "paintmanager.h"

#include "containers.h"

namespace zui {
namespace {

// Depth-first search, a container before its children and the children in container order; returns
// the first control whose NativeWindow() is hwnd, or null when none below c has it.
Control* FindNativeHost(Control* c, HWND hwnd) {
    if (c->NativeWindow() == hwnd) return c;
    if (Container* box = c->AsContainer()) {
        for (size_t i = 0; i < box->Count(); ++i) {
            if (Control* found = FindNativeHost(box->At(i), hwnd)) return found;
        }
    }
    return nullptr;
}

} // namespace

Control* SkinPaintManager::ControlOfNativeWindow(HWND hwnd) const {
    // A null hwnd or an empty tree gives null without a walk, so a null lParam can never match a
    // control whose NativeWindow() is also null.
    return hwnd && root_ ? FindNativeHost(root_.get(), hwnd) : nullptr;
}

bool SkinPaintManager::OnChildMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (msg) {
    case WM_CTLCOLOREDIT: {
        Control* control = ControlOfNativeWindow(reinterpret_cast<HWND>(lParam));
        HBRUSH brush = control ? control->OnChildColor(reinterpret_cast<HDC>(wParam)) : nullptr;
        // With no hosting control or no brush the message stays unhandled and goes on to the
        // window's default handling.
        if (!brush) return false;
        result = reinterpret_cast<LRESULT>(brush);
        return true;
    }
    case WM_COMMAND: {
        Control* control = ControlOfNativeWindow(reinterpret_cast<HWND>(lParam));
        // HIWORD(wParam) is the notification code (such as EN_CHANGE); menu and accelerator
        // commands have a zero lParam and so find no control.
        return control && control->OnNativeCommand(HIWORD(wParam));
    }
    default:
        return false;
    }
}

} // namespace zui
