/*
 * Turns SDDL text into a security descriptor and uses its DACL in one of three ways: to make a new
 * folder, to replace an existing folder's DACL, or to print the DACL back in canonical form. Each
 * entry point parses through Descriptor, and LocalDescriptor frees that buffer with LocalFree when
 * the caller's scope ends.
 */
#include "zrlbase/folderacl.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>

namespace zrl {

const wchar_t kProtectedFolderSddl[] = L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";

namespace {

struct LocalFreeDeleter {
    void operator()(void* p) const { ::LocalFree(p); }
};
using LocalDescriptor = std::unique_ptr<void, LocalFreeDeleter>;

LocalDescriptor Descriptor(const std::wstring& sddl) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    // On a parse failure the result is null and GetLastError keeps the reason, which
    // ApplyFolderDacl returns.
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &raw, nullptr)) {
        return nullptr;
    }
    return LocalDescriptor(raw);
}

} // namespace

bool CreateFolderWithDacl(const std::wstring& path, const std::wstring& sddl) {
    const LocalDescriptor descriptor = Descriptor(sddl);
    if (!descriptor) return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    return ::CreateDirectoryW(path.c_str(), &attributes) != FALSE;
}

unsigned long ApplyFolderDacl(const std::wstring& path, const std::wstring& sddl) {
    const LocalDescriptor descriptor = Descriptor(sddl);
    if (!descriptor) return ::GetLastError();
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    // SDDL without a D: part yields no DACL, and that case is refused rather than passed on.
    if (!::GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted) || !present) {
        return ERROR_INVALID_SECURITY_DESCR;
    }
    // SetNamedSecurityInfoW takes a non-const path, hence the copy.
    std::wstring target = path;
    return ::SetNamedSecurityInfoW(target.data(), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                   nullptr, dacl, nullptr);
}

std::wstring CanonicalDaclSddl(const std::wstring& sddl) {
    const LocalDescriptor descriptor = Descriptor(sddl);
    wchar_t* text = nullptr;
    if (!descriptor || !::ConvertSecurityDescriptorToStringSecurityDescriptorW(
                           descriptor.get(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        return {};
    }
    // The system allocated text, so it is copied out first and then freed.
    std::wstring result(text);
    ::LocalFree(text);
    return result;
}

} // namespace zrl
