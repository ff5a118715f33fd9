// The message of the PackError an action throws, for tests that compare it.
#pragma once

#include "packerror.h"

#include <functional>
#include <string>

namespace zrlpack::test_support {

// "(no error)" when the action does not throw.
inline std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const PackError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace zrlpack::test_support
