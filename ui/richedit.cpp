// Native EDIT hosting: created when the tree is attached, moved with the
// layout, its keyboard focus tied to the manager's focus.
#include "richedit.h"

#include "paintmanager.h"

namespace zui {

// The EDIT window and its background brush belong to this control and are released with it.
RichEdit::~RichEdit() {
    if (edit_) ::DestroyWindow(edit_);
    if (brush_) ::DeleteObject(brush_);
}

// Names in the ignored group are accepted with no effect; any other name goes to
// Container::SetAttribute, whose result is returned.
bool RichEdit::SetAttribute(const std::wstring& n, const std::wstring& v) {
    if (n == L"normalimage") normalImage_ = v;
    else if (n == L"hotimage") hotImage_ = v;
    else if (n == L"focusedimage") focusedImage_ = v;
    else if (n == L"disabledimage") disabledImage_ = v;
    else if (n == L"RichEditDpiTextPadding") dpiTextPadding_ = ParseBool(v);
    else if (n == L"nativebkcolor") ParseColorValue(v, nativeBkColor_);
    else if (n == L"password") password_ = ParseBool(v);
    else if (n == L"readonly") readOnly_ = ParseBool(v);
    else if (n == L"multiline") multiline_ = ParseBool(v);
    else if (n == L"wantreturn") wantReturn_ = ParseBool(v);
    else if (n == L"rich" || n == L"autohscroll" || n == L"autoselall" || n == L"transparent" ||
             n == L"CaretFollowTextColor" || n == L"EditWndUseCtrlBk" || n == L"pushedimage") {
        // Plain text that scrolls with the caret is what the native field gives.
    } else {
        return Container::SetAttribute(n, v);
    }
    return true;
}

void RichEdit::Init() {
    // Creates the field only once, and only after the manager has a window; until then Init does
    // nothing and can be called again later.
    if (edit_ || !manager_ || !manager_->Window()) return;
    DWORD style = WS_CHILD | ES_LEFT;   // shown by the first layout pass
    // The style is fixed here: changing multiline, wantreturn, password or readonly after Init
    // does not change the existing field. Multiline scrolls vertically; single line scrolls
    // horizontally.
    style |= multiline_ ? ES_MULTILINE | ES_AUTOVSCROLL | (wantReturn_ ? ES_WANTRETURN : 0) : ES_AUTOHSCROLL;
    if (password_) style |= ES_PASSWORD;
    if (readOnly_) style |= ES_READONLY;
    edit_ = ::CreateWindowExW(0, L"EDIT", text_.c_str(), style, 0, 0, 0, 0, manager_->Window(), nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
    if (!edit_) return;
    ::SetWindowLongPtrW(edit_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    baseProc_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RichEdit::EditProc)));
    const uint32_t c = nativeBkColor_;
    // nativeBkColor_ is read as 0xAARRGGBB with alpha dropped: 0xFF336699 gives RGB(0x33, 0x66,
    // 0x99).
    brush_ = ::CreateSolidBrush(RGB((c >> 16) & 255, (c >> 8) & 255, c & 255));
    // Sets font, margins and position now; the window stays hidden until SyncShown shows it.
    OnScaleChanged();
    ::EnableWindow(edit_, enabled_);
}

// Tab, Shift+Tab, Esc, focus changes and Enter (unless it breaks lines here) go back
// to the skinned window.
LRESULT CALLBACK RichEdit::EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<RichEdit*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_GETDLGCODE:
        // Removing DLGC_WANTTAB from the EDIT's answer means the field does not claim Tab for
        // itself.
        return ::CallWindowProcW(self->baseProc_, hwnd, msg, wParam, lParam) & ~DLGC_WANTTAB;
    case WM_KEYDOWN:
        // Tab moves focus through the manager's Tab order instead of reaching the field; its
        // WM_CHAR is swallowed below.
        if (wParam == VK_TAB && self->manager_) {
            self->manager_->MoveFocus(::GetKeyState(VK_SHIFT) >= 0);
            return 0;
        }
        // When BreaksLines() is true, Enter goes on to the EDIT and inserts a line break.
        if (wParam == VK_RETURN && self->BreaksLines()) break;
        if ((wParam == VK_RETURN || wParam == VK_ESCAPE) && self->manager_ && self->manager_->Window()) {
            // The field has no use for them: the window's OnKey gets them.
            ::SendMessageW(self->manager_->Window(), WM_KEYDOWN, wParam, lParam);
            return 0;
        }
        if (wParam == 'A' && ::GetKeyState(VK_CONTROL) < 0) {   // select all, which not every EDIT does itself
            ::SendMessageW(hwnd, EM_SETSEL, 0, -1);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == L'\r' && self->BreaksLines()) break;
        // Swallows the characters of the keys handled above so none is inserted: 0x1B comes from
        // Esc and 1 from Ctrl+A.
        if (wParam == L'\t' || wParam == L'\r' || wParam == 0x1B || wParam == 1 /* Ctrl+A */) return 0;
        break;
    case WM_SETFOCUS:
        // A click straight into the field brings the manager's focus along; the Focused() check
        // stops a loop, as OnFocus only calls ::SetFocus when the field lacks it.
        if (self->manager_ && self->manager_->Focused() != self) self->manager_->SetFocus(self);
        self->Invalidate();
        break;
    case WM_KILLFOCUS:
        self->Invalidate();
        break;
    default:
        break;
    }
    return ::CallWindowProcW(self->baseProc_, hwnd, msg, wParam, lParam);
}

void RichEdit::PlaceEditWindow() {
    if (!edit_) return;
    // Padding is scaled only when RichEditDpiTextPadding is set; otherwise it is used in raw
    // pixels.
    const RECT tp = dpiTextPadding_ ? ScaledRect(textPadding_) : textPadding_;
    RECT r{rect_.left + tp.left, rect_.top + tp.top, rect_.right - tp.right, rect_.bottom - tp.bottom};
    // Floating children (a browse button) stay visible to the right of the field.
    for (auto& c : children_) {
        // Ends the field a scaled 4 pixels before the leftmost visible floating child.
        if (c->IsVisible() && c->IsFloat()) r.right = std::min(r.right, c->Pos().left - Scaled(4));
    }
    // A single line is one font height tall: centred vertically in the text room.
    HDC dc = ::GetDC(edit_);
    HGDIOBJ old = ::SelectObject(dc, manager_->Fonts().GdiFont(font_, manager_->Scale()));
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(edit_, dc);
    // Example: a 30-pixel text room and tmHeight 16 give lineHeight 18, so top moves down (30 -
    // 18) / 2 = 6 and bottom is top + 18.
    const int lineHeight = tm.tmHeight + 2;
    if (!multiline_ && r.bottom - r.top > lineHeight) {
        r.top += (r.bottom - r.top - lineHeight) / 2;
        r.bottom = r.top + lineHeight;
    }
    ::MoveWindow(edit_, r.left, r.top, std::max<LONG>(0, r.right - r.left), std::max<LONG>(0, r.bottom - r.top), TRUE);
}

void RichEdit::SetPos(const RECT& rc) {
    Container::SetPos(rc);
    PlaceEditWindow();
}

void RichEdit::SetVisible(bool visible) {
    Container::SetVisible(visible);
    SyncShown(visible);
}

// The native field shows only while its page and every parent are visible.
void RichEdit::SyncShown(bool shown) {
    // Nothing to do without a field or when WS_VISIBLE already matches the wanted state.
    if (!edit_ || ((::GetWindowLongW(edit_, GWL_STYLE) & WS_VISIBLE) != 0) == shown) return;
    // The keyboard focus goes back to the skinned window before hiding, so it does not stay on a
    // hidden field.
    if (!shown && ::GetFocus() == edit_ && manager_) ::SetFocus(manager_->Window());
    ::ShowWindow(edit_, shown ? SW_SHOWNA : SW_HIDE);
}

void RichEdit::SetEnabled(bool enabled) {
    Container::SetEnabled(enabled);
    if (edit_) ::EnableWindow(edit_, enabled);
}

void RichEdit::SetText(const std::wstring& text) {
    text_ = text;
    if (edit_) ::SetWindowTextW(edit_, text.c_str());
    Invalidate();
}

std::wstring RichEdit::GetText() const {
    // Before Init, or if creation failed, text_ is the only copy of the text.
    if (!edit_) return text_;
    const int n = ::GetWindowTextLengthW(edit_);
    std::wstring s(size_t(n) + 1, L'\0');
    // The buffer has room for the terminator; the string is cut to the count actually copied.
    s.resize(size_t(::GetWindowTextW(edit_, s.data(), n + 1)));
    return s;
}

void RichEdit::OnMouse(MouseEvent e, POINT) {
    // A press anywhere on the control, padding included, gives the EDIT the keyboard focus.
    if (e == MouseEvent::Down && edit_) ::SetFocus(edit_);
    Invalidate();
}

void RichEdit::OnFocus(bool focused) {
    if (focused && edit_ && ::GetFocus() != edit_) ::SetFocus(edit_);
    Invalidate();
}

void RichEdit::OnScaleChanged() {
    if (!edit_) return;
    ::SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(manager_->Fonts().GdiFont(font_, manager_->Scale())), TRUE);
    // The inner margins scale with the window, e.g. 2 pixels at 100 % and Scaled(2) above it.
    const int margin = Scaled(2);
    ::SendMessageW(edit_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margin, margin));
    PlaceEditWindow();
}

HBRUSH RichEdit::OnChildColor(HDC dc) {
    // No brush means the field was never created; null leaves WM_CTLCOLOREDIT unhandled.
    if (!brush_) return nullptr;
    auto rgb = [](uint32_t c) { return RGB((c >> 16) & 255, (c >> 8) & 255, c & 255); };
    ::SetTextColor(dc, rgb(textColor_));
    ::SetBkMode(dc, OPAQUE);
    ::SetBkColor(dc, rgb(nativeBkColor_));   // behind the text, the same as the brush
    return brush_;
}

bool RichEdit::OnNativeCommand(WORD code) {
    // Any other notification returns false, so OnChildMessage reports WM_COMMAND unhandled.
    if (code != EN_CHANGE) return false;
    // text_ is kept in step with the field before receivers of textchanged read it.
    text_ = GetText();
    if (manager_) manager_->SendNotify(this, L"textchanged");
    return true;
}

void RichEdit::PaintStatusImage(PaintContext& pc) {
    // Priority is disabled, then focused, then hot, each only when its image is set; focused means
    // the EDIT holds the Windows focus, not the manager's focused_.
    const bool focused = edit_ && ::GetFocus() == edit_;
    const std::wstring* image = &normalImage_;
    if (!enabled_ && !disabledImage_.empty()) image = &disabledImage_;
    else if (focused && !focusedImage_.empty()) image = &focusedImage_;
    else if (manager_->Hot() == this && !hotImage_.empty()) image = &hotImage_;
    DrawImage(pc, *image);
}

} // namespace zui
