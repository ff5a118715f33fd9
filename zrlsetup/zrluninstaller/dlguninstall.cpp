// CDlgUninstall: set-up, the notification map, close requests and keys, the
// confirmation, the reason view's feedback and the done view.
#include "dlguninstall.h"

#include <cwctype>

#include "zrlinstaller/exitcodes.h"
#include "jvbase/trace.h"

namespace {

// Every Label's text is searched for this token, which is replaced by the product name.
constexpr wchar_t kProductToken[] = L"$global_product_name$";
constexpr wchar_t kRestartNote[] = L"部分文件正在使用，将在重新启动电脑后删除";

// Text made only of whitespace counts as nothing written.
bool HasVisibleText(const std::wstring& text) {
    for (const wchar_t c : text) {
        if (!std::iswspace(c)) return true;
    }
    return false;
}

// A reason was chosen or something was written: only then is there feedback to send.
bool HasFeedback(const UninstallFeedback& feedback) {
    return !feedback.reasonIds.empty() || HasVisibleText(feedback.suggestion) || HasVisibleText(feedback.contact);
}

} // namespace

// The starting outcome is what a close from the confirmation view leaves behind.
CDlgUninstall::CDlgUninstall(UninstallSession& session)
    : session_(session),
      outcome_{zrl::exitcode::kUserCancelled, L"the uninstall was cancelled at the confirmation"} {}

void CDlgUninstall::InitWindow() {
    icons_.Apply(GetHWND());
    const std::wstring title = session_.ProductName() + L"卸载";
    ::SetWindowTextW(GetHWND(), title.c_str());
    // Controls are looked up first because FillInProductName and UpdateSubmitButton read the
    // pointers it sets.
    LookUpControls();
    FillInProductName();
    UpdateSubmitButton();
    ApplyMonitorDpi();
    CenterWindow();
    TRACE(L"uninstaller view: confirmation\r\n");
}

// Any lookup can leave its pointer null when the layout lacks the control; every use below checks
// it first.
void CDlgUninstall::LookUpControls() {
    tabMain_ = FindControl<zui::TabLayout>(L"TabMain", L"TabLayout");
    vertConfirmView_ = FindControl<zui::VerticalLayout>(L"VertConfirmView", L"VerticalLayout");
    vertProgressView_ = FindControl<zui::VerticalLayout>(L"VertProgressView", L"VerticalLayout");
    vertReasonView_ = FindControl<zui::VerticalLayout>(L"VertReasonView", L"VerticalLayout");
    vertDoneView_ = FindControl<zui::VerticalLayout>(L"VertDoneView", L"VerticalLayout");
    horizCaptionBtn_ = FindControl<zui::HorizontalLayout>(L"HorizCaptionBtn", L"HorizontalLayout");
    // A lookup inside a missing view finds nothing.
    if (vertConfirmView_) {
        checkClearUserData_ = FindControl<zui::Option>(L"CheckClearUserData", L"Option", vertConfirmView_);
    }
    if (vertProgressView_) {
        progressUninstall_ = FindControl<zui::Progress>(L"ProgressUninstall", L"Progress", vertProgressView_);
        labelProgressTitle_ = FindControl<zui::Label>(L"LabelProgressTitle", L"Label", vertProgressView_);
        labelProgressNote_ = FindControl<zui::Label>(L"LabelProgressNote", L"Label", vertProgressView_);
        labelProgressValue_ = FindControl<zui::Label>(L"LabelProgressValue", L"Label", vertProgressView_);
    }
    if (vertReasonView_) {
        editSuggest_ = FindControl<zui::RichEdit>(L"EditSuggest", L"RichEdit", vertReasonView_);
        editContact_ = FindControl<zui::RichEdit>(L"EditContact", L"RichEdit", vertReasonView_);
        btnSubmit_ = FindControl<zui::Button>(L"BtnSubmit", L"Button", vertReasonView_);
    }
    if (vertDoneView_) {
        labelDoneNote_ = FindControl<zui::Label>(L"LabelDoneNote", L"Label", vertDoneView_);
        btnDone_ = FindControl<zui::Button>(L"BtnDone", L"Button", vertDoneView_);
    }
}

// The layout's texts name the product by a token; the session read its name before any phase.
void CDlgUninstall::FillInProductName() {
    zui::Container* root = PaintManager().Root() ? PaintManager().Root()->AsContainer() : nullptr;
    if (!root) return;
    const std::wstring token = kProductToken;
    for (zui::Control* label : root->FindAll(L"Label")) {
        std::wstring text = label->Text();
        bool changed = false;
        // After each replacement the search resumes past the inserted name, so a name that itself
        // contains the token cannot loop. Example: "$global_product_name$卸载" with the name "Foo"
        // becomes "Foo卸载", and the next search starts at 3.
        for (size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, at)) {
            text.replace(at, token.size(), session_.ProductName());
            at += session_.ProductName().size();
            changed = true;
        }
        if (changed) label->SetText(text);
    }
}

void CDlgUninstall::Notify(zui::Notification& msg) {
    // A notification without a sender gets an empty name and matches no button.
    const std::wstring name = msg.sender ? msg.sender->Name() : std::wstring();
    // Handled clicks and timers return without reaching SkinWindow::Notify; unmatched clicks and
    // other types fall through to it.
    if (msg.type == L"click") {
        if (name == L"BtnClose" || name == L"BtnCancel") return OnCloseRequest();
        if (name == L"BtnUninstall") return OnUninstallClick();
        if (name == L"BtnSubmit") return OnSubmitClick();
        if (name == L"BtnSkip") return OnSkipClick();
        if (name == L"BtnDone") return OnCloseRequest();
    } else if (msg.type == L"selectchanged" || msg.type == L"textchanged") {
        // Ticking a reason or typing only changes whether there is feedback to submit, and only
        // the reason view has that button.
        if (state_ == State::Reason) UpdateSubmitButton();
    } else if (msg.type == L"timer") {
        return OnTimer(msg);
    }
    SkinWindow::Notify(msg);
}

// The close button, Esc, Alt+F4 and other programs' WM_CLOSE: what closing means depends on the view.
void CDlgUninstall::OnCloseRequest() {
    // Closing from the reason view means skipping it, so the finish phase still runs. During a
    // phase the request is dropped.
    switch (state_) {
    case State::Confirm:
        TRACE(L"uninstall cancelled at the confirmation\r\n");
        CloseNow();
        break;
    case State::Reason:
        OnSkipClick();
        break;
    case State::Done:
        CloseNow();
        break;
    case State::Removing:
    case State::Finishing:
        TRACE(L"close request ignored while uninstalling\r\n");
        break;
    case State::Closing:
        break;
    }
}

void CDlgUninstall::OnUninstallClick() {
    if (state_ != State::Confirm) return;
    // A missing checkbox means user data is kept.
    StartPhase(UninstallPhase::Removal, checkClearUserData_ && checkClearUserData_->IsSelected(), nullptr);
}

void CDlgUninstall::OnSubmitClick() {
    if (state_ != State::Reason) return;
    const UninstallFeedback feedback = CollectFeedback();
    // Without a reason or visible text, submitting behaves as skipping, and no feedback pointer is
    // passed.
    StartPhase(UninstallPhase::Finish, false, HasFeedback(feedback) ? &feedback : nullptr);
}

void CDlgUninstall::OnSkipClick() {
    if (state_ != State::Reason) return;
    TRACE(L"reason view skipped\r\n");
    StartPhase(UninstallPhase::Finish, false, nullptr);
}

// The chosen reasons' ids (their userdata, in layout order) and the two texts as typed.
UninstallFeedback CDlgUninstall::CollectFeedback() const {
    UninstallFeedback feedback;
    if (!vertReasonView_) return feedback;
    // Every Option in the reason view counts as a reason, because this search is limited to that
    // view.
    for (zui::Control* control : vertReasonView_->FindAll(L"Option")) {
        const auto* reason = static_cast<zui::Option*>(control);
        // Unselected reasons and options without userdata add nothing. Selected ids 2 and 5 give
        // "2,5".
        if (!reason->IsSelected() || reason->UserData().empty()) continue;
        if (!feedback.reasonIds.empty()) feedback.reasonIds += L",";
        feedback.reasonIds += reason->UserData();
    }
    if (editSuggest_) feedback.suggestion = editSuggest_->GetText();
    if (editContact_) feedback.contact = editContact_->GetText();
    return feedback;
}

// Submitting asks for something to send; skipping is the way to send nothing.
void CDlgUninstall::UpdateSubmitButton() {
    // The state is recomputed from the controls each time, so it follows every selection or text
    // change.
    if (btnSubmit_) btnSubmit_->SetEnabled(HasFeedback(CollectFeedback()));
}

// Callers set state_ before calling, because the caption buttons' visibility is taken from it.
void CDlgUninstall::ShowView(zui::Control* view, const wchar_t* name) {
    if (tabMain_ && view) tabMain_->SelectItem(view, false);
    // The caption's buttons only where a close request does something.
    if (horizCaptionBtn_) horizCaptionBtn_->SetVisible(state_ != State::Removing && state_ != State::Finishing);
    TRACE(L"uninstaller view: %s\r\n", name);
    PaintManager().NoteNextPaint(std::wstring(L"uninstaller view ") + name);
}

void CDlgUninstall::ShowReasonView() {
    state_ = State::Reason;
    // Without a reason view the run goes straight to the finish phase. state_ is set first so that
    // OnSkipClick's check passes.
    if (!vertReasonView_) return OnSkipClick();
    ShowView(vertReasonView_, L"reason");
    UpdateSubmitButton();
}

void CDlgUninstall::ShowDoneView() {
    state_ = State::Done;
    const bool restart = outcome_.exitCode == zrl::exitcode::kRestartRequired;
    // Only a run that needs a restart changes the done note; otherwise the layout's own text
    // stays.
    if (labelDoneNote_ && restart) labelDoneNote_->SetText(kRestartNote);
    ShowView(vertDoneView_, restart ? L"done (restart needed)" : L"done");
    if (btnDone_) PaintManager().SetFocus(btnDone_);
}

void CDlgUninstall::CloseNow() {
    // Closing is set before Close so that a WM_CLOSE arriving now passes HandleMessage on to the
    // base window instead of returning to OnCloseRequest.
    state_ = State::Closing;
    Close(1);
}

bool CDlgUninstall::OnKey(UINT vk) {
    // Only Esc is taken, and it closes exactly as the close button would; other keys return false.
    if (vk != VK_ESCAPE) return false;
    OnCloseRequest();
    return true;
}

LRESULT CDlgUninstall::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Every close request goes through OnCloseRequest; the window's own close (Closing) goes on.
    if (msg == WM_CLOSE && state_ != State::Closing) {
        OnCloseRequest();
        return 0;
    }
    // While a phase runs nothing may end the process half-way: a session end is refused.
    if (msg == WM_QUERYENDSESSION && (state_ == State::Removing || state_ == State::Finishing)) return FALSE;
    return SkinWindow::HandleMessage(msg, wParam, lParam);
}

// Quitting the message loop here lets RunSkinWindow return the window's outcome. handled stays
// FALSE so the message is left for further processing.
LRESULT CDlgUninstall::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    ::PostQuitMessage(0);
    handled = FALSE;
    return 0;
}

LRESULT CDlgUninstall::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    handled = FALSE;
    // wParam is nonzero when the phase stopped the run; lParam carries the UninstallPhase (1 or 2)
    // that ended.
    if (msg == UM_UNINSTALL_PHASE_DONE) OnPhaseDone(wParam != 0, static_cast<UninstallPhase>(lParam));
    return 0;
}
