// Control base: attributes, geometry and the common painting steps.
#include "control.h"

#include "dpi.h"
#include "paintmanager.h"
#include "rectvalue.h"
#include "zrlbase/textconv.h"

#include <cwchar>
#include <cwctype>

namespace zui {

bool ParseRectValue(const std::wstring& v, RECT& r) { return ParseLtrb(v.c_str(), r); }

// Accepts only a "#", "0x" or "0X" prefix followed by six or eight characters. Six get an "FF"
// alpha put in front, so "#336699" becomes 0xFF336699. Any other form returns false and leaves
// argb untouched, so a bad colour attribute keeps the colour already set.
bool ParseColorValue(const std::wstring& v, uint32_t& argb) {
    std::wstring s = v;
    if (s.rfind(L"#", 0) == 0) s = s.substr(1);
    else if (s.rfind(L"0x", 0) == 0 || s.rfind(L"0X", 0) == 0) s = s.substr(2);
    else return false;
    if (s.size() == 6) s = L"FF" + s;
    if (s.size() != 8) return false;
    argb = static_cast<uint32_t>(std::wcstoul(s.c_str(), nullptr, 16));
    return true;
}

// Only the exact strings "true" and "1" count as true, so "TRUE", "yes" and an empty value all
// give false.
bool ParseBool(const std::wstring& v) { return v == L"true" || v == L"1"; }

// Replaces only the bits of one axis and keeps the other. With current = kAlignLeft|kAlignVCenter
// (17), valign "top" clears the vertical bits to 1 and adds kAlignTop, giving 9. An unknown value
// falls back to vcenter on the vertical axis and to left on the horizontal one.
unsigned ParseAlign(const std::wstring& v, unsigned current, bool vertical) {
    if (vertical) {
        current &= ~(kAlignTop | kAlignVCenter | kAlignBottom);
        if (v == L"top") return current | kAlignTop;
        if (v == L"bottom") return current | kAlignBottom;
        return current | kAlignVCenter;
    }
    current &= ~(kAlignLeft | kAlignCenter | kAlignRight);
    if (v == L"center") return current | kAlignCenter;
    if (v == L"right") return current | kAlignRight;
    return current | kAlignLeft;
}

// Handles the attributes common to every control and returns false for any other name, so derived
// classes check their own names first and fall back here. Numbers go through _wtoi, so a
// non-number gives 0. A rect or colour that fails to parse leaves the field as it was.
bool Control::SetAttribute(const std::wstring& n, const std::wstring& v) {
    RECT r;
    if (n == L"name") name_ = v;
    else if (n == L"text") text_ = v;
    else if (n == L"width") fixedWidth_ = _wtoi(v.c_str());
    else if (n == L"height") fixedHeight_ = _wtoi(v.c_str());
    else if (n == L"padding") { if (ParseRectValue(v, r)) padding_ = r; }
    else if (n == L"pos") {
        // pos also fills a fixed size that is still 0: "10,20,110,50" gives width 100 and height
        // 30. A width set before pos is kept; one set after pos overwrites the derived value.
        if (ParseRectValue(v, r)) {
            floatPos_ = r;
            if (!fixedWidth_ && r.right > r.left) fixedWidth_ = r.right - r.left;
            if (!fixedHeight_ && r.bottom > r.top) fixedHeight_ = r.bottom - r.top;
        }
    }
    else if (n == L"float") float_ = ParseBool(v);
    else if (n == L"floatalign") floatAlign_ = v;
    else if (n == L"visible") visible_ = ParseBool(v);
    else if (n == L"enabled") enabled_ = ParseBool(v);
    else if (n == L"bkcolor") ParseColorValue(v, bkColor_);
    else if (n == L"bkimage") bkImage_ = v;
    else if (n == L"bordercolor") ParseColorValue(v, borderColor_);
    else if (n == L"bordersize") {
        // A value ParseRectValue rejects is read as one number applied to all four sides.
        if (ParseRectValue(v, r)) borderSize_ = r;
        else { const long w = _wtoi(v.c_str()); borderSize_ = RECT{w, w, w, w}; }
    }
    else if (n == L"borderround") { long cx = 0, cy = 0; std::swscanf(v.c_str(), L"%ld,%ld", &cx, &cy); borderRound_ = {cx, cy}; }
    else if (n == L"textcolor") ParseColorValue(v, textColor_);
    else if (n == L"disabledtextcolor") ParseColorValue(v, disabledTextColor_);
    else if (n == L"font") font_ = _wtoi(v.c_str());
    else if (n == L"align") align_ = ParseAlign(v, align_, false);
    else if (n == L"valign") align_ = ParseAlign(v, align_, true);
    else if (n == L"textpadding") { if (ParseRectValue(v, r)) textPadding_ = r; }
    else if (n == L"userdata") userData_ = v;
    else if (n == L"tag" || n == L"Tag") tag_ = _wtoi64(v.c_str());
    else if (n == L"tooltip") toolTip_ = v;
    else if (n == L"TabSuppot" || n == L"tabsupport") tabSupport_ = ParseBool(v);
    else if (n == L"horzpaddingcenter") horzPaddingCenter_ = ParseBool(v);
    else if (n == L"vertpaddingcenter") vertPaddingCenter_ = ParseBool(v);
    else if (n == L"autocalcwidth") autoCalcWidth_ = ParseBool(v);
    else if (n == L"showhtml") showHtml_ = ParseBool(v);
    else return false;
    return true;
}

// Lengths are stored at 100 % and scaled on use by the manager's percentage; a control without a
// manager returns v unchanged. At scale 150, 10 becomes MulDiv(10, 150, 100) = 15.
int Control::Scaled(int v) const { return manager_ ? ScaleLength(v, manager_->Scale()) : v; }

RECT Control::ScaledRect(const RECT& r) const {
    // Insets and paddings: every side on its own.
    return RECT{Scaled(r.left), Scaled(r.top), Scaled(r.right), Scaled(r.bottom)};
}

// Padding and the float position are stored unscaled and returned here at the current scale.
RECT Control::Padding() const { return ScaledRect(padding_); }
RECT Control::FloatPos() const { return ScaledRect(floatPos_); }

// Invalidates the old rectangle before the move and the new one after, so both the area left and
// the area entered are repainted. An unchanged rect does nothing.
void Control::SetPos(const RECT& rc) {
    if (EqualRect(&rc, &rect_)) return;
    Invalidate();
    rect_ = rc;
    Invalidate();
}

// Starts from the scaled fixed size. With autocalcwidth, the width becomes the measured one-line
// text width plus the scaled text padding, and the height stays fixed. Without a manager, without
// GDI+, or when the graphics cannot be created, the fixed size is returned as is. The available
// size is not used.
SIZE Control::EstimateSize(SIZE) {
    SIZE size{Scaled(fixedWidth_), Scaled(fixedHeight_)};
    if (autoCalcWidth_ && manager_ && Gdip()) {
        const GdiPlusApi* g = Gdip();
        Gdiplus::GpGraphics* graphics = nullptr;
        if (g->GdipCreateFromHDC(manager_->MeasureDC(), &graphics) == Gdiplus::Ok) {
            Gdiplus::GpStringFormat* format = nullptr;
            g->GdipCreateStringFormat(Gdiplus::StringFormatFlagsNoWrap, 0, &format);
            // The wide layout box together with the no-wrap flag keeps the text on one line, so
            // bounds.Width is its whole width.
            Gdiplus::RectF layout{0, 0, 10000, 1000}, bounds{};
            g->GdipMeasureString(graphics, text_.c_str(), int(text_.size()),
                                 manager_->Fonts().GdipFont(font_, manager_->Scale(), manager_->MeasureDC()),
                                 &layout, format, &bounds, nullptr, nullptr);
            const RECT tp = ScaledRect(textPadding_);
            // Adding 0.999 before truncation rounds up: a width of 52.3 gives 53, and with a text
            // padding of 4 on each side at 100 % the result is 61.
            size.cx = static_cast<LONG>(bounds.Width + 0.999f) + tp.left + tp.right;
            g->GdipDeleteStringFormat(format);
            g->GdipDeleteGraphics(graphics);
        }
    }
    return size;
}

// Hiding the focused control clears the focus first. Any change relays out and repaints the whole
// manager, because the room freed or taken can move siblings.
void Control::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    if (manager_) {
        if (!visible && manager_->Focused() == this) manager_->SetFocus(nullptr);
        manager_->Layout();
        manager_->Invalidate();
    }
}

// Enabling changes only the look, so unlike SetVisible it repaints without a layout pass.
void Control::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Invalidate();
}

bool Control::IsShown() const {
    for (const Control* c = this; c; c = c->Parent()) {
        if (!c->IsVisible()) return false;
    }
    return true;
}

bool Control::IsFocused() const { return manager_ && manager_->Focused() == this; }

// Only autocalcwidth controls change size with their text, so only they trigger a layout; other
// controls just repaint.
void Control::SetText(const std::wstring& t) {
    if (text_ == t) return;
    text_ = t;
    if (autoCalcWidth_ && manager_) manager_->Layout();
    Invalidate();
}

void Control::SetBkImage(const std::wstring& descriptor) {
    bkImage_ = descriptor;
    Invalidate();
}

// Fails without a manager or with an empty descriptor. Otherwise the descriptor is converted to
// UTF-8 and parsed at the manager's scale against its archive.
bool Control::ResolveImage(const std::wstring& descriptor, ImageDesc& out) const {
    if (!manager_ || descriptor.empty()) return false;
    return ParseImageDesc(zrl::WideToUtf8(descriptor), manager_->Scale(), manager_->Archive(), out);
}

// Only records the two links; no layout or repaint happens here.
void Control::SetManager(SkinPaintManager* pm, Control* parent) {
    manager_ = pm;
    parent_ = parent;
}

// Hidden controls are never hit. A point on the right or bottom edge misses, because PtInRect
// excludes those edges.
Control* Control::FindAt(POINT pt) {
    return visible_ && PtInRect(&rect_, pt) ? this : nullptr;
}

void Control::Invalidate() {
    if (manager_) manager_->Invalidate(rect_);
}

RECT Control::TextRect() const {
    const RECT tp = ScaledRect(textPadding_);
    return RECT{rect_.left + tp.left, rect_.top + tp.top, rect_.right - tp.right, rect_.bottom - tp.bottom};
}

// The order sets the stacking: background colour, background image, state image and text, then the
// border and the focus cue on top.
void Control::Paint(PaintContext& pc) {
    PaintBkColor(pc);
    PaintBkImage(pc);
    PaintStatusImage(pc);
    PaintText(pc);
    PaintBorder(pc);
    PaintFocus(pc);
}

void Control::PaintBkColor(PaintContext& pc) {
    // An alpha byte of 0 means no fill, so the default bkColor_ of 0 paints nothing.
    if (!(bkColor_ >> 24)) return;
    Gdiplus::GpSolidFill* brush = nullptr;
    pc.api->GdipCreateSolidFill(bkColor_, &brush);
    pc.api->GdipFillRectangleI(pc.g, brush, rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top);
    pc.api->GdipDeleteBrush(brush);
}

void Control::PaintBkImage(PaintContext& pc) { DrawImage(pc, bkImage_); }

void Control::PaintText(PaintContext& pc) {
    if (text_.empty()) return;
    DrawTextIn(pc, text_, TextRect(), font_, enabled_ ? textColor_ : disabledTextColor_, align_);
}

void Control::PaintBorder(PaintContext& pc) {
    // A border needs a colour with non-zero alpha and at least one non-zero side.
    if (!(borderColor_ >> 24)) return;
    const RECT b = ScaledRect(borderSize_);
    if (!b.left && !b.top && !b.right && !b.bottom) return;
    Gdiplus::GpSolidFill* brush = nullptr;
    pc.api->GdipCreateSolidFill(borderColor_, &brush);
    const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
    // A rounded outline is drawn only when borderround is positive and all four sides are equal.
    // Otherwise four filled strips are drawn and borderround is ignored.
    if (borderRound_.cx > 0 && b.left == b.top && b.top == b.right && b.right == b.bottom) {
        Gdiplus::GpPen* pen = nullptr;
        pc.api->GdipCreatePen1(borderColor_, float(b.left), Gdiplus::UnitPixel, &pen);
        Gdiplus::GpPath* path = nullptr;
        pc.api->GdipCreatePath(Gdiplus::FillModeWinding, &path);
        // The pen is centred on the path, so the path is inset by half the pen width. A 2-pixel
        // border on a 100x40 control gives a path from (left+1, top+1), 98 wide and 38 high. r is
        // the arc box's size, so the corner radius is r/2.
        const float r = float(Scaled(borderRound_.cx)), half = b.left / 2.0f;
        const float x = rect_.left + half, y = rect_.top + half, rw = w - b.left, rh = h - b.left;
        pc.api->GdipAddPathArc(path, x, y, r, r, 180, 90);
        pc.api->GdipAddPathArc(path, x + rw - r, y, r, r, 270, 90);
        pc.api->GdipAddPathArc(path, x + rw - r, y + rh - r, r, r, 0, 90);
        pc.api->GdipAddPathArc(path, x, y + rh - r, r, r, 90, 90);
        pc.api->GdipClosePathFigure(path);
        pc.api->GdipDrawPath(pc.g, pen, path);
        pc.api->GdipDeletePath(path);
        pc.api->GdipDeletePen(pen);
    } else {
        // The top and bottom strips span the full width and the side strips the full height, so
        // the corners are filled twice in the same colour.
        pc.api->GdipFillRectangleI(pc.g, brush, rect_.left, rect_.top, w, b.top);
        pc.api->GdipFillRectangleI(pc.g, brush, rect_.left, rect_.bottom - b.bottom, w, b.bottom);
        pc.api->GdipFillRectangleI(pc.g, brush, rect_.left, rect_.top, b.left, h);
        pc.api->GdipFillRectangleI(pc.g, brush, rect_.right - b.right, rect_.top, b.right, h);
    }
    pc.api->GdipDeleteBrush(brush);
}

// The keyboard focus cue: a rounded outline just inside the control.
void Control::PaintFocus(PaintContext& pc) {
    // Drawn only for a focused control that opted in with tabsupport.
    if (!IsFocused() || !tabSupport_) return;
    Gdiplus::GpPen* pen = nullptr;
    const float width = float(std::max(1, Scaled(2)));
    pc.api->GdipCreatePen1(0xFF165DFF, width, Gdiplus::UnitPixel, &pen);
    Gdiplus::GpPath* path = nullptr;
    pc.api->GdipCreatePath(Gdiplus::FillModeWinding, &path);
    // The arc box is twice the scaled 4. The path starts one pen width left of and above rect_ and
    // is two pen widths larger each way. A 100x30 control at 100 % gets a 104x34 path from
    // (left-2, top-2).
    const float r = float(Scaled(4)) * 2;
    const float x = rect_.left - width, y = rect_.top - width;
    const float w = rect_.right - rect_.left + 2 * width, h = rect_.bottom - rect_.top + 2 * width;
    pc.api->GdipAddPathArc(path, x, y, r, r, 180, 90);
    pc.api->GdipAddPathArc(path, x + w - r, y, r, r, 270, 90);
    pc.api->GdipAddPathArc(path, x + w - r, y + h - r, r, r, 0, 90);
    pc.api->GdipAddPathArc(path, x, y + h - r, r, r, 90, 90);
    pc.api->GdipClosePathFigure(path);
    pc.api->GdipDrawPath(pc.g, pen, path);
    pc.api->GdipDeletePath(path);
    pc.api->GdipDeletePen(pen);
}

// Resolves the descriptor, loads the image by name from the manager's images and draws one frame.
// Returns false when there is no manager, descriptor, image or frame.
bool Control::DrawImage(PaintContext& pc, const std::wstring& descriptor, const RECT* clip) {
    ImageDesc desc;
    if (!ResolveImage(descriptor, desc)) return false;
    ImagePtr image = manager_->Images().Load(desc.name);
    if (!image || image->Frames().empty()) return false;
    size_t frame = 0;
    // The frame is picked from the animation clock modulo the loop time, with each delay counted
    // as at least 10 ms. With delays 0, 50 and 100 the loop is 160. A clock of 500 leaves t = 20,
    // which is past frame 0's 10, so frame 1 is drawn.
    if (image->Animated()) {
        int total = 0;
        for (const auto& f : image->Frames()) total += std::max(f.delayMs, 10);
        int t = static_cast<int>(manager_->AnimationClock() % std::max(total, 1));
        while (frame + 1 < image->Frames().size() && t >= std::max(image->Frames()[frame].delayMs, 10)) {
            t -= std::max(image->Frames()[frame].delayMs, 10);
            ++frame;
        }
        manager_->NoteAnimated();
    }
    // The source defaults to the whole image and is clamped to its size. A dest is taken relative
    // to the control's top-left corner, so "0,0,16,16" draws 16x16 at the corner whatever the
    // control's size.
    RECT src = desc.hasSource ? desc.source : RECT{0, 0, image->Width(), image->Height()};
    src.right = std::min<LONG>(src.right, image->Width());
    src.bottom = std::min<LONG>(src.bottom, image->Height());
    RECT dst = rect_;
    if (desc.hasDest) {
        dst = RECT{rect_.left + desc.dest.left, rect_.top + desc.dest.top,
                   rect_.left + desc.dest.right, rect_.top + desc.dest.bottom};
    }
    // The clip is intersected for this one draw and reset right after; Progress uses it to show
    // only part of its fore image.
    if (clip) pc.api->GdipSetClipRectI(pc.g, clip->left, clip->top, clip->right - clip->left,
                                       clip->bottom - clip->top, Gdiplus::CombineModeIntersect);
    pc.api->GdipDrawImageRectRectI(pc.g, image->Bitmap(frame), dst.left, dst.top, dst.right - dst.left,
                                   dst.bottom - dst.top, src.left, src.top, src.right - src.left,
                                   src.bottom - src.top, Gdiplus::UnitPixel, nullptr, nullptr, nullptr);
    if (clip) pc.api->GdipResetClip(pc.g);
    return true;
}

// Requires manager_; a missing font draws nothing. Text stays on one line and is cut with an
// ellipsis. Center wins over right and vcenter over bottom when several bits are set; with no
// matching bit the text goes to the near edge.
void Control::DrawTextIn(PaintContext& pc, const std::wstring& text, RECT rc, int font, uint32_t color, unsigned align) {
    Gdiplus::GpFont* f = manager_->Fonts().GdipFont(font, manager_->Scale(), pc.dc);
    if (!f) return;
    Gdiplus::GpStringFormat* format = nullptr;
    pc.api->GdipCreateStringFormat(Gdiplus::StringFormatFlagsNoWrap, 0, &format);
    pc.api->GdipSetStringFormatAlign(format, (align & kAlignCenter) ? Gdiplus::StringAlignmentCenter
                                            : (align & kAlignRight) ? Gdiplus::StringAlignmentFar
                                                                    : Gdiplus::StringAlignmentNear);
    pc.api->GdipSetStringFormatLineAlign(format, (align & kAlignVCenter) ? Gdiplus::StringAlignmentCenter
                                                : (align & kAlignBottom) ? Gdiplus::StringAlignmentFar
                                                                         : Gdiplus::StringAlignmentNear);
    pc.api->GdipSetStringFormatTrimming(format, Gdiplus::StringTrimmingEllipsisCharacter);
    Gdiplus::GpSolidFill* brush = nullptr;
    pc.api->GdipCreateSolidFill(color, &brush);
    Gdiplus::RectF layout{float(rc.left), float(rc.top), float(rc.right - rc.left), float(rc.bottom - rc.top)};
    pc.api->GdipDrawString(pc.g, text.c_str(), int(text.size()), f, &layout, format, brush);
    pc.api->GdipDeleteBrush(brush);
    pc.api->GdipDeleteStringFormat(format);
}

} // namespace zui
