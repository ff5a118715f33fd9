// The one error type of zrlpack: a message a product team can act on
// ("recipe/instscript.lua:12: '=' expected near 'x'"). The command prints it
// on standard error and exits non-zero.
#pragma once

#include <stdexcept>
#include <string>

namespace zrlpack {

class PackError : public std::runtime_error {
public:
    explicit PackError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace zrlpack
