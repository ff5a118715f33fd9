// A small strict JSON reader (RFC 8259) for zrlpack's own files: objects,
// arrays, strings with every escape (surrogate pairs from \uXXXX joined into
// UTF-8), numbers as double, true, false and null. No comments or trailing
// commas. Every value keeps where it starts, so later checks can point at it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zrlpack::project {

struct JsonMember;

struct JsonValue {
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

    Kind kind = Kind::kNull;
    bool boolean = false;
    double number = 0;
    std::string text;                   // a string's UTF-8
    std::vector<JsonValue> items;       // an array's values
    std::vector<JsonMember> members;    // an object's members in document order; keys are unique
    int line = 0, column = 0;           // from 1; columns count characters
};

struct JsonMember {
    std::string key;
    int line = 0, column = 0;           // where the key starts
    JsonValue value;
};

// Throws PackError "<displayName>:<line>:<column>: <what was expected>" for a
// document that is not valid JSON, is not UTF-8, repeats a key in an object or
// nests deeper than 64 levels.
JsonValue ParseJson(std::string_view text, const std::string& displayName);

// "<displayName>:<line>:<column>: " for a message about a value.
std::string JsonPosition(const std::string& displayName, int line, int column);

} // namespace zrlpack::project
