// SkinPaintManager: the tree, layout, double-buffered GDI+ painting,
// notifications, and the message handler that routes each message to its
// concern: mouse, keys and focus, timers, native children (paintmanager_*.cpp).
#include "paintmanager.h"

#include "accessible.h"
#include "containers.h"
#include "dpi.h"
#include "skinapp.h"
#include "jvbase/trace.h"

#include <algorithm>

namespace zui {
namespace {

// Init runs on each control before its children, across the whole subtree.
void InitTree(Control* c) {
    c->Init();
    if (Container* box = c->AsContainer()) {
        for (size_t i = 0; i < box->Count(); ++i) InitTree(box->At(i));
    }
}

void SyncShown(Control* c, bool parentShown) {
    // A control shows only when it and all its ancestors are visible, so a hidden container hides
    // everything beneath it.
    const bool shown = parentShown && c->IsVisible();
    c->SyncShown(shown);
    if (Container* box = c->AsContainer()) {
        for (size_t i = 0; i < box->Count(); ++i) SyncShown(box->At(i), shown);
    }
}

// Each control is told of the new scale before its children.
void NotifyScale(Control* c) {
    c->OnScaleChanged();
    if (Container* box = c->AsContainer()) {
        for (size_t i = 0; i < box->Count(); ++i) NotifyScale(box->At(i));
    }
}

} // namespace

// The measuring DC is compatible with the screen and is deleted in the destructor.
SkinPaintManager::SkinPaintManager() : measureDc_(::CreateCompatibleDC(nullptr)) {}

SkinPaintManager::~SkinPaintManager() {
    // Timers are killed while window_ is still set. The tree is destroyed before the font table is
    // cleared and before the measuring DC is deleted.
    for (const Timer& t : timers_) {
        if (window_) ::KillTimer(window_, t.winId);
    }
    root_.reset();
    fonts_.Clear();
    if (measureDc_) ::DeleteDC(measureDc_);
}

void SkinPaintManager::Init(HWND window) { window_ = window; }

ImageCache& SkinPaintManager::Images() { return SkinApp::Images(); }
const ZipArchive& SkinPaintManager::Archive() const { return SkinApp::Archive(); }

void SkinPaintManager::SetWindowAttribute(const std::wstring& name, const std::wstring& value) {
    // Every attribute is stored raw for WindowAttribute, and some are also parsed. A value that
    // fails to parse leaves the previous setting.
    attributes_[name] = value;
    RECT r;
    if (name == L"size") {
        long cx = 0, cy = 0;
        // The size needs both numbers in "w,h" form, or it is left unchanged.
        if (std::swscanf(value.c_str(), L"%ld,%ld", &cx, &cy) == 2) initSize_ = {cx, cy};
    } else if (name == L"caption" && ParseRectValue(value, r)) {
        caption_ = r;
    } else if (name == L"showshadow") {
        showShadow_ = ParseBool(value);
    } else if (name == L"textrenderinghint") {
        textRenderingHint_ = _wtoi(value.c_str());
    } else if (name == L"tooltipbkcolor") {
        ParseColorValue(value, tooltipBk_);
    } else if (name == L"tooltiptextcolor") {
        ParseColorValue(value, tooltipText_);
    }
}

const std::wstring& SkinPaintManager::WindowAttribute(const std::wstring& name) const {
    // A missing name returns a reference to a static empty string, so the returned reference is
    // always valid.
    static const std::wstring empty;
    auto it = attributes_.find(name);
    return it == attributes_.end() ? empty : it->second;
}

// Caption: left, top, right and bottom insets; the area spans the client width.
RECT SkinPaintManager::Caption() const {
    // Without a window the client rectangle stays at zero, so the area is measured from the
    // origin.
    RECT client{0, 0, 0, 0};
    if (window_) ::GetClientRect(window_, &client);
    // The bottom value is measured down from the client top, so it works as the caption's height
    // rather than an inset from the bottom.
    return RECT{client.left + ScaleLength(caption_.left, scale_), client.top + ScaleLength(caption_.top, scale_),
                client.right - ScaleLength(caption_.right, scale_), client.top + ScaleLength(caption_.bottom, scale_)};
}

void SkinPaintManager::AttachRoot(std::unique_ptr<Control> root) {
    // Setting a new root destroys the old one, and a null root just leaves none.
    root_ = std::move(root);
    if (!root_) return;
    root_->SetManager(this, nullptr);
    InitTree(root_.get());
    Layout();
}

void SkinPaintManager::SetScale(int scale) {
    // A scale of zero or less, or one equal to the current scale, changes nothing.
    if (scale <= 0 || scale == scale_) return;
    scale_ = scale;
    if (root_) NotifyScale(root_.get());
    Layout();
    Invalidate();
}

// The search is depth-first and checks the parent before its children, so the first match in
// document order wins.
Control* SkinPaintManager::FindSubControl(Control* parent, const std::wstring& name) {
    if (!parent) return nullptr;
    if (parent->Name() == name) return parent;
    if (Container* box = parent->AsContainer()) {
        for (size_t i = 0; i < box->Count(); ++i) {
            if (Control* c = FindSubControl(box->At(i), name)) return c;
        }
    }
    return nullptr;
}

Control* SkinPaintManager::FindControl(const std::wstring& name) const { return FindSubControl(root_.get(), name); }

void SkinPaintManager::Layout() {
    if (!root_) return;
    // Before a window exists, the window's size attribute at the current scale stands in for the
    // client area.
    RECT client{0, 0, ScaleLength(initSize_.cx, scale_), ScaleLength(initSize_.cy, scale_)};
    if (window_) ::GetClientRect(window_, &client);
    // An empty client area skips positioning, but visibility is still synced.
    if (client.right > client.left && client.bottom > client.top) {
        // Force a full pass even when the root's rectangle stays the same.
        root_->SetPos(RECT{0, 0, 0, 0});
        root_->SetPos(client);
    }
    // Visibility is synced only once a window exists.
    if (window_) SyncShown(root_.get(), true);
}

void SkinPaintManager::Invalidate(const RECT& rc) {
    if (!window_) return;
    // InvalidateRect is called with FALSE, so the background is not erased, and Paint covers the
    // whole client anyway.
    RECT r = rc;
    ::InflateRect(&r, ScaleLength(4, scale_), ScaleLength(4, scale_));   // the focus cue is drawn outside
    ::InvalidateRect(window_, &r, FALSE);
}

void SkinPaintManager::Invalidate() {
    if (window_) ::InvalidateRect(window_, nullptr, FALSE);
}

void SkinPaintManager::Paint(HDC target, const RECT& client) {
    // Painting goes into an off-screen 32-bit DIB and reaches the target in one BitBlt, so no
    // half-drawn frame shows.
    const int w = client.right - client.left, h = client.bottom - client.top;
    const GdiPlusApi* api = Gdip();
    if (w <= 0 || h <= 0 || !api || !root_) return;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down, so row 0 is the top of the client.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(target, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) return;
    HDC mem = ::CreateCompatibleDC(target);
    HGDIOBJ old = ::SelectObject(mem, dib);
    // What shows through transparent parts of the skin (the window itself is opaque).
    std::fill_n(static_cast<uint32_t*>(bits), size_t(w) * h, 0xFFFFFFFFu);

    PaintContext pc;
    pc.api = api;
    pc.dc = mem;
    pc.pm = this;
    // If no GDI+ Graphics can be made, the white buffer is still copied out.
    if (api->GdipCreateFromHDC(mem, &pc.g) == Gdiplus::Ok) {
        api->GdipSetSmoothingMode(pc.g, Gdiplus::SmoothingModeAntiAlias);
        api->GdipSetInterpolationMode(pc.g, Gdiplus::InterpolationModeHighQualityBicubic);
        api->GdipSetPixelOffsetMode(pc.g, Gdiplus::PixelOffsetModeHalf);
        api->GdipSetTextRenderingHint(pc.g, static_cast<Gdiplus::TextRenderingHint>(textRenderingHint_));
        // animating_ is cleared before painting so that controls can set it during Paint. Its
        // value afterwards starts or stops the animation timer.
        animating_ = false;
        root_->Paint(pc);
        api->GdipDeleteGraphics(pc.g);
    }
    ::BitBlt(target, client.left, client.top, w, h, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    ::DeleteObject(dib);
    // 40 ms gives about 25 frames per second, and setting the same timer id again replaces the
    // running one.
    if (animating_) ::SetTimer(window_, kAnimationTimer, 40, nullptr);
    else ::KillTimer(window_, kAnimationTimer);
}

void SkinPaintManager::SendNotify(Control* sender, const std::wstring& type, WPARAM wParam, LPARAM lParam) {
    Notification msg{type, sender, wParam, lParam};
    // Receivers are iterated from a copy, so a receiver added or removed during Notify does not
    // disturb the loop.
    const auto receivers = receivers_;
    for (INotifyReceiver* r : receivers) r->Notify(msg);
}

void SkinPaintManager::ControlAdded(Control* control) {
    // The new subtree is initialised, then the whole tree is laid out again and repainted.
    InitTree(control);
    Layout();
    Invalidate();
}

void SkinPaintManager::DisposeControl(std::unique_ptr<Control> control) {
    // The control is first cut loose from focus, hover, capture and timers. During a dispatch it
    // is parked until the outermost scope ends; otherwise the unique_ptr destroys it on return.
    if (!control) return;
    ForgetControl(control.get());
    if (dispatchDepth_ > 0) disposed_.push_back(std::move(control));
}

void SkinPaintManager::ForgetControl(Control* control) {
    // Children are forgotten before their parent, so every control in the subtree is cleared.
    if (Container* box = control->AsContainer()) {
        for (size_t i = 0; i < box->Count(); ++i) ForgetControl(box->At(i));
    }
    if (focused_ == control) {
        SetFocus(nullptr);   // "killfocus" while the control still exists
        HWND native = control->NativeWindow();
        // When the control's native child holds keyboard focus, focus moves back to the main
        // window.
        if (native && window_ && ::GetFocus() == native) ::SetFocus(window_);
    }
    if (hot_ == control) {
        hot_ = nullptr;
        toolTip_.Hide();
        if (window_) ::KillTimer(window_, kToolTipTimer);
    }
    if (pushed_ == control) {
        pushed_ = nullptr;
        // Capture is released only when the main window holds it.
        if (window_ && ::GetCapture() == window_) ::ReleaseCapture();
    }
    RemoveTimers(control);
    // The control is marked not shown, which hides it, and a native child with it.
    control->SyncShown(false);
}

bool SkinPaintManager::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    // DispatchScope's destructor lowers dispatchDepth_ and frees parked controls when the
    // outermost message ends.
    DispatchScope scope(*this);
    // Accessibility queries are answered before the other handlers.
    if (msg == WM_GETOBJECT) return AnswerGetObject(*this, wParam, lParam, result);
    // Handlers are tried in order, and the first to return true ends the search.
    return OnPaintMessage(msg, wParam, lParam, result) || OnMouseMessage(msg, wParam, lParam, result) ||
           OnKeyMessage(msg, wParam, lParam, result) || OnTimerMessage(msg, wParam, lParam, result) ||
           OnChildMessage(msg, wParam, lParam, result);
}

SkinPaintManager::DispatchScope::~DispatchScope() {
    // Parked controls are freed only at the outermost scope, and only when there are some.
    if (--pm_.dispatchDepth_ > 0 || pm_.disposed_.empty()) return;
    // Destroying a native window sends messages that come back here: empty the list first.
    std::vector<std::unique_ptr<Control>> done;
    // The parked controls are destroyed when done goes out of scope, after pm_.disposed_ is
    // already empty.
    done.swap(pm_.disposed_);
}

bool SkinPaintManager::OnPaintMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) {
    switch (msg) {
    case WM_ERASEBKGND:
        // Erasing is reported as done so the background is never cleared between frames, since
        // Paint fills the whole client area.
        result = 1;
        return true;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(window_, &ps);
        RECT client;
        ::GetClientRect(window_, &client);
        // The whole client area is painted, not just the invalid part in ps.
        Paint(dc, client);
        ::EndPaint(window_, &ps);
        // A pending paint note is traced once, after the paint, and then cleared.
        if (!paintNote_.empty()) {
            TRACE(L"painted: %s\r\n", paintNote_.c_str());
            paintNote_.clear();
        }
        return true;
    }
    case WM_SIZE:
        Layout();
        Invalidate();
        // False lets the caller's default handling of WM_SIZE run as well.
        return false;
    default:
        return false;
    }
}

} // namespace zui
