// The switch parser against the edge cases of "/key value" command lines.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>

#include "zrlinstaller/commandlineparser.h"
#include "zrlinstaller/logswitch.h"

namespace {

using Map = std::map<std::wstring, std::wstring>;

// Each row pairs a raw command line with the whole map the parser must build, so an extra or
// missing key fails just as a wrong value does.
struct ParseCase {
    const wchar_t* commandLine;
    Map expected;
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

// Comparing the full Arguments() map catches stray entries such as an empty key. The command line
// is printed so that a failing row can be told apart from the others.
TEST_P(ParseTable, BuildsExactlyTheExpectedMap) {
    const CCommandLineParser parser(GetParam().commandLine);
    EXPECT_EQ(parser.Arguments(), GetParam().expected) << "command line: " << testing::PrintToString(std::wstring(GetParam().commandLine));
}

// The rows pin down the parser's rules. A first token without a slash becomes a key with an empty
// value, and keys keep their case. A repeated key keeps its last value, so 12 then 34 leaves 34.
// '=' does not split a key, and runs of '/' collapse. A space after '/' gives an empty key holding
// the rest. An unquoted '/' starts a new switch, so "C:/Temp" splits into "C:" and "Temp". Only
// one outer pair of quotes is stripped, and a lone quote stays.
INSTANTIATE_TEST_SUITE_P(CommandLines, ParseTable, ::testing::Values(
    ParseCase{L"\"C:\\Setup\\setup.exe\" /InstallSlience true /InstallListenWnd 4660",
              {{L"\"C:\\Setup\\setup.exe\"", L""}, {L"InstallSlience", L"true"}, {L"InstallListenWnd", L"4660"}}},
    ParseCase{L"/InstallSlience   true  ", {{L"InstallSlience", L"true"}}},
    ParseCase{L"/InstallSlience \"true\"", {{L"InstallSlience", L"true"}}},
    ParseCase{L"/InstallSlience \"", {{L"InstallSlience", L"\""}}},
    ParseCase{L"/InstallSlience \"\"a\"\"", {{L"InstallSlience", L"\"a\""}}},
    ParseCase{L"/InstallSlience=true", {{L"InstallSlience=true", L""}}},
    ParseCase{L"/installslience true", {{L"installslience", L"true"}}},
    ParseCase{L"/InstallSlience", {{L"InstallSlience", L""}}},
    ParseCase{L"/InstallListenWnd 12 /InstallListenWnd 34", {{L"InstallListenWnd", L"34"}}},
    ParseCase{L"//InstallSlience true", {{L"InstallSlience", L"true"}}},
    ParseCase{L"/ InstallSlience true", {{L"", L"InstallSlience true"}}},
    ParseCase{L"/Path C:/Temp", {{L"Path", L"C:"}, {L"Temp", L""}}},
    ParseCase{L"/Name a\tb", {{L"Name", L"a\tb"}}},
    ParseCase{L"/Name \t\r\n x \x1d", {{L"Name", L"x"}}},
    ParseCase{L"/Name \x1e x \x1f", {{L"Name", L"\x1e x \x1f"}}},
    ParseCase{L"setup.exe", {{L"setup.exe", L""}}},
    ParseCase{L"", {}},
    ParseCase{L"///", {}},
    // '/' inside double quotes belongs to the value; a quote left open runs to the end.
    ParseCase{L"setup.exe /InstallSlience true /Log \"C:/some dir/\x5B89\x88C5.log\" /InstallListenWnd 5",
              {{L"setup.exe", L""}, {L"InstallSlience", L"true"}, {L"Log", L"C:/some dir/\x5B89\x88C5.log"},
               {L"InstallListenWnd", L"5"}}},
    ParseCase{L"\"C:\\some dir\\setup.exe\" /S /Log \"C:\\some dir\\\x5B89\x88C5.log\"",
              {{L"\"C:\\some", L"dir\\setup.exe\""}, {L"S", L""}, {L"Log", L"C:\\some dir\\\x5B89\x88C5.log"}}},
    ParseCase{L"/Log \"C:/a /InstallSlience true", {{L"Log", L"\"C:/a /InstallSlience true"}}},
    // A whole switch in quotes, as a shell passes "/path:E:\Sample App", is a switch of its own.
    ParseCase{L"setup.exe /InstallSlience true \"/path:E:\\Sample App\" /InstallListenWnd 5",
              {{L"setup.exe", L""}, {L"InstallSlience", L"true"}, {L"path:E:\\Sample", L"App"}, {L"InstallListenWnd", L"5"}}},
    ParseCase{L"\"/InstallSlience\" \"true\"\t\"/Log C:/a b.log\"",
              {{L"InstallSlience", L"true"}, {L"Log", L"C:/a b.log"}}},
    ParseCase{L"/InstallSlience true \"/Log C:/a", {{L"InstallSlience", L"true"}, {L"Log", L"C:/a"}}},
    ParseCase{L"/Name a\"/b\" /S", {{L"Name", L"a\"/b\""}, {L"S", L""}}}));

// GetValue reports whether the key exists and always overwrites the output. A key given without a
// value yields "", and a miss also clears the earlier "stale". Lookups match case and trailing
// spaces exactly.
TEST(CommandLineParser, GetValueReportsPresenceAndClearsTheOutput) {
    const CCommandLineParser parser(L"setup.exe /InstallSlience /InstallListenWnd 7");
    std::wstring value = L"stale";
    EXPECT_TRUE(parser.GetValue(L"InstallSlience", value));
    EXPECT_EQ(value, L"");
    EXPECT_TRUE(parser.GetValue(L"InstallListenWnd", value));
    EXPECT_EQ(value, L"7");
    EXPECT_FALSE(parser.GetValue(L"installlistenwnd", value));
    EXPECT_EQ(value, L"");
    EXPECT_FALSE(parser.GetValue(L"InstallListenWnd ", value));
}

// Even on an empty map, asking for the empty key reports absent and still empties the output
// string.
TEST(CommandLineParser, EmptyMapFindsNothing) {
    const CCommandLineParser parser(L"");
    std::wstring value = L"x";
    EXPECT_FALSE(parser.GetValue(L"", value));
    EXPECT_EQ(value, L"");
}

// Each row checks ReadLogSwitch's return value and its path. A relative name is joined to the
// current directory, and forward slashes become backslashes. A bare /Log returns true with an
// empty path. The lower-case /log is not recognized. The same path variable is reused across rows,
// so every row also shows that the previous value is replaced.
TEST(LogSwitch, ResolvesRelativePathsAndReportsAnEmptyValue) {
    wchar_t current[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
    std::wstring base(current);
    // The expected paths need exactly one backslash between the directory and the relative name,
    // so a backslash is added only when the directory does not already end with one.
    if (base.back() != L'\\') base += L'\\';
    std::wstring path = L"stale";
    const struct { const wchar_t* commandLine; bool given; std::wstring path; } cases[] = {
        {L"setup.exe /Log \"logs\\\x5B89\x88C5 1.log\"", true, base + L"logs\\\x5B89\x88C5 1.log"},
        {L"setup.exe /Log C:\\tmp\\x.log /InstallSlience true", true, L"C:\\tmp\\x.log"},
        {L"setup.exe /Log \"C:/tmp/a b.log\"", true, L"C:\\tmp\\a b.log"},
        {L"setup.exe /Log", true, L""},
        {L"setup.exe /log x.log", false, L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadLogSwitch(CCommandLineParser(c.commandLine), path), c.given) << testing::PrintToString(std::wstring(c.commandLine));
        EXPECT_EQ(path, c.path) << testing::PrintToString(std::wstring(c.commandLine));
    }
}

} // namespace
