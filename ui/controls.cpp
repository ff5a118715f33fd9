// Label, Button, Option and Progress.
#include "controls.h"

#include "containers.h"
#include "paintmanager.h"

namespace zui {

// Takes the state images and the hot and pushed text styles; any other name goes to Label.
bool Button::SetAttribute(const std::wstring& n, const std::wstring& v) {
    if (n == L"normalimage") normalImage_ = v;
    else if (n == L"hotimage") hotImage_ = v;
    else if (n == L"pushedimage") pushedImage_ = v;
    else if (n == L"disabledimage") disabledImage_ = v;
    else if (n == L"focusedimage") focusedImage_ = v;
    else if (n == L"hottextcolor") ParseColorValue(v, hotTextColor_);
    else if (n == L"pushedtextcolor") ParseColorValue(v, pushedTextColor_);
    else if (n == L"hotfont") hotFont_ = _wtoi(v.c_str());
    else return Label::SetAttribute(n, v);
    return true;
}

// Hot and pushed are read from the manager, not stored. A button counts as pushed only while it is
// also hot, so dragging off a pressed button shows it unpushed.
bool Button::IsHot() const { return manager_ && manager_->Hot() == this; }
bool Button::IsPushed() const { return manager_ && manager_->Pushed() == this && IsHot(); }

// A click fires on release inside an enabled button. Every mouse event repaints so the hot and
// pushed looks follow.
void Button::OnMouse(MouseEvent e, POINT pt) {
    if (e == MouseEvent::Up && enabled_ && PtInRect(&rect_, pt)) Activate();
    Invalidate();
}

bool Button::Activate() {
    if (!Control::Activate()) return false;
    if (manager_) manager_->SendNotify(this, L"click");
    return true;
}

// Priority is disabled, pushed, hot, focused, then normal; a state with an empty image falls
// through to the next.
const std::wstring& Button::CurrentImage() const {
    if (!enabled_ && !disabledImage_.empty()) return disabledImage_;
    if (IsPushed() && !pushedImage_.empty()) return pushedImage_;
    if (IsHot() && !hotImage_.empty()) return hotImage_;
    if (IsFocused() && !focusedImage_.empty()) return focusedImage_;
    return normalImage_;
}

// If the chosen image cannot be drawn, the normal image is tried instead.
void Button::PaintStatusImage(PaintContext& pc) {
    if (!DrawImage(pc, CurrentImage())) DrawImage(pc, normalImage_);
}

void Button::PaintText(PaintContext& pc) {
    if (text_.empty()) return;
    uint32_t color = enabled_ ? textColor_ : disabledTextColor_;
    // Pushed and hot colours apply only when their alpha is non-zero, and pushed wins over hot.
    // The hot font is used only when hotFont_ is non-negative.
    if (enabled_ && IsPushed() && (pushedTextColor_ >> 24)) color = pushedTextColor_;
    else if (enabled_ && IsHot() && (hotTextColor_ >> 24)) color = hotTextColor_;
    const int font = enabled_ && IsHot() && hotFont_ >= 0 ? hotFont_ : font_;
    DrawTextIn(pc, text_, TextRect(), font, color, align_);
}

bool Option::SetAttribute(const std::wstring& n, const std::wstring& v) {
    if (n == L"selectedimage") selectedImage_ = v;
    else if (n == L"selectedhotimage") selectedHotImage_ = v;
    else if (n == L"selectedpushedimage") selectedPushedImage_ = v;
    else if (n == L"group") group_ = v;
    else if (n == L"selected") selected_ = ParseBool(v);
    else return Button::SetAttribute(n, v);
    return true;
}

// Selecting a grouped option deselects the other Options of the same group among the parent's
// direct children, passing notify on. Deselecting touches no sibling. The early return on an
// unchanged state ends the recursion.
void Option::Selected(bool selected, bool notify) {
    if (selected_ == selected) return;
    selected_ = selected;
    if (selected_ && !group_.empty() && parent_ && parent_->AsContainer()) {
        // One selected option per group among the siblings.
        Container* c = parent_->AsContainer();
        for (size_t i = 0; i < c->Count(); ++i) {
            Control* other = c->At(i);
            if (other != this && other->IsClass(L"Option")) {
                auto* o = static_cast<Option*>(other);
                if (o->group_ == group_) o->Selected(false, notify);
            }
        }
    }
    Invalidate();
    if (notify && manager_) manager_->SendNotify(this, L"selectchanged");
}

// An ungrouped option toggles, while a grouped one only selects, so clicking the selected one
// keeps it selected. Both then send "click".
bool Option::Activate() {
    if (!Control::Activate()) return false;
    if (group_.empty()) Selected(!selected_);
    else Selected(true);
    if (manager_) manager_->SendNotify(this, L"click");
    return true;
}

// An unselected option looks like a button. A selected one prefers selected-pushed, then
// selected-hot, then the selected image, and falls back to the button images.
const std::wstring& Option::CurrentImage() const {
    if (!selected_) return Button::CurrentImage();
    if (IsPushed() && !selectedPushedImage_.empty()) return selectedPushedImage_;
    if (IsHot() && !selectedHotImage_.empty()) return selectedHotImage_;
    return selectedImage_.empty() ? Button::CurrentImage() : selectedImage_;
}

bool Progress::SetAttribute(const std::wstring& n, const std::wstring& v) {
    if (n == L"foreimage") foreImage_ = v;
    else if (n == L"min") min_ = _wtoi(v.c_str());
    else if (n == L"max") max_ = _wtoi(v.c_str());
    else if (n == L"value") value_ = _wtoi(v.c_str());
    else if (n == L"hor") horizontal_ = ParseBool(v);
    else return Label::SetAttribute(n, v);
    return true;
}

// Values are clamped into min..max: with 0..100, SetValue(150) stores 100.
void Progress::SetValue(int v) {
    v = std::max(min_, std::min(max_, v));
    if (v == value_) return;
    value_ = v;
    Invalidate();
}

// The fore image is drawn whole and clipped to the filled share, so its shape and gradient stay put.
// The share is of the image's own area (its dest, the track inside the frame), not of the control.
void Progress::PaintStatusImage(PaintContext& pc) {
    if (foreImage_.empty() || max_ <= min_) return;
    ImageDesc desc;
    if (!ResolveImage(foreImage_, desc)) return;
    RECT track = rect_;
    if (desc.hasDest) {
        track = RECT{rect_.left + desc.dest.left, rect_.top + desc.dest.top, rect_.left + desc.dest.right,
                     rect_.top + desc.dest.bottom};
    }
    RECT clip = track;
    // The filled share is (value - min) / (max - min) of the track. With 0..200, value 50 and a
    // 120-pixel track, MulDiv gives 30 pixels. Horizontal bars fill from the left and vertical
    // ones from the bottom.
    if (horizontal_) clip.right = track.left + MulDiv(track.right - track.left, value_ - min_, max_ - min_);
    else clip.top = track.bottom - MulDiv(track.bottom - track.top, value_ - min_, max_ - min_);
    // A value at min gives an empty clip, so nothing is drawn.
    if (clip.right <= clip.left || clip.bottom <= clip.top) return;
    DrawImage(pc, foreImage_, &clip);
}

} // namespace zui
