// The installer's command line: the input is UTF-16LE, as Windows hands it
// over. Each code unit becomes one wchar_t (32 bits here); the parser only
// compares units with ASCII values, so it sees the same units and makes the
// same cuts as with Windows' 16-bit wchar_t.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commandlineparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring line;
    for (size_t i = 0; i + 1 < size; i += 2) line += static_cast<wchar_t>(data[i] | data[i + 1] << 8);

    const CCommandLineParser parser(line);
    std::wstring value;
    for (const wchar_t* key : {L"InstallSlience", L"InstallListenWnd", L"Log", L"S", L"UninstallSlience",
                               L"ZrlInstallFolder", L"ZrlParent", L"ZrlResult"}) {
        const bool found = parser.GetValue(key, value);
        if (found != (parser.Arguments().count(key) != 0) || (!found && !value.empty())) std::abort();
    }
    for (const auto& [key, text] : parser.Arguments()) {
        if (key.find(L' ') != std::wstring::npos) std::abort();   // a key ends at the first space
    }
    if (CCommandLineParser::TrimSpaces(line).size() > line.size()) std::abort();
    return 0;
}
