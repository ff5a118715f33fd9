// What the engine asks of the program that runs it. The engine shows nothing
// to a person itself: the script functions that talk to one (Lua_MsgBox, the
// question of Lua_DeleteFile) go through the host the program installed. The
// unattended host, used when the program installed none, never waits for
// anybody: messages go to the log and the trace and take the default answer.
#pragma once

#include <windows.h>
#include <string>

class IScriptHost {
public:
    virtual ~IScriptHost() = default;

    // Lua_MsgBox: returns the button chosen (IDOK, IDCANCEL, ...).
    virtual int ShowMessage(const std::wstring& text, const std::wstring& caption, UINT type) = 0;

    // The shell could not delete `path` (attempt 1, 2, ...): IDABORT ends the
    // run, IDRETRY tries again, IDIGNORE goes on without it.
    virtual int AskDeleteFailed(const std::wstring& path, int attempt) = 0;

    // True when nobody watches: the shell's own error boxes are turned off too.
    virtual bool Unattended() const = 0;
};

class UnattendedScriptHost : public IScriptHost {
public:
    // The text is logged and the box's default button is the answer.
    int ShowMessage(const std::wstring& text, const std::wstring& caption, UINT type) override;
    // A file in use is often released a moment later: retries a few times over
    // about two seconds, then ignores the file.
    int AskDeleteFailed(const std::wstring& path, int attempt) override;
    bool Unattended() const override { return true; }

    static constexpr int kDeleteAttempts = 5;
    static constexpr DWORD kDeleteRetryPauseMs = 500;
};

// The button a message box of this type has as its default (MB_DEFBUTTON1..4;
// a default beyond the last button falls back to the first, as the system does).
int DefaultButton(UINT type);

// The question text of Lua_DeleteFile for `path`.
std::wstring DeleteFailedQuestion(const std::wstring& path);
