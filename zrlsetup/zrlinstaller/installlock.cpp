// The product's install lock for silent runs.
#include "installlock.h"

#include <windows.h>

#include "jvbase/trace.h"

InstallLock::~InstallLock() {
    if (owned_) ::ReleaseMutex(mutex_.Get());
}

bool InstallLock::Acquire(const std::wstring& instanceObjectName) {
    // A null DACL, as the single-instance mutex: runs of every user and session see one lock.
    SECURITY_DESCRIPTOR descriptor;
    ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};

    const std::wstring name = instanceObjectName + L"-install";
    if (name.size() >= MAX_PATH) {
        TRACE(L"install lock name too long, running without it\r\n");
        return true;
    }
    mutex_.Reset(::CreateMutexW(&attributes, FALSE, name.c_str()));
    if (!mutex_) {
        TRACE(L"install lock %s not made, error %lu\r\n", name.c_str(), ::GetLastError());
        return true;
    }
    const DWORD wait = ::WaitForSingleObject(mutex_.Get(), 0);
    owned_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    if (wait == WAIT_ABANDONED) TRACE(L"install lock %s taken over from a run that ended early\r\n", name.c_str());
    return owned_;
}
