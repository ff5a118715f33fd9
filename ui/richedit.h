// The text field: a native EDIT window placed over the skinned frame, so caret,
// selection, clipboard, undo, IME and scrolling are the system's own. The frame
// images (normal, hot, focused) are drawn around it. Single-line by default;
// with multiline="true" the text wraps at the field's width and fills its text
// room, and with wantreturn="true" Enter breaks the line instead of going to
// the window.
#pragma once

#include "containers.h"

namespace zui {

class RichEdit : public Container {
public:
    ~RichEdit() override;
    const wchar_t* ClassName() const override { return L"RichEdit"; }
    bool IsClass(const std::wstring& n) const override { return n == L"RichEdit" || Container::IsClass(n); }
    bool SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void Init() override;
    void SetPos(const RECT& rc) override;
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    void SetText(const std::wstring& text) override;
    // The current text of the field (the native window holds the truth once it exists).
    std::wstring GetText() const;
    bool WantsMouse() const override { return true; }
    void OnMouse(MouseEvent e, POINT pt) override;
    void OnFocus(bool focused) override;
    void OnScaleChanged() override;
    void SyncShown(bool shown) override;
    HWND NativeWindow() const override { return edit_; }
    bool TakesNativeFocus() const override { return true; }
    // The field's colours: the layout's text colour on its native background.
    HBRUSH OnChildColor(HDC dc) override;
    // EN_CHANGE: takes the field's text (so Text() stays current) and sends "textchanged".
    bool OnNativeCommand(WORD code) override;
    HWND EditWindow() const { return edit_; }

protected:
    void PaintStatusImage(PaintContext& pc) override;
    void PaintText(PaintContext&) override {}

private:
    static LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
    void PlaceEditWindow();
    bool BreaksLines() const { return multiline_ && wantReturn_; }

    HWND edit_ = nullptr;
    WNDPROC baseProc_ = nullptr;
    HBRUSH brush_ = nullptr;
    std::wstring normalImage_, hotImage_, focusedImage_, disabledImage_;
    uint32_t nativeBkColor_ = 0xFFFFFFFF;
    bool dpiTextPadding_ = false, password_ = false, readOnly_ = false;
    bool multiline_ = false, wantReturn_ = false;
};

} // namespace zui
