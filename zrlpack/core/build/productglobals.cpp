// Appending the metadata assignments to the configuration script.
#include "build/productglobals.h"

#include <cstdio>

namespace zrlpack {

std::string LuaStringLiteral(std::string_view text) {
    std::string literal = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            // Three digits always, so a following digit is never read into the escape.
            char escape[5];
            // Five bytes hold a backslash, three digits and the terminator, and these bytes are
            // below 0x80, so three digits always suffice. For example, a tab becomes \009 and a
            // newline \010.
            std::snprintf(escape, sizeof escape, "\\%03u", byte);
            literal += escape;
        } else {
            literal += c;   // UTF-8 passes through as bytes
        }
    }
    return literal + "\"";
}

std::string WithProductGlobals(std::string_view source, const ScriptOverrides& overrides,
                               std::optional<uint64_t> payloadSize) {
    std::string result(source);
    // A newline is added when the source lacks a final one, so the first assignment starts its own
    // line. An empty source gets none.
    if (!result.empty() && result.back() != '\n') result += '\n';
    result += "-- Set by zrlpack.\n";
    // An unset override writes no line, so the script's own value stands.
    const auto assign = [&result](const char* global, const std::optional<std::string>& value) {
        if (value) result += std::string(global) + " = " + LuaStringLiteral(*value) + "\n";
    };
    assign("global_product_name", overrides.productName);
    assign("global_version", overrides.version);
    assign("global_company_name", overrides.publisher);
    // The size is written unquoted, for example "global_payload_size = 1048576", so Lua reads it
    // as a number.
    if (payloadSize) result += "global_payload_size = " + std::to_string(*payloadSize) + "\n";
    return result;
}

} // namespace zrlpack
