// Controls, window attributes and fonts made from a layout as it is read.
#include "layoutbuilder.h"

#include "containers.h"
#include "controls.h"
#include "paintmanager.h"
#include "richedit.h"
#include "zrlbase/textconv.h"

#include <new>

namespace zui {
namespace {

// This converts UTF-8 layout text to the wide strings the controls take.
std::wstring W(std::string_view s) { return zrl::Utf8ToWide(s); }

} // namespace

// Several names share a class: Text makes a Label, CheckBox an Option, Edit a RichEdit. Unknown
// names give null, so BeginControl can try the custom factory.
std::unique_ptr<Control> CreateControl(const std::wstring& c) {
    if (c == L"Control") return std::make_unique<Control>();
    if (c == L"Container") return std::make_unique<Container>();
    if (c == L"VerticalLayout") return std::make_unique<VerticalLayout>();
    if (c == L"HorizontalLayout") return std::make_unique<HorizontalLayout>();
    if (c == L"TabLayout") return std::make_unique<TabLayout>();
    if (c == L"Label" || c == L"Text") return std::make_unique<Label>();
    if (c == L"Button") return std::make_unique<Button>();
    if (c == L"Option" || c == L"CheckBox") return std::make_unique<Option>();
    if (c == L"Progress") return std::make_unique<Progress>();
    if (c == L"RichEdit" || c == L"Edit") return std::make_unique<RichEdit>();
    return nullptr;
}

void LayoutBuilder::SetWindowAttribute(std::string_view name, std::string_view value) {
    pm_.SetWindowAttribute(W(name), W(value));
}

void LayoutBuilder::AddFont(const LayoutFont& font) {
    FontDef def;
    // With no face named, the FontDef keeps its default face.
    if (font.face) def.face = W(*font.face);
    def.size = font.size;
    def.bold = font.bold;
    def.underline = font.underline;
    def.italic = font.italic;
    def.shared = font.shared;
    pm_.Fonts().Add(font.id, def, font.isDefault);
}

// Built-in classes are tried before the custom factory. A refusal makes the reader fail with an
// unknown class. The new control goes on open_, where SetAttribute, TakesChildren and EndControl
// find it.
bool LayoutBuilder::BeginControl(std::string_view className) {
    const std::wstring name = W(className);
    std::unique_ptr<Control> control = CreateControl(name);
    if (!control && custom_) control = custom_(name);
    if (!control) return false;
    open_.push_back(std::move(control));
    return true;
}

void LayoutBuilder::SetAttribute(std::string_view name, std::string_view value) {
    // This relies on the reader calling it only between BeginControl and EndControl, while open_
    // is not empty.
    open_.back()->SetAttribute(W(name), W(value));
}

bool LayoutBuilder::TakesChildren() const { return open_.back()->AsContainer() != nullptr; }

// An ended control goes into the control still open above it, or becomes the root when none is
// left. The parent is a container because the reader reads children only after TakesChildren said
// yes.
void LayoutBuilder::EndControl() {
    std::unique_ptr<Control> control = std::move(open_.back());
    open_.pop_back();
    if (open_.empty()) root_ = std::move(control);
    else open_.back()->AsContainer()->Add(std::move(control));
}

std::unique_ptr<Control> LayoutBuilder::Build(const std::string& skinFile) {
    // Every build starts from empty state, so one builder can build more than once.
    error_.clear();
    open_.clear();
    root_.reset();
    try {
        LayoutReader reader(archive_, *this);
        const bool read = reader.Read(skinFile);
        // Controls still open after a failed read own the partial subtree, and clearing destroys
        // them.
        open_.clear();   // what a failed read left half-built
        if (!read) {
            error_ = reader.Error();
            root_.reset();
        }
    } catch (const std::bad_alloc&) {
        error_ = "out of memory";   // the window is built on WM_CREATE: nothing may leave it by exception
        open_.clear();
        root_.reset();
    }
    // The root is moved out, so it is null after a failure and root_ is empty afterwards.
    return std::move(root_);
}

} // namespace zui
