#pragma once

#include <cstdio>
#include <cstdlib>

namespace zelmor::fuzz {

// Stops the run when a property of the code under test does not hold: libFuzzer keeps the input
// that got here as a crash, and the message says which property broke.
inline void Require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}

} // namespace zelmor::fuzz
