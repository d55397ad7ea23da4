// SPDX-License-Identifier: GPL-2.0-or-later
// Numbers in the simulator's messages and fault names: upper-case hex
// figures, at least digits of them, with no prefix (callers write "0x" or "h"
// where they want one).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace sim {

inline std::string hex(uint32_t value, int digits = 1) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

}  // namespace sim
