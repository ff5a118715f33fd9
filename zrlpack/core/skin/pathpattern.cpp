#include "skin/pathpattern.h"

#include <string>
#include <vector>

namespace zrlpack::skin {
namespace {

// UTF-8 to code points; a byte that does not start a valid sequence stands for
// itself, so every text has a decoding and equal texts decode equally.
std::u32string CodePoints(std::string_view text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0xC2 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF5 ? 3 : 0;
        char32_t c = extra ? lead & (0x3F >> extra) : lead;
        bool valid = lead < 0x80 || extra > 0;
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
            valid = (next & 0xC0) == 0x80;
            c = c << 6 | (next & 0x3F);
        }
        if (valid) {
            out.push_back(c);
            i += 1 + extra;
        } else {
            out.push_back(0xDC00 | lead);    // as Python's surrogateescape keeps such a byte
            ++i;
        }
    }
    return out;
}

struct CharSet {
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;   // a single character is lo == hi

    bool Contains(char32_t c) const {
        bool in = false;
        for (const auto& [lo, hi] : ranges) in = in || (lo <= c && c <= hi);
        return in != negated;
    }
};

struct Token {
    enum Kind { kLiteral, kAny, kStar, kSet };
    explicit Token(Kind k, char32_t c = 0) : kind(k), literal(c) {}

    Kind kind;
    char32_t literal;
    CharSet set;
};

std::vector<Token> Compile(const std::u32string& pattern) {
    std::vector<Token> tokens;
    const size_t n = pattern.size();
    for (size_t i = 0; i < n;) {
        const char32_t c = pattern[i++];
        if (c == U'*') {
            if (tokens.empty() || tokens.back().kind != Token::kStar) tokens.emplace_back(Token::kStar);
        } else if (c == U'?') {
            tokens.emplace_back(Token::kAny);
        } else if (c == U'[') {
            // The set ends at the first ']' after an optional '!' and an optional
            // leading ']' (which is then a member).
            size_t j = i;
            if (j < n && pattern[j] == U'!') ++j;
            if (j < n && pattern[j] == U']') ++j;
            while (j < n && pattern[j] != U']') ++j;
            if (j >= n) {
                tokens.emplace_back(Token::kLiteral, c);
                continue;
            }
            Token token(Token::kSet);
            size_t k = i;
            if (pattern[k] == U'!') {
                token.set.negated = true;
                ++k;
            }
            // "a-z" is a range (empty when reversed); a '-' first or last is a member.
            while (k < j) {
                if (k + 2 < j && pattern[k + 1] == U'-') {
                    token.set.ranges.emplace_back(pattern[k], pattern[k + 2]);
                    k += 3;
                } else {
                    token.set.ranges.emplace_back(pattern[k], pattern[k]);
                    ++k;
                }
            }
            tokens.push_back(std::move(token));
            i = j + 1;
        } else {
            tokens.emplace_back(Token::kLiteral, c);
        }
    }
    return tokens;
}

bool MatchesOne(const Token& token, char32_t c) {
    switch (token.kind) {
    case Token::kLiteral: return token.literal == c;
    case Token::kAny: return true;
    case Token::kSet: return token.set.Contains(c);
    case Token::kStar: break;
    }
    return false;
}

} // namespace

bool MatchesPattern(std::string_view pattern, std::string_view path) {
    const std::vector<Token> tokens = Compile(CodePoints(pattern));
    const std::u32string text = CodePoints(path);
    // Every token but '*' takes one character, so on a mismatch it is enough to
    // let the latest '*' take one more character and try again from there.
    size_t t = 0, p = 0;
    size_t starToken = std::u32string::npos, starText = 0;
    while (p < text.size()) {
        if (t < tokens.size() && tokens[t].kind == Token::kStar) {
            starToken = t++;
            starText = p;
        } else if (t < tokens.size() && MatchesOne(tokens[t], text[p])) {
            ++t;
            ++p;
        } else if (starToken != std::u32string::npos) {
            t = starToken + 1;
            p = ++starText;
        } else {
            return false;
        }
    }
    while (t < tokens.size() && tokens[t].kind == Token::kStar) ++t;
    return t == tokens.size();
}

} // namespace zrlpack::skin
