// Container layouts. Lengths are 100 % values scaled through the manager;
// flexible children share the room that fixed children leave.
#include "containers.h"

#include "paintmanager.h"

namespace zui {

// An inset that does not parse leaves the old one in place, but the attribute still counts as
// handled.
bool Container::SetAttribute(const std::wstring& n, const std::wstring& v) {
    RECT r;
    if (n == L"inset") { if (ParseRectValue(v, r)) inset_ = r; }
    else if (n == L"DPIInset") dpiInset_ = ParseBool(v);
    else return Control::SetAttribute(n, v);
    return true;
}

void Container::Add(std::unique_ptr<Control> child) {
    // A null child is ignored.
    if (!child) return;
    Control* added = child.get();
    children_.push_back(std::move(child));
    // With no manager yet, the child is only stored and gets no manager, no ChildAdded call and no
    // manager notice.
    if (!manager_) return;   // a tree being built: AttachRoot sets it up
    // The child gets its manager before ChildAdded runs and before the manager learns of it, so
    // both see a child that is already attached.
    added->SetManager(manager_, this);
    ChildAdded(added);
    manager_->ControlAdded(added);
}

void Container::RemoveAll() {
    if (children_.empty()) return;
    std::vector<std::unique_ptr<Control>> removed;
    // The list is emptied before any control is disposed, so anything run during disposal sees an
    // empty container. Without a manager, the controls are destroyed when removed goes out of
    // scope.
    removed.swap(children_);
    if (!manager_) return;
    for (auto& c : removed) manager_->DisposeControl(std::move(c));
    manager_->Layout();
    manager_->Invalidate();
}

int Container::IndexOf(const Control* c) const {
    for (size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].get() == c) return int(i);
    }
    // A control that is not a direct child gives -1.
    return -1;
}

namespace {

// Pre-order and depth first: a match comes before the matches nested inside it; the starting
// container is never included.
void CollectClass(const Container& box, const std::wstring& className, std::vector<Control*>& out) {
    for (size_t i = 0; i < box.Count(); ++i) {
        Control* c = box.At(i);
        if (c->IsClass(className)) out.push_back(c);
        if (const Container* inner = c->AsContainer()) CollectClass(*inner, className, out);
    }
}

} // namespace

std::vector<Control*> Container::FindAll(const std::wstring& className) const {
    std::vector<Control*> found;
    CollectClass(*this, className, found);
    return found;
}

void Container::SetManager(SkinPaintManager* pm, Control* parent) {
    Control::SetManager(pm, parent);
    // Every child is given this container as its parent, and the call reaches the whole subtree.
    for (auto& c : children_) c->SetManager(pm, this);
}

// With DPIInset the inset is scaled through the manager; otherwise it is used as written.
RECT Container::Inset() const { return dpiInset_ ? ScaledRect(inset_) : inset_; }

void Container::SetPos(const RECT& rc) {
    // The order matters: children are stacked in the area inside the inset, floats are then placed
    // against the full rectangle, and centring runs last so it can move what the layout placed.
    // With rc {0,0,200,100} and inset {10,5,10,5}, the stacking area is {10,5,190,95}.
    Control::SetPos(rc);
    const RECT in = Inset();
    LayoutChildren(RECT{rc.left + in.left, rc.top + in.top, rc.right - in.right, rc.bottom - in.bottom});
    LayoutFloats();
    ApplyPaddingCenter();
}

// Children stacked on top of each other: each takes the room minus its padding, or its fixed size.
void Container::LayoutChildren(const RECT& rc) {
    for (auto& c : children_) {
        if (!c->IsVisible() || c->IsFloat()) continue;
        const RECT p = c->Padding();
        RECT r{rc.left + p.left, rc.top + p.top, rc.right - p.right, rc.bottom - p.bottom};
        const SIZE s = c->EstimateSize({r.right - r.left, r.bottom - r.top});
        // A fixed size is kept from the top left corner: in a 180-pixel-wide area, an estimated
        // width of 50 sets right to left plus 50; a size of 0 or less fills the area.
        if (s.cx > 0) r.right = r.left + s.cx;
        if (s.cy > 0) r.bottom = r.top + s.cy;
        c->SetPos(r);
    }
}

// Floating children: pos gives left and top in the parent; floatalign centres or aligns them.
void Container::LayoutFloats() {
    for (auto& c : children_) {
        if (!c->IsVisible() || !c->IsFloat()) continue;
        const RECT fp = c->FloatPos();
        const SIZE s = c->EstimateSize({rect_.right - rect_.left, rect_.bottom - rect_.top});
        // The estimated size wins; otherwise the width and height of the pos rectangle are used.
        const int w = s.cx > 0 ? s.cx : fp.right - fp.left, h = s.cy > 0 ? s.cy : fp.bottom - fp.top;
        RECT r{rect_.left + fp.left, rect_.top + fp.top, 0, 0};
        const std::wstring& align = c->FloatAlign();
        if (align.find(L"vcenter") != std::wstring::npos) r.top = rect_.top + (rect_.bottom - rect_.top - h) / 2;
        else if (align.find(L"bottom") != std::wstring::npos) r.top = rect_.bottom - fp.bottom - h;
        if (align.find(L"hcenter") != std::wstring::npos) r.left = rect_.left + (rect_.right - rect_.left - w) / 2;
        else if (align.find(L"right") != std::wstring::npos) r.left = rect_.right - fp.right - w;
        r.right = r.left + w;
        r.bottom = r.top + h;
        c->SetPos(r);
    }
}

// horzpaddingcenter / vertpaddingcenter: centre a laid-out child in this container.
void Container::ApplyPaddingCenter() {
    for (auto& c : children_) {
        if (!c->IsVisible() || c->IsFloat()) continue;
        // Only children with a centring flag are touched; the other axis keeps its layout
        // position.
        if (!c->HorzPaddingCenter() && !c->VertPaddingCenter()) continue;
        RECT r = c->Pos();
        const int w = r.right - r.left, h = r.bottom - r.top;
        // Centring uses the whole rectangle and ignores inset and padding: width 40 in a rectangle
        // from 0 to 200 gives left 80.
        if (c->HorzPaddingCenter()) { r.left = rect_.left + (rect_.right - rect_.left - w) / 2; r.right = r.left + w; }
        if (c->VertPaddingCenter()) { r.top = rect_.top + (rect_.bottom - rect_.top - h) / 2; r.bottom = r.top + h; }
        c->SetPos(r);
    }
}

Control* Container::FindAt(POINT pt) {
    // A hidden container hides its whole subtree from hit tests.
    if (!visible_ || !PtInRect(&rect_, pt)) return nullptr;
    // Later children are drawn over earlier ones: search from the end.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        if (Control* hit = (*it)->FindAt(pt)) return hit;
    }
    // A point inside the container but on no child hits the container itself.
    return this;
}

void Container::Paint(PaintContext& pc) {
    Control::Paint(pc);
    for (auto& c : children_) {
        if (!c->IsVisible()) continue;
        RECT visible;
        // Children entirely outside this rectangle are skipped, except floats, which are painted
        // wherever they are.
        if (!IntersectRect(&visible, &c->Pos(), &rect_) && !c->IsFloat()) continue;
        c->Paint(pc);
    }
}

// Two passes: the first estimates each child and adds up the fixed lengths and the padding along
// the axis; the second places the children one after another. Children with no length along the
// axis share what is left.
void Container::StackChildren(const RECT& rc, bool vertical) {
    // "Along" is the stacking axis, "across" the other one.
    auto along = [vertical](SIZE s) { return vertical ? s.cy : s.cx; };
    auto across = [vertical](SIZE s) { return vertical ? s.cx : s.cy; };
    auto padAlong = [vertical](const RECT& p) { return vertical ? p.top + p.bottom : p.left + p.right; };
    const SIZE room{rc.right - rc.left, rc.bottom - rc.top};

    int fixedTotal = 0, flexible = 0;
    std::vector<SIZE> sizes;
    for (auto& c : children_) {
        SIZE s{0, 0};
        if (c->IsVisible() && !c->IsFloat()) {
            s = c->EstimateSize(room);
            fixedTotal += padAlong(c->Padding()) + along(s);
            if (along(s) <= 0) ++flexible;
        }
        // Hidden and floating children get a zero entry too, so sizes[i] lines up with
        // children_[i].
        sizes.push_back(s);
    }
    // When the fixed parts fill more than the room, the free space is clamped to 0 and flexible
    // children get no length.
    int flexLeft = flexible, freeLeft = std::max(0, int(along(room)) - fixedTotal);
    int at = vertical ? rc.top : rc.left;
    const int acrossStart = vertical ? rc.left : rc.top;
    for (size_t i = 0; i < children_.size(); ++i) {
        Control* c = children_[i].get();
        if (!c->IsVisible() || c->IsFloat()) continue;
        const RECT p = c->Padding();
        const int before = vertical ? p.top : p.left, after = vertical ? p.bottom : p.right;
        const int acrossBefore = vertical ? p.left : p.top, acrossAfter = vertical ? p.right : p.bottom;
        int length = along(sizes[i]);
        // Each flexible child takes an equal share of what is still free, so the remainder goes to
        // the later ones: 211 pixels for two children give 105 and then 106.
        if (length <= 0) { length = flexLeft ? freeLeft / flexLeft : 0; freeLeft -= length; --flexLeft; }
        // With no estimated thickness, a child fills the cross axis minus its padding.
        const int thickness = across(sizes[i]) > 0 ? across(sizes[i]) : across(room) - acrossBefore - acrossAfter;
        at += before;
        const int a0 = acrossStart + acrossBefore;
        c->SetPos(vertical ? RECT{a0, at, a0 + thickness, at + length} : RECT{at, a0, at + length, a0 + thickness});
        at += length + after;
    }
}

void VerticalLayout::LayoutChildren(const RECT& rc) { StackChildren(rc, true); }

void HorizontalLayout::LayoutChildren(const RECT& rc) { StackChildren(rc, false); }

bool TabLayout::SetAttribute(const std::wstring& n, const std::wstring& v) {
    // A value that is not a number selects index 0.
    if (n == L"selectedid") current_ = _wtoi(v.c_str());
    else return Container::SetAttribute(n, v);
    return true;
}

void TabLayout::Init() {
    // When the selected index is out of range, every page is hidden.
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->SetVisible(int(i) == current_);
}

// A page added to a live tab layout shows only when it is the selected one.
void TabLayout::ChildAdded(Control* child) { child->SetVisible(IndexOf(child) == current_); }

// Each visible page gets the whole area minus its padding; estimated sizes are not used.
void TabLayout::LayoutChildren(const RECT& rc) {
    for (auto& c : children_) {
        if (!c->IsVisible() || c->IsFloat()) continue;
        const RECT p = c->Padding();
        c->SetPos(RECT{rc.left + p.left, rc.top + p.top, rc.right - p.right, rc.bottom - p.bottom});
    }
}

bool TabLayout::SelectItem(int index, bool notify) {
    // An out-of-range index changes nothing and returns false.
    if (index < 0 || index >= int(children_.size())) return false;
    const int old = current_;
    current_ = index;
    // Visibility changes before the relayout, so only the new page gets a position.
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->SetVisible(int(i) == index);
    if (manager_) {
        manager_->Layout();
        manager_->Invalidate();
        // Selecting the page that is already shown still lays out and repaints, but sends no
        // notice; the notice carries the new index and then the old one.
        if (notify && old != index) manager_->SendNotify(this, L"tabselect", index, old);
    }
    return true;
}

} // namespace zui
