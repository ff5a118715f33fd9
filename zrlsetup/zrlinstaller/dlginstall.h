// CDlgInstall: the installer window of windowed mode, on the skin toolkit.
// Three views on the tab layout TabMain: the start view (path, consent,
// options, install button), the progress view and the completion view.
//
// Threads: everything here runs on the UI thread. While the install worker
// runs a phase the window never enters the script engine: what it needs is
// read before the worker starts, and the progress it shows comes from the
// extractor's atomic counters. The worker posts exactly one message.
#pragma once

#include <windows.h>
#include <string>

#include "listenwindow.h"
#include "runoutcome.h"
#include "skinsession.h"
#include "ui/containers.h"
#include "ui/controls.h"
#include "ui/richedit.h"
#include "ui/skinwindow.h"

class CDlgInstall : public zui::SkinWindow {
public:
    explicit CDlgInstall(ListenWindow& listener);

    // How the run ended, once the window is gone: 0 or 3010 after the install,
    // 1602 when closed before it, the stop's code when the scripts stopped it.
    const RunOutcome& Outcome() const { return outcome_; }

    const wchar_t* GetWindowClassName() const override { return L"CDlgInstall"; }
    std::wstring GetSkinFile() override { return L"Layout/Layout.xml"; }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void InitWindow() override;
    void Notify(zui::Notification& msg) override;
    void OnTimer(zui::Notification& msg) override;
    LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    bool OnKey(UINT vk) override;

    // Install-path selection and checks (installpath.cpp).
    void SubstitutePathToken();
    void OnSelectPathClick();
    void OnInstallClick();
    static bool IsValidInstallDir(const std::wstring& path);
    static bool CheckDir(const std::wstring& path, const std::wstring& base);

    // Progress and completion (installprogress.cpp).
    void StartInstall();
    void CompleteInstall(int result);
    void ShowResultNumber(int number);
    void OnStartClick();

private:
    enum class State { Start, Installing, Complete, Closing };

    void LookUpControls();
    void ApplyScriptDefaults();
    void OnCloseRequest();
    void OnLicenceClick();
    void OnConsentChanged();
    void OnInstallFinished(WPARAM result);
    void ProgressTick();
    // The scripts stopped the run: report it as the run mode does, then close.
    void EndStoppedRun();
    void CloseNow(UINT code);

    ListenWindow& listener_;
    RunOutcome outcome_;
    State state_ = State::Start;
    int result_ = 0;                 // wParam of UM_INSTALL_FINISHED
    bool workerDone_ = false;
    bool showCompleteView_ = true;   // read before the worker starts
    zrl::WindowIcons icons_;

    zui::TabLayout* tabMain_ = nullptr;
    zui::VerticalLayout* vertInitView_ = nullptr;
    zui::VerticalLayout* vertInstallView_ = nullptr;
    zui::VerticalLayout* vertUpdateView_ = nullptr;
    zui::VerticalLayout* vertCompleteView_ = nullptr;
    zui::VerticalLayout* vertInfoTipView_ = nullptr;
    zui::HorizontalLayout* horizNumber_ = nullptr;
    zui::HorizontalLayout* horizCaptionBtn_ = nullptr;
    zui::RichEdit* editInstallPath_ = nullptr;
    zui::Option* checkDesktopLaunch_ = nullptr;
    zui::Option* checkAutoStartup_ = nullptr;
    zui::Option* checkLicence_ = nullptr;
    zui::Button* btnInstall_ = nullptr;
    zui::Button* btnStart_ = nullptr;
    zui::Progress* progressInstall_ = nullptr;
    zui::Label* labelInstallValue_ = nullptr;
    zui::Label* labelVoduda_ = nullptr;
    zui::Label* completeViewLabel_ = nullptr;
};
