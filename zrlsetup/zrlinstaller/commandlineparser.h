// The installer's own switches: the command line is cut at every '/' outside
// double quotes, and each piece is split at its first space into a key and a
// value. A quoted value may hold '/' ("C:/some dir/setup.log"), and a whole
// switch in quotes ("/path:E:\Sample App") is one piece without its quotes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

class CCommandLineParser {
public:
    explicit CCommandLineParser(std::wstring_view commandLine);

    // Sets `value` to the entry of exactly `key` (empty when there is none).
    bool GetValue(const std::wstring& key, std::wstring& value) const;

    const std::map<std::wstring, std::wstring>& Arguments() const { return arguments_; }

    // Pieces of `text` between '/' that stands outside double quotes; runs of '/' yield no empty
    // piece. A quote that opens an argument and is followed by '/' starts a quoted switch.
    static std::vector<std::wstring> SplitSwitches(std::wstring_view text);
    // Removes spaces and control units below U+001E from both ends.
    static std::wstring TrimSpaces(std::wstring_view text);

private:
    std::wstring commandLine_;
    std::map<std::wstring, std::wstring> arguments_;
};
