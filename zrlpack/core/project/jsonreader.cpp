/*
 * Parses JSON by recursive descent over a byte view, using one Parser per document. Value
 * dispatches on the first character to Object, Array, String, Number or a literal, and each call
 * advances the shared position pos_. Line and line start are updated only while skipping
 * whitespace; that is enough because raw newlines are rejected inside strings. Column counts UTF-8
 * characters from the line start. Every error throws PackError with the current line and column,
 * and some paths first move pos_ back so the column points at the start of the bad token.
 */
#include "project/jsonreader.h"

#include "packerror.h"

#include <charconv>
#include <cstdint>

namespace zrlpack::project {
namespace {

// This counts nested arrays and objects: 64 levels pass and the 65th fails.
constexpr int kMaxDepth = 64;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Encodes a code point below 0x110000 as one to four bytes; callers have already excluded
// surrogates. For example, U+1F600 gives F0 9F 98 80.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The length of the valid UTF-8 sequence starting at text[0] (not overlong,
// no surrogates, at most U+10FFFF), or 0.
size_t Utf8SequenceLength(std::string_view text) {
    // b yields 0 past the end of the text, so a sequence cut short fails its tail check instead of
    // reading out of range.
    const auto b = [&text](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
    const unsigned char lead = b(0);
    const auto tail = [&b](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) { return b(i) >= lo && b(i) <= hi; };
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // The second-byte range narrows after E0, ED, F0 and F4. This rules out overlong forms,
        // the surrogates U+D800 to U+DFFF and code points above U+10FFFF.
        const bool second = lead == 0xE0 ? tail(1, 0xA0) : lead == 0xED ? tail(1, 0x80, 0x9F) : tail(1);
        return second && tail(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const bool second = lead == 0xF0 ? tail(1, 0x90) : lead == 0xF4 ? tail(1, 0x80, 0x8F) : tail(1);
        return second && tail(2) && tail(3) ? 4 : 0;
    }
    return 0;
}

class Parser {
public:
    Parser(std::string_view text, const std::string& displayName) : s_(text), displayName_(displayName) {
        // Skipping the byte order mark also moves the line start, so columns on the first line do
        // not count it.
        if (s_.starts_with("\xEF\xBB\xBF")) pos_ = lineStart_ = 3;
    }

    JsonValue Document() {
        JsonValue value = Value(0);
        SkipSpace();
        if (pos_ < s_.size()) Fail("expected the end of the document");
        return value;
    }

private:
    int Column() const {
        int column = 1;
        // Adds one for each byte that is not a continuation byte (10xxxxxx), so a multi-byte
        // character counts once.
        for (size_t i = lineStart_; i < pos_; ++i) column += (static_cast<unsigned char>(s_[i]) & 0xC0) != 0x80;
        return column;
    }
    [[noreturn]] void Fail(const std::string& message) const {
        throw PackError(JsonPosition(displayName_, line_, Column()) + message);
    }
    char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
    bool AtEnd() const { return pos_ >= s_.size(); }

    void SkipSpace() {
        for (; !AtEnd(); ++pos_) {
            const char c = s_[pos_];
            if (c == '\n') {
                ++line_;
                lineStart_ = pos_ + 1;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                return;
            }
        }
    }

    JsonValue Value(int depth) {
        SkipSpace();
        JsonValue v;
        v.line = line_;
        // The position is recorded after leading whitespace, at the value's first character.
        v.column = Column();
        const char c = Peek();
        if (c == '{' || c == '[') {
            if (depth >= kMaxDepth) Fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
            c == '{' ? Object(v, depth + 1) : Array(v, depth + 1);
        } else if (c == '"') {
            v.kind = JsonValue::Kind::kString;
            v.text = String();
        } else if (c == '-' || IsDigit(c)) {
            v.kind = JsonValue::Kind::kNumber;
            v.number = Number();
        } else if (Word("true") || Word("false")) {
            v.kind = JsonValue::Kind::kBool;
            v.boolean = c == 't';
        } else if (Word("null")) {
            v.kind = JsonValue::Kind::kNull;
        } else {
            Fail(AtEnd() ? "expected a value, found the end of the document" : "expected a value");
        }
        return v;
    }

    bool Word(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    void Object(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::kObject;
        ++pos_;
        SkipSpace();
        if (Peek() == '}') {
            ++pos_;
            return;
        }
        for (;;) {
            SkipSpace();
            if (Peek() != '"') Fail("expected a key in double quotes");
            JsonMember member;
            member.line = line_;
            member.column = Column();
            member.key = String();
            // Each key is compared with every earlier key of the same object. The error points at
            // the repeat and names the line of the first.
            for (const JsonMember& earlier : v.members) {
                if (earlier.key == member.key) {
                    throw PackError(JsonPosition(displayName_, member.line, member.column) + "duplicate key \"" +
                                    member.key + "\" (first at line " + std::to_string(earlier.line) + ")");
                }
            }
            SkipSpace();
            if (Peek() != ':') Fail("expected ':'");
            ++pos_;
            // Members are parsed at the object's depth, so each nested container adds exactly one
            // level.
            member.value = Value(depth);
            v.members.push_back(std::move(member));
            SkipSpace();
            if (Peek() == '}') break;
            if (Peek() != ',') Fail("expected ',' or '}'");
            ++pos_;
        }
        ++pos_;
    }

    void Array(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::kArray;
        ++pos_;
        SkipSpace();
        if (Peek() == ']') {
            ++pos_;
            return;
        }
        for (;;) {
            v.items.push_back(Value(depth));
            SkipSpace();
            if (Peek() == ']') break;
            if (Peek() != ',') Fail("expected ',' or ']'");
            ++pos_;
        }
        ++pos_;
    }

    // Checks JSON's number grammar by hand: no leading '+', no leading zeros, and digits required
    // after '.' and in the exponent. It then converts exactly the checked span with from_chars.
    double Number() {
        const size_t start = pos_;
        if (Peek() == '-') ++pos_;
        if (Peek() == '0') {
            ++pos_;
            if (IsDigit(Peek())) Fail("a number may not start with 0");
        } else if (IsDigit(Peek())) {
            while (IsDigit(Peek())) ++pos_;
        } else {
            Fail("expected a digit");
        }
        if (Peek() == '.') {
            ++pos_;
            if (!IsDigit(Peek())) Fail("expected a digit after '.'");
            while (IsDigit(Peek())) ++pos_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++pos_;
            if (Peek() == '+' || Peek() == '-') ++pos_;
            if (!IsDigit(Peek())) Fail("expected a digit in the exponent");
            while (IsDigit(Peek())) ++pos_;
        }
        double value = 0;
        const auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + pos_, value);
        // A value such as 1e999 is out of range for double. pos_ goes back so the error column is
        // the number's first character.
        if (ec != std::errc() || end != s_.data() + pos_) {
            pos_ = start;
            Fail("number out of range");
        }
        return value;
    }

    uint32_t Hex4() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i, ++pos_) {
            const char c = Peek();
            // Peek returns '\0' at the end, which is not a hex digit, so a truncated escape fails
            // here.
            const int digit = IsDigit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) Fail("expected four hex digits after \\u");
            value = value << 4 | static_cast<uint32_t>(digit);
        }
        return value;
    }

    std::string String() {
        ++pos_;   // the opening quote
        std::string out;
        for (;;) {
            if (AtEnd()) Fail("unterminated string");
            const char c = s_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            // Raw bytes below 0x20, including newline and tab, must be written as escapes.
            if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string (write it as an escape)");
            if (c != '\\') {
                const size_t length = Utf8SequenceLength(s_.substr(pos_));
                if (length == 0) Fail("invalid UTF-8");
                out.append(s_.substr(pos_, length));
                pos_ += length;
                continue;
            }
            // escape keeps the backslash's position so that error columns point at it.
            const size_t escape = pos_++;
            switch (AtEnd() ? '\0' : s_[pos_++]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': out += UnicodeEscape(escape); break;
            default: pos_ = escape; Fail("invalid escape in a string");
            }
        }
    }

    // \uXXXX, or a pair of them for a character beyond U+FFFF.
    std::string UnicodeEscape(size_t escape) {
        uint32_t c = Hex4();
        if (c >= 0xD800 && c <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
            const size_t second = pos_;
            pos_ += 2;
            const uint32_t low = Hex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            } else {
                pos_ = second;   // the high half stays unpaired
            }
        }
        // A lone surrogate of either half fails here, including a high half whose next escape is
        // not a low half. The error carries the column of the first backslash.
        if (c >= 0xD800 && c <= 0xDFFF) {
            pos_ = escape;
            Fail("unpaired surrogate in \\u escape");
        }
        std::string utf8;
        AppendUtf8(utf8, c);
        return utf8;
    }

    // s_ and displayName_ refer to the caller's text and name, so both must outlive the parser, as
    // they do for the temporary in ParseJson.
    std::string_view s_;
    const std::string& displayName_;
    size_t pos_ = 0;
    size_t lineStart_ = 0;
    int line_ = 1;
};

} // namespace

// Line and column are 1-based, as the parser records them.
std::string JsonPosition(const std::string& displayName, int line, int column) {
    return displayName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

JsonValue ParseJson(std::string_view text, const std::string& displayName) {
    return Parser(text, displayName).Document();
}

} // namespace zrlpack::project
