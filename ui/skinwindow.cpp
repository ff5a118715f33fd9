// SkinWindow: creation, the skin build, DPI, region, shadow and message routing.
#include "skinwindow.h"

#include "containers.h"
#include "dpi.h"
#include "layoutbuilder.h"
#include "skinapp.h"
#include "zrlbase/textconv.h"

namespace zui {

// The shadow goes first. The window's pointer to this object is cleared before DestroyWindow, so
// the WM_DESTROY and WM_NCDESTROY that DestroyWindow sends find no object in WindowProc and go
// straight to DefWindowProcW. They never reach a SkinWindow whose derived parts are already
// destroyed.
SkinWindow::~SkinWindow() {
    shadow_.reset();
    if (window_ && ::IsWindow(window_)) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
}

// Only the first call for a class name registers it. Later calls find it through GetClassInfoExW
// and reuse it unchanged, so every window of that class shares the first registration's procedure,
// cursor and styles.
bool SkinWindow::RegisterWindowClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (::GetClassInfoExW(SkinApp::Instance(), GetWindowClassName(), &wc)) return true;
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &SkinWindow::WindowProc;
    wc.hInstance = SkinApp::Instance();
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = GetWindowClassName();
    return ::RegisterClassExW(&wc) != 0;
}

// buildError_ is cleared so an earlier failure does not outlive this call. `this` travels as the
// creation parameter, and WindowProc binds it to the HWND at WM_NCCREATE. A null result with an
// empty BuildError() means registration or window creation failed for some other reason.
HWND SkinWindow::Create(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle, int x, int y, int cx,
                        int cy, HMENU menu) {
    buildError_.clear();
    if (!RegisterWindowClass()) return nullptr;
    return ::CreateWindowExW(exStyle, GetWindowClassName(), title, style, x, y, cx, cy, parent, menu,
                             SkinApp::Instance(), this);
}

// Messages that arrive before WM_NCCREATE, or after the binding has been cleared, find no object
// and get only the default handling.
LRESULT CALLBACK SkinWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    SkinWindow* self = nullptr;
    if (msg == WM_NCCREATE) {
        self = static_cast<SkinWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<SkinWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    // WM_NCDESTROY is the window's last message. The object handles it first, then the binding and
    // window_ are cleared, so later calls such as Close, UpdateRegion or ApplyScale see no window
    // and return early.
    if (msg == WM_NCDESTROY) {
        const LRESULT r = self->HandleMessage(msg, wParam, lParam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        return r;
    }
    return self->HandleMessage(msg, wParam, lParam);
}

// Removing WS_CAPTION leaves the whole window to the skin. WS_CLIPCHILDREN keeps the window's own
// painting off child windows such as a native edit field.
LRESULT SkinWindow::OnCreate(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = TRUE;
    LONG style = ::GetWindowLongW(window_, GWL_STYLE);
    style &= ~WS_CAPTION;
    ::SetWindowLongW(window_, GWL_STYLE, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);

    pm_.Init(window_);
    LayoutBuilder builder(SkinApp::Archive(), pm_);
    builder.SetCustomFactory([this](const std::wstring& c) { return CreateControl(c); });
    const std::wstring skinFile = GetSkinFile();
    std::unique_ptr<Control> root = builder.Build(zrl::WideToUtf8(skinFile));
    if (!root) {
        // The window is not made (CreateWindowEx returns null); the caller reads
        // BuildError() and decides what the user sees and how the process ends.
        buildError_ = L"cannot build " + skinFile + L": " + zrl::Utf8ToWide(builder.Error());
        return -1;
    }
    // roundcorner overrides bktrans, and only its first number counts, halved into a radius:
    // "12,12" gives 6, which UpdateRegion scales and doubles back into the corner ellipse's size.
    if (ParseBool(pm_.WindowAttribute(L"bktrans"))) cornerRadius_ = 8;
    long rx = 0, ry = 0;
    if (std::swscanf(pm_.WindowAttribute(L"roundcorner").c_str(), L"%ld,%ld", &rx, &ry) >= 1) cornerRadius_ = rx / 2;
    // The scale is set before InitSize is used, so the window opens sized for its monitor.
    if (ParseBool(pm_.WindowAttribute(L"autodpi"))) pm_.SetScale(ScaleForDpi(MonitorDpi(window_)));
    const SIZE size = pm_.InitSize();
    // A layout size counts only when both sides are positive. SWP_FRAMECHANGED makes the system
    // ask WM_NCCALCSIZE again now that the caption style is gone.
    if (size.cx > 0 && size.cy > 0) {
        ::SetWindowPos(window_, nullptr, 0, 0, ScaleLength(size.cx, pm_.Scale()), ScaleLength(size.cy, pm_.Scale()),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    // The root is attached before texts, notifications, the shadow and InitWindow, all of which
    // work on the finished tree.
    pm_.AttachRoot(std::move(root));
    ApplyControlTexts(pm_.Root());
    pm_.AddNotifier(this);
    if (pm_.ShowShadow()) {
        shadow_ = std::make_unique<ShadowWindow>();
        // A shadow that cannot be created is dropped, and the window goes on without one.
        if (!shadow_->Create(window_, cornerRadius_)) shadow_.reset();
        else shadow_->SetScale(pm_.Scale());
    }
    // The region is set after the final size. InitWindow runs last, so a derived class sees the
    // tree with its texts, scale and shadow already in place.
    UpdateRegion();
    pm_.NoteNextPaint(GetWindowClassName());
    InitWindow();
    return 0;
}

// Walks the whole tree depth first. Only named controls are asked, and an empty answer keeps the
// layout's text.
void SkinWindow::ApplyControlTexts(Control* control) {
    if (!control) return;
    if (!control->Name().empty()) {
        const std::wstring text = QueryControlText(control->Name(), control->ClassName());
        if (!text.empty()) control->SetText(text);
    }
    if (Container* box = control->AsContainer()) {
        for (size_t i = 0; i < box->Count(); ++i) ApplyControlTexts(box->At(i));
    }
}

// The window rectangle is the client area here, since WM_NCCALCSIZE returns 0. The +1 covers
// CreateRoundRectRgn leaving out its right and bottom edges. d is the corner ellipse's width and
// height, twice the scaled radius. SetWindowRgn takes the region over.
void SkinWindow::UpdateRegion() {
    if (!window_ || cornerRadius_ <= 0) return;
    RECT rc;
    ::GetWindowRect(window_, &rc);
    const int d = 2 * ScaleLength(cornerRadius_, pm_.Scale());
    ::SetWindowRgn(window_, ::CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1, d, d), TRUE);
}

// Nothing happens when the monitor's scale step equals the current one.
void SkinWindow::ApplyMonitorDpi() {
    if (!window_) return;
    const int scale = ScaleForDpi(MonitorDpi(window_));
    if (scale != pm_.Scale()) ApplyScale(scale);
}

// With a suggestion but no layout size, the suggested rectangle is used as it is. Without a
// suggestion and without a layout size, only the scale, shadow and region change, and the window
// keeps its size.
void SkinWindow::ApplyScale(int scale, const RECT* suggested) {
    if (!window_ || scale <= 0) return;
    pm_.SetScale(scale);
    const SIZE size = pm_.InitSize();
    const bool sized = size.cx > 0 && size.cy > 0;
    if (suggested) {
        const int cx = sized ? ScaleLength(size.cx, scale) : suggested->right - suggested->left;
        const int cy = sized ? ScaleLength(size.cy, scale) : suggested->bottom - suggested->top;
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (sized) {
        ::SetWindowPos(window_, nullptr, 0, 0, ScaleLength(size.cx, scale), ScaleLength(size.cy, scale),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (shadow_) shadow_->SetScale(scale);
    UpdateRegion();
}

void SkinWindow::ShowWindow(bool show, bool activate) {
    ::ShowWindow(window_, show ? (activate ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

// The message is posted rather than sent, so Close returns before WM_CLOSE is handled.
void SkinWindow::Close(UINT code) {
    if (window_) ::PostMessageW(window_, WM_CLOSE, code, 0);
}

// Centres on the owner's rectangle or the work area, then clamps into the work area of the
// window's own monitor. Example: work area 0..1920, width 400, owner at left 1800 and 300 wide: x
// = 1800 + (300 - 400) / 2 = 1750, clamped to 1920 - 400 = 1520. A window wider than the work area
// ends at its left edge, because max is applied last.
void SkinWindow::CenterWindow() {
    if (!window_) return;
    RECT rc;
    ::GetWindowRect(window_, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    RECT area;
    HWND owner = ::GetWindow(window_, GW_OWNER);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &mi);
    if (owner) ::GetWindowRect(owner, &area);
    else area = mi.rcWork;
    int x = area.left + (area.right - area.left - w) / 2, y = area.top + (area.bottom - area.top - h) / 2;
    x = std::max<int>(mi.rcWork.left, std::min<int>(x, mi.rcWork.right - w));
    y = std::max<int>(mi.rcWork.top, std::min<int>(y, mi.rcWork.bottom - h));
    ::SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Timers go to OnTimer whatever their sender. Of the rest, only clicks with a sender are looked
// at, matched by the control's name. closebtn posts WM_CLOSE with 1; the others send system
// commands so the system's own minimise, maximise and restore run.
void SkinWindow::Notify(Notification& msg) {
    if (msg.type == L"timer") {
        OnTimer(msg);
        return;
    }
    if (msg.type != L"click" || !msg.sender) return;
    const std::wstring& name = msg.sender->Name();
    if (name == L"closebtn") Close(1);
    else if (name == L"minbtn") ::SendMessageW(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else if (name == L"maxbtn") ::SendMessageW(window_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    else if (name == L"restorebtn") ::SendMessageW(window_, WM_SYSCOMMAND, SC_RESTORE, 0);
}

bool SkinWindow::MessageFilter(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

bool SkinWindow::OnKey(UINT) { return false; }

std::unique_ptr<Control> SkinWindow::CreateControl(const std::wstring&) { return nullptr; }

std::wstring SkinWindow::QueryControlText(const std::wstring&, const std::wstring&) { return {}; }

// handled stays FALSE, so WM_DESTROY still goes on through DefaultHandler to the paint manager and
// DefWindowProcW.
LRESULT SkinWindow::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 0;
}

LRESULT SkinWindow::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    return 0;
}

// A case that breaks with handled still FALSE passes the message on to DefaultHandler, so filters
// and the paint manager still see it. Only the cases that return directly keep a message from
// them.
LRESULT SkinWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    BOOL handled = FALSE;
    LRESULT result = 0;
    switch (msg) {
    case WM_CREATE: result = OnCreate(msg, wParam, lParam, handled); break;
    case WM_DESTROY:
        shadow_.reset();
        result = OnDestroy(msg, wParam, lParam, handled);
        break;
    case WM_NCCALCSIZE:
        if (wParam) return 0;   // the whole window is client area
        break;
    // Returning TRUE without default processing stops the system from drawing an active or
    // inactive caption over the skin. A minimised window is left to the default handling.
    case WM_NCACTIVATE:
        return ::IsIconic(window_) ? ::DefWindowProcW(window_, msg, wParam, lParam) : TRUE;
    case WM_NCPAINT:
        return 0;
    case WM_WINDOWPOSCHANGED:
        if (shadow_) shadow_->Update();
        break;
    case WM_SHOWWINDOW:
        if (shadow_) shadow_->SetHidden(!wParam);
        break;
    case WM_SIZE:
        UpdateRegion();
        if (shadow_) shadow_->Update();
        break;
    case WM_ACTIVATE:
        if (shadow_) shadow_->Update();
        break;
    case 0x02E0:   // WM_DPICHANGED: the new DPI in wParam, the suggested window rectangle in lParam
        // Only LOWORD of wParam is read as the DPI. The message is not passed on, so the paint
        // manager and DefWindowProcW never see it.
        ApplyScale(ScaleForDpi(LOWORD(wParam)), reinterpret_cast<const RECT*>(lParam));
        return 0;
    default:
        if (msg >= WM_USER) result = HandleCustomMessage(msg, wParam, lParam, handled);
        break;
    }
    if (handled) return result;
    return DefaultHandler(msg, wParam, lParam);
}

// A step that claims the message ends the chain.
LRESULT SkinWindow::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (MessageFilter(msg, wParam, lParam, result)) return result;
    if (pm_.Window() && pm_.MessageHandler(msg, wParam, lParam, result)) return result;
    // Esc and Enter reach OnKey only when neither the filter nor the paint manager took them; when
    // OnKey returns false they still go to DefWindowProcW.
    if (msg == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_RETURN) && OnKey(UINT(wParam))) return 0;
    return ::DefWindowProcW(window_, msg, wParam, lParam);
}

} // namespace zui
