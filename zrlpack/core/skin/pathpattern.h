// Exclude patterns for skin packages, matched against a path inside the package
// the way Python's fnmatch.fnmatchcase does (the build's pack_skin.py uses it):
// '*' any run of characters including '/', '?' one character, '[seq]' and
// '[!seq]' a character in or out of a set with ranges ("a-z"); a '[' without
// its ']' is an ordinary character, and so is every other one. Case-sensitive;
// characters are Unicode code points of the UTF-8 text.
#pragma once

#include <string_view>

namespace zrlpack::skin {

bool MatchesPattern(std::string_view pattern, std::string_view path);

} // namespace zrlpack::skin
