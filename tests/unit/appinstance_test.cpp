// Single-instance names and foreground activation.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include "zrlbase/unique_handle.h"
#include "zrlinstaller/appinstance.h"

namespace {

// The app id is appended as decimal digits with no separator between them. Zero adds nothing, and
// a negative id keeps its sign, so "Global\x" with -3 gives "Global\x-3".
TEST(AppInstance, ObjectNameAppendsANonZeroAppIdWithoutSeparator) {
    EXPECT_EQ(AppInstanceObjectName(L"Global\\{A043B702-166A-4FB8-9733-E2BC4713F36F}", 158),
              L"Global\\{A043B702-166A-4FB8-9733-E2BC4713F36F}158");
    EXPECT_EQ(AppInstanceObjectName(L"Global\\own-name", 0), L"Global\\own-name");
    EXPECT_EQ(AppInstanceObjectName(L"Global\\x", -3), L"Global\\x-3");
}

// The first claim of a name returns null. The next claim with the same name and id returns a
// handle to the mutex that already exists. Id 8 forms a different name, so that call is a first
// claim again.
TEST(AppInstance, FirstClaimHoldsTheNameAndLaterClaimsGetTheExistingMutex) {
    EXPECT_EQ(CreateAppInstance(L"Global\\zrl-unit-instance", 7), nullptr);
    zrl::UniqueHandle second(CreateAppInstance(L"Global\\zrl-unit-instance", 7));
    EXPECT_TRUE(second.Valid());
    EXPECT_EQ(CreateAppInstance(L"Global\\zrl-unit-instance", 8), nullptr) << "another app id is another name";
}

// Whether the object behind `handle` carries a DACL, and whether that DACL is null.
struct DaclState {
    bool present = false;
    bool null = false;
};

// A DACL counts as null only when SE_DACL_PRESENT is set but GetSecurityInfo gave back no ACL
// pointer. The descriptor that GetSecurityInfo allocated is released with LocalFree once the
// control bits are read.
DaclState ReadDacl(HANDLE handle) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        &dacl, nullptr, &descriptor);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
    DaclState state;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (descriptor && GetSecurityDescriptorControl(descriptor, &control, &revision)) {
        state.present = (control & SE_DACL_PRESENT) != 0;
        state.null = state.present && dacl == nullptr;
    }
    LocalFree(descriptor);
    return state;
}

TEST(AppInstance, TheMutexHasANullDaclSoAnyUserMayOpenIt) {
    // The first claim returns null, so only the second claim yields a handle whose security can be
    // read.
    EXPECT_EQ(CreateAppInstance(L"Global\\zrl-unit-dacl", 0), nullptr);
    zrl::UniqueHandle existing(CreateAppInstance(L"Global\\zrl-unit-dacl", 0));
    ASSERT_TRUE(existing.Valid());
    // Present and null. Default security shows either no DACL (Wine) or the token's default one.
    const DaclState dacl = ReadDacl(existing.Get());
    EXPECT_TRUE(dacl.present);
    EXPECT_TRUE(dacl.null);
}

TEST(AppInstance, BringWindowToFrontRestoresAndDoesNotLeaveTheWindowTopmost) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZrlFrontTest";
    RegisterClassW(&wc);
    HWND window = CreateWindowW(wc.lpszClassName, L"front", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    // Starting minimized lets the test check three things about BringWindowToFront: it restores
    // the window, it makes the window the foreground one, and it leaves WS_EX_TOPMOST cleared
    // afterwards.
    ShowWindow(window, SW_SHOWMINIMIZED);
    ASSERT_TRUE(IsIconic(window));

    BringWindowToFront(window);

    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(GetForegroundWindow(), window);
    DestroyWindow(window);
}

} // namespace
