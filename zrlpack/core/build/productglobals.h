// Values handed to the configuration script: assignments appended after the
// team's own lines, so one template serves many products.
#pragma once

#include "build/buildplan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zrlpack {

// `source` with the overrides given (global_product_name, global_version,
// global_company_name) and global_payload_size when the payload size is known.
// Lines are only appended, so error line numbers stay those of the team's file.
std::string WithProductGlobals(std::string_view source, const ScriptOverrides& overrides,
                               std::optional<uint64_t> payloadSize);

// A Lua string literal that reads back as exactly `text` (any bytes).
std::string LuaStringLiteral(std::string_view text);

} // namespace zrlpack
