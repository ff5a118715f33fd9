// Message boxes for the script functions that ask a person.
#include "interactivehost.h"

#include "zrlscriptengine/zrlscriptengine.h"

int InteractiveScriptHost::ShowMessage(const std::wstring& text, const std::wstring& caption, UINT type) {
    // Silent() is asked on every call, so a run that turns silent partway through opens no box
    // from the next question on.
    if (Silent()) return unattended_.ShowMessage(text, caption, type);
    return ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), type);
}

int InteractiveScriptHost::AskDeleteFailed(const std::wstring& path, int attempt) {
    if (Silent()) return unattended_.AskDeleteFailed(path, attempt);
    const std::wstring question = DeleteFailedQuestion(path);
    // The id of the button pressed (Abort, Retry or Ignore) is returned as the answer.
    return ::MessageBoxW(nullptr, question.c_str(), L"提示", MB_ICONQUESTION | MB_ABORTRETRYIGNORE);
}

ScopedScriptHost::ScopedScriptHost(IScriptHost& host) { ZRLScriptEngine::Instance().SetHost(&host); }

// Setting null leaves the engine with no host once the scope ends, not with the host it had
// before.
ScopedScriptHost::~ScopedScriptHost() { ZRLScriptEngine::Instance().SetHost(nullptr); }
