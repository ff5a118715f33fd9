// The unattended script host and the message-box facts both hosts share.
#include "scripthost.h"

#include <iterator>

#include "zrlbase/textconv.h"
#include "jvbase/jvbaselog.h"
#include "jvbase/trace.h"

// Looks the button up in a row chosen by MB_TYPEMASK and a column taken from MB_DEFMASK shifted
// down by 8: MB_YESNO | MB_DEFBUTTON2 is 4 | 0x100, which gives row 4, column 1, so IDNO.
int DefaultButton(UINT type) {
    // The buttons of each MB_TYPEMASK value, left to right.
    static const int kButtons[][3] = {
        {IDOK, 0, 0},                       // MB_OK
        {IDOK, IDCANCEL, 0},                // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},       // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},            // MB_YESNOCANCEL
        {IDYES, IDNO, 0},                   // MB_YESNO
        {IDRETRY, IDCANCEL, 0},             // MB_RETRYCANCEL
        {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, // MB_CANCELTRYCONTINUE
    };
    const UINT kind = type & MB_TYPEMASK;
    // A type value past the seven rows, such as 7, has no table entry and answers IDOK.
    if (kind >= std::size(kButtons)) return IDOK;
    const UINT index = (type & MB_DEFMASK) >> 8;
    const int* buttons = kButtons[kind];
    // MB_DEFBUTTON4 gives column 3, and an empty slot holds 0; both fall back to the first button,
    // so MB_OK | MB_DEFBUTTON3 answers IDOK.
    return index < 3 && buttons[index] != 0 ? buttons[index] : buttons[0];
}

std::wstring DeleteFailedQuestion(const std::wstring& path) {
    return L"无法删除\"" + path + L"\"，可能是被占用，请关闭占用程序后点击重试或者点击忽略在卸载完成之后手动删除！";
}

int UnattendedScriptHost::ShowMessage(const std::wstring& text, const std::wstring& caption, UINT type) {
    const int answer = DefaultButton(type);
    TRACE(L"message box not shown (unattended run), answered %d: [%s] %s\r\n", answer, caption.c_str(), text.c_str());
    LOG_INFO("message box not shown (unattended run), answered {}: [{}] {}", answer, zrl::WideToUtf8(caption),
             zrl::WideToUtf8(text));
    return answer;
}

int UnattendedScriptHost::AskDeleteFailed(const std::wstring& path, int attempt) {
    // Attempts 1 to 4 each pause 500 ms and ask for a retry; attempt 5 or later ignores the file,
    // so at most four pauses, two seconds in all, pass before giving up.
    if (attempt < kDeleteAttempts) {
        TRACE(L"%s could not be deleted (attempt %d of %d), retried in %lu ms (unattended run)\r\n", path.c_str(),
              attempt, kDeleteAttempts, kDeleteRetryPauseMs);
        ::Sleep(kDeleteRetryPauseMs);
        return IDRETRY;
    }
    TRACE(L"%s could not be deleted after %d attempts, ignored (unattended run)\r\n", path.c_str(), attempt);
    LOG_INFO("{} could not be deleted after {} attempts, ignored (unattended run)", zrl::WideToUtf8(path), attempt);
    return IDIGNORE;
}
