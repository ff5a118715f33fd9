// The script host of a run with a person in front of it: Lua_MsgBox and the
// delete question are real message boxes. While the run is silent (the
// predicate says so), it answers as the unattended host does, so a silent run
// never waits on a box.
#pragma once

#include <functional>

#include "zrlscriptengine/scripthost.h"

class InteractiveScriptHost : public IScriptHost {
public:
    explicit InteractiveScriptHost(std::function<bool()> silent = {}) : silent_(std::move(silent)) {}

    int ShowMessage(const std::wstring& text, const std::wstring& caption, UINT type) override;
    int AskDeleteFailed(const std::wstring& path, int attempt) override;
    bool Unattended() const override { return Silent(); }

private:
    bool Silent() const { return silent_ && silent_(); }

    std::function<bool()> silent_;
    UnattendedScriptHost unattended_;
};

// Installs a host into the engine for the life of this object.
class ScopedScriptHost {
public:
    explicit ScopedScriptHost(IScriptHost& host);
    ~ScopedScriptHost();
    ScopedScriptHost(const ScopedScriptHost&) = delete;
    ScopedScriptHost& operator=(const ScopedScriptHost&) = delete;
};
