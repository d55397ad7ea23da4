// SPDX-License-Identifier: GPL-2.0-or-later
// Numbers as the tool's reports for people write them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/services/hex.h"

namespace flashsim {

// 0x-prefixed upper-case hex of at least `digits` digits: 0x1FFF0.
inline std::string hexFigure(uint32_t value, int digits) { return "0x" + sim::hex(value, digits); }

// Bytes as two hex digits each, separated by blanks: "EA 5B E0 00 F0".
inline std::string hexBytes(const uint8_t* bytes, size_t count) {
    std::string out;
    char text[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, i ? " %02X" : "%02X", bytes[i]);
        out += text;
    }
    return out;
}

// Thousands set apart: 131,072. Built forwards a digit at a time: inserting
// into the string in place made GCC's -O3 see an overlapping copy that cannot
// happen (-Wrestrict).
inline std::string withCommas(uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace flashsim
