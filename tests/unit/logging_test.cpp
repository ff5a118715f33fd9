// The install log (file naming, old-log clean-up, line format) and the debug
// trace (tag, cut at 1023 units, failure triple), read back from real files.
#include <gtest/gtest.h>

#include <windows.h>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "jvbase/jvbaselog.h"
#include "jvbase/trace.h"
#include "zrlbase/textconv.h"

namespace {

// The folder is created under the temp path and left in place. CreateDirectoryA failing because it
// already exists from an earlier run is ignored.
std::string TempFolder(const char* name) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + name;
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// The temporary ofstream is flushed and closed at the end of the statement, so the file exists
// before the next call.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadFile(const std::string& path) {
    // Binary mode keeps "\r\n" intact, so the checks can see the exact line endings the logger
    // wrote.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds "<base>_<year>-<month>-<day>.log" from the local date, with month and day in two digits.
// This is the dated file name that the logger and DeleteOldLogs work with.
std::string Today(const char* base) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    char name[64];
    std::snprintf(name, sizeof name, "%s_%d-%02d-%02d.log", base, local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday);
    return name;
}

// The expectations show that every file starting with the base name and an underscore is removed,
// whatever its extension, except today's file. Names without the underscore right after the base,
// or with another base, stay.
TEST(DeleteOldLogs, RemovesEarlierLogsOfTheSameBaseNameOnly) {
    const std::string folder = TempFolder("zrl-oldlogs");
    const struct { const char* name; bool kept; } files[] = {
        {"Install_2024-05-01.log", false}, {"Install_2024-05-02.log", false},
        {"Install_notes.txt", false},      {"Install.log", true},
        {"InstallShield_1.log", true},     {"Other_2024-05-01.log", true},
    };
    for (const auto& f : files) Touch(folder + "\\" + f.name);
    Touch(folder + "\\" + Today("Install"));

    zrl::log::DeleteOldLogs(folder, "Install");

    for (const auto& f : files) EXPECT_EQ(Exists(folder + "\\" + f.name), f.kept) << f.name;
    EXPECT_TRUE(Exists(folder + "\\" + Today("Install")));
}

// Today's file already holds a line, so the test shows that InitLogger appends to the dated file
// built from the given path. The given Install.log itself is never created. The regex fixes the
// line layout: timestamp with milliseconds, level, a number, source file with function and line,
// then the text and CRLF.
TEST(InstallLog, WritesPrefixedLinesIntoTheDailyFileAndAppends) {
    const std::string folder = TempFolder("zrl-log");
    const std::string daily = folder + "\\" + Today("Install");
    std::ofstream(daily, std::ios::binary) << "earlier line\r\n";

    CJVBaseLog::Instance().InitLogger(folder + "\\Install.log");
    ASSERT_NE(CJVBaseLog::Instance().Logger(), nullptr);
    LOG_INFO("strAppPath:{}", "C:\\Program Files\\Tarnwick\\Tools\\");
    LOG_INFO("plain");

    const std::string text = ReadFile(daily);
    EXPECT_EQ(text.rfind("earlier line\r\n", 0), 0u) << "the daily file is appended to, not truncated";
    const std::regex line(
        R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[info\] \[\d+\] )"
        R"(\[logging_test\.cpp TestBody: \d+\] strAppPath:C:\\Program Files\\Tarnwick\\Tools\\\r\n)");
    EXPECT_TRUE(std::regex_search(text, line)) << text;
    EXPECT_NE(text.find("] plain\r\n"), std::string::npos) << text;
    EXPECT_FALSE(Exists(folder + "\\Install.log"));
}

TEST(InstallLog, AnUncreatableFileLeavesLoggingOff) {
    // A folder that does not exist: spdlog cannot open the file.
    CJVBaseLog::Instance().InitLogger("Q:\\no\\such\\folder\\Install.log");
    // When the file cannot be opened, Logger() stays null and LOG_INFO must still return without
    // writing anything.
    EXPECT_EQ(CJVBaseLog::Instance().Logger(), nullptr);
    LOG_INFO("nothing happens {}", 1);
}

// The /Log copy: a folder and name outside the ANSI code page, lines byte for
// byte those of the daily file from the moment it is added, appended to.
TEST(InstallLogCopy, HoldsTheDailyFilesLinesInAUnicodePath) {
    const std::string folder = TempFolder("zrl-logcopy");
    const std::wstring copyFolder = zrl::AnsiToWide(folder) + L"\\some dir \x5B89\x88C5";
    CreateDirectoryW(copyFolder.c_str(), nullptr);
    const std::wstring copy = copyFolder + L"\\\x5B89\x88C5.log";
    // Both files are deleted first, so text from earlier runs cannot satisfy the checks.
    DeleteFileW(copy.c_str());
    const std::string daily = folder + "\\" + Today("Install");
    DeleteFileA(daily.c_str());

    CJVBaseLog::Instance().InitLogger(folder + "\\Install.log");
    LOG_INFO("before the copy");
    // error starts at 1, so the check below shows that AddCopyFile writes 0 on success.
    unsigned long error = 1;
    ASSERT_TRUE(CJVBaseLog::Instance().AddCopyFile(copy, error)) << error;
    EXPECT_EQ(error, 0u);
    LOG_INFO("path {}", "C:\\\xE5\xAE\x89\xE8\xA3\x85");
    LOG_INFO("second");

    // Sharing write access lets this open succeed while the logger still has the copy open. One
    // 4096-byte read covers the few lines written.
    const HANDLE file = CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char bytes[4096];
    DWORD read = 0;
    ::ReadFile(file, bytes, sizeof bytes, &read, nullptr);
    CloseHandle(file);
    const std::string copied(bytes, read);
    const std::string dailyText = ReadFile(daily);

    EXPECT_EQ(copied.find("before the copy"), std::string::npos) << copied;
    EXPECT_NE(copied.find("path C:\\\xE5\xAE\x89\xE8\xA3\x85\r\n"), std::string::npos) << copied;
    // The first '[' after the last line logged before the copy is the start of the next line. From
    // there to the end, the daily file must equal the copy byte for byte.
    const std::size_t start = dailyText.find("[", dailyText.find("before the copy"));
    ASSERT_NE(start, std::string::npos) << dailyText;
    EXPECT_EQ(dailyText.substr(start), copied) << "the copy's lines differ from the daily file's";
}

TEST(InstallLogCopy, AFileThatCannotBeOpenedIsRefusedWithTheSystemError) {
    const std::string folder = TempFolder("zrl-logcopy-refused");
    CJVBaseLog::Instance().InitLogger(folder + "\\Install.log");
    unsigned long error = 0;
    EXPECT_FALSE(CJVBaseLog::Instance().AddCopyFile(zrl::AnsiToWide(folder) + L"\\missing\\x.log", error));
    // The "missing" folder does not exist, so the system error is ERROR_PATH_NOT_FOUND. Logging to
    // the daily file must go on after the refusal.
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_PATH_NOT_FOUND));
    LOG_INFO("the daily file still logs");
    EXPECT_NE(ReadFile(folder + "\\" + Today("Install")).find("the daily file still logs"), std::string::npos);
}

// The trace file copy (ZRLSETUP_TRACE_FILE, set by the test's environment) holds the lines.
std::string TracePath() {
    char path[MAX_PATH];
    // Returns "" when the variable is unset. Reading "" then yields empty text, which the first
    // trace test reports as an assertion failure.
    if (!GetEnvironmentVariableA("ZRLSETUP_TRACE_FILE", path, MAX_PATH)) return {};
    return path;
}

std::string TraceFileText() { return ReadFile(TracePath()); }

// Lines of earlier runs must not satisfy this run's checks: start from no file.
const bool g_freshTraceFile = DeleteFileA(TracePath().c_str()) || true;

// Each line starts with the tag "kq ". A message without a line ending gets "\n", while one ending
// in "\r\n" keeps it. Wide text is written as UTF-8. The 2000-unit message is cut so that tag plus
// text is 1023 units.
TEST(Trace, TagsFormatsAndCutsLines) {
    TRACE(L"start ss install!");
    TRACE(L"LoadResource failed. Type : %s ID : %s\r\n", L"LUA", L"\x5B89\x88C5.LUAC");
    TRACE(L"%s", std::wstring(2000, L'x').c_str());
    const std::string text = TraceFileText();
    ASSERT_FALSE(text.empty()) << "ZRLSETUP_TRACE_FILE not set or not written";
    EXPECT_NE(text.find("kq start ss install!\n"), std::string::npos);
    EXPECT_NE(text.find("kq LoadResource failed. Type : LUA ID : \xE5\xAE\x89\xE8\xA3\x85.LUAC\r\n"),
              std::string::npos);
    // 3 units of tag + 1020 of message = 1023 units, no more.
    EXPECT_NE(text.find("kq " + std::string(1020, 'x') + "\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(1021, 'x')), std::string::npos);
}

// TRACE_LAST_ERROR writes three tagged lines after the message: the source path relative and with
// forward slashes, the call's line, and the last error. The error is printed as signed decimal, so
// 0xC0000005 reads -1073741819. An empty message leaves "kq kq".
TEST(Trace, FailureTripleCarriesFileLineAndLastError) {
    SetLastError(ERROR_ACCESS_DENIED);
    TRACE_LAST_ERROR(L"OpenProcessToken failed!");
    // __LINE__ - 1 is the line of the TRACE_LAST_ERROR call just above, which is the line the
    // macro records.
    const int line = __LINE__ - 1;
    SetLastError(0xC0000005);
    TRACE_LAST_ERROR(L"");
    const std::string text = TraceFileText();
    EXPECT_NE(text.find("kq OpenProcessToken failed!kq file:tests/unit/logging_test.cpp\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("kq OpenProcessToken failed!kq line:" + std::to_string(line) + "\r\n"), std::string::npos);
    EXPECT_NE(text.find("kq OpenProcessToken failed!kq err:5\r\n"), std::string::npos);
    EXPECT_NE(text.find("kq kq err:-1073741819\r\n"), std::string::npos);
}

} // namespace
