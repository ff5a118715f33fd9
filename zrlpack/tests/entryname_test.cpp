// The extractor's entry-name rule as zrlpack applies it at pack time.
#include "entryname.h"

#include <gtest/gtest.h>

TEST(EntryName, RefusesNamesThatLeaveTheFolderOrNameADevice) {
    using zrl::payload::IsSafeEntryName;
    EXPECT_TRUE(IsSafeEntryName(L"bin/app.exe"));
    EXPECT_TRUE(IsSafeEntryName(L"数据/说明.txt"));
    for (const wchar_t* bad : {L"", L"../x", L"a/../../x", L"/abs", L"C:/x", L"a:b", L"con.txt", L"dir/COM1",
                               L"trailing.", L"space ", L"a//b", L"ctl\x01"})
        EXPECT_FALSE(IsSafeEntryName(bad)) << std::wstring(bad).size();
}
