// The rule that keeps archive entries inside the destination, entry paths,
// and entries that share a place on disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zrlscriptengine/payload/entrypath.h"

using zrl::payload::EntryName;
using zrl::payload::EntryPath;
using zrl::payload::FindSharedPlaces;
using zrl::payload::IsSafeEntryName;

// The check works on whole components. Dots inside or leading a name pass, and so do device words
// with extra characters, such as COM10, nul2.txt or con-tools. Non-ASCII components pass as well.
TEST(EntryNames, NamesThatStayInsideAreAccepted) {
    for (const wchar_t* name : {L"a.txt", L"dir/sub/file.dll", L".hidden", L"..a", L"a..b/c", L"CONFIG.SYS",
                                L"COM10", L"LPT", L"nul2.txt", L"con-tools/x", L"\x4E2D\x6587/\x6587\x4EF6.txt"}) {
        EXPECT_TRUE(IsSafeEntryName(name)) << name;
    }
}

// The refused names cover the empty name, absolute, UNC and drive-relative paths, and any "." or
// ".." component. They also cover empty components from "//" or a trailing slash, and ':' for a
// stream. Reserved device names are refused in any case, with or without an extension, at any
// depth. So are names ending in a space or dot, and control characters.
TEST(EntryNames, NamesThatLeaveOrNameDevicesAreRefused) {
    for (const wchar_t* name : {L"", L"/abs", L"\\abs", L"\\\\server\\share\\x", L"C:\\x", L"C:x", L"a/../../x",
                                L"..", L"../x", L"a\\..\\..\\x", L"./x", L"a//b", L"a/", L"x.txt:stream",
                                L"NUL", L"nul.txt", L"sub/CON", L"Aux.log", L"com1", L"LPT9.x", L"COM\x00B9",
                                L"CONIN$", L"dots/...", L"trail ", L"trail.", L"ctl\x01name"}) {
        EXPECT_FALSE(IsSafeEntryName(name)) << name;
    }
}

// Forward slashes in the entry become backslashes, and a single backslash joins the entry to the
// destination.
TEST(EntryNames, PathsJoinWithOneBackslash) {
    EXPECT_EQ(EntryPath(L"C:\\dest", L"a/b/c.txt"), L"C:\\dest\\a\\b\\c.txt");
    EXPECT_EQ(EntryPath(L"C:\\dest", L"c.txt"), L"C:\\dest\\c.txt");
}

namespace {

// Names ending in '/' are folder entries; the result marks each entry that an
// earlier one shares its place with.
std::vector<bool> Shared(std::initializer_list<std::wstring> names) {
    std::vector<EntryName> entries;
    for (const std::wstring& name : names) {
        // A trailing '/' marks a folder entry and is cut off, so "d/" is passed on as folder "d".
        const bool dir = name.back() == L'/';
        entries.push_back({std::wstring_view(name).substr(0, name.size() - (dir ? 1 : 0)), dir});
    }
    return FindSharedPlaces(entries);
}

TEST(SharedPlaces, SamePathIgnoringCaseOrAFileWhereAFolderGoes) {
    struct Case {
        std::vector<bool> found;
        std::vector<bool> expected;
        const char* what;
    };
    // An entry is marked when an earlier entry has the same path, compared without case and with
    // '/' and '\' treated alike. It is also marked when one path runs through the other where one
    // of the two is a file. Folders repeated in another case are not marked. Prefixes that stop
    // mid-component, such as "ab" before "abc", do not count.
    const Case cases[] = {
        {Shared({L"a.txt", L"b.txt", L"d/a.txt", L"D/b.txt", L"d/", L"D/"}), {0, 0, 0, 0, 0, 0}, "distinct places, folders shared"},
        {Shared({L"same.txt", L"x", L"same.txt"}), {0, 0, 1}, "repeated name"},
        {Shared({L"Same.TXT", L"sAME.txt", L"SAME.TXT"}), {0, 1, 1}, "case only"},
        {Shared({L"Dir/f.bin", L"dIR\\F.BIN"}), {0, 1}, "case in a folder, either separator"},
        {Shared({L"\x00C4rger.txt", L"\x00E4RGER.TXT"}), {0, 1}, "case beyond ASCII"},
        {Shared({L"abc", L"ABC/x"}), {0, 1}, "a file, then an entry below it"},
        {Shared({L"abc/x/y", L"ABC/X"}), {0, 1}, "a folder on the way, then a file there"},
        {Shared({L"abc/", L"ABC"}), {0, 1}, "a folder entry, then a file"},
        {Shared({L"abc", L"ABC/"}), {0, 1}, "a file, then a folder entry"},
        {Shared({L"ab/c", L"abc", L"ab.c"}), {0, 0, 0}, "prefixes that are not folders"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.found, c.expected) << c.what;
}

} // namespace
