// The product's install lock: a silent run owns it from the silent decision to
// its end, so two silent installs of one product never write the same files at
// once. The second one ends with 1618 before its first change, which the
// deployment tools (winget, Intune, Chocolatey) retry later.
#pragma once

#include <string>

#include "zrlbase/unique_handle.h"

class InstallLock {
public:
    InstallLock() = default;
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;
    ~InstallLock();

    // Takes the machine-wide lock named after the product's instance name.
    // False when another process owns it; a lock whose owner died (a killed
    // install) is taken over. A lock that cannot be made lets the run go on.
    bool Acquire(const std::wstring& instanceObjectName);

private:
    zrl::UniqueHandle mutex_;
    bool owned_ = false;
};
