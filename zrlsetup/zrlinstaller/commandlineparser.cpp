// Parsing of "/key value" switches into the argument map.
#include "commandlineparser.h"

namespace {

bool IsTrimmed(wchar_t c) { return c == L' ' || c < 30; }

} // namespace

std::vector<std::wstring> CCommandLineParser::SplitSwitches(std::wstring_view text) {
    std::vector<std::wstring> pieces;
    std::wstring piece;
    const auto cut = [&] {
        if (!piece.empty()) pieces.push_back(std::move(piece));
        piece.clear();
    };
    bool quoted = false;
    bool quotedSwitch = false;   // inside "/key value", as a shell passes a quoted argument
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'"') {
            const bool startsArgument = i == 0 || IsTrimmed(text[i - 1]);
            if (!quoted && startsArgument && i + 1 < text.size() && text[i + 1] == L'/') {
                // "/path:E:\Sample App" is a switch of its own, not the tail of the
                // previous value: cut here and drop both of its quotes.
                cut();
                quoted = quotedSwitch = true;
                ++i;
                continue;
            }
            if (quotedSwitch) {
                quoted = quotedSwitch = false;
                continue;
            }
            quoted = !quoted;
        }
        if (c == L'/' && !quoted) {
            cut();
            continue;
        }
        piece += c;
    }
    cut();
    return pieces;
}

std::wstring CCommandLineParser::TrimSpaces(std::wstring_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsTrimmed(text[begin])) ++begin;
    while (end > begin && IsTrimmed(text[end - 1])) --end;
    return std::wstring(text.substr(begin, end - begin));
}

CCommandLineParser::CCommandLineParser(std::wstring_view commandLine) : commandLine_(commandLine) {
    for (const std::wstring& piece : SplitSwitches(commandLine_)) {
        const std::size_t space = piece.find(L' ');
        std::wstring key = piece.substr(0, space);
        std::wstring value;
        if (space != std::wstring::npos) {
            value = TrimSpaces(std::wstring_view(piece).substr(space));
            if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
                value = value.substr(1, value.size() - 2);
            }
        }
        arguments_[std::move(key)] = std::move(value);   // the last occurrence wins
    }
}

bool CCommandLineParser::GetValue(const std::wstring& key, std::wstring& value) const {
    value.clear();
    const auto found = arguments_.find(key);
    if (found == arguments_.end()) return false;
    value = found->second;
    return true;
}
