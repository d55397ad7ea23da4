// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/services/number_text.h"

namespace sim {

// Turns text into an unsigned 64-bit value, or a fault when it is empty, has a character outside
// the radix, or does not fit. A 0x prefix forces radix 16 whatever base says and is cut off first,
// so "0x" alone is notANumber.
ParsedNumber parseNumberText(const std::string& text, NumberBase base) {
    const bool prefixed = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const uint64_t radix = prefixed || base == NumberBase::hex ? 16 : 10;
    const std::string digits = prefixed ? text.substr(2) : text;
    ParsedNumber number;
    if (text.empty()) number.fault = NumberFault::missing;
    else if (digits.empty()) number.fault = NumberFault::notANumber;
    for (char c : digits) {
        uint64_t digit = radix;
        if (c >= '0' && c <= '9') digit = static_cast<uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<uint64_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<uint64_t>(c - 'A' + 10);
        if (digit >= radix) return {0, NumberFault::notANumber};
        // Tests before multiplying, so value cannot wrap. The loop goes on after an overflow
        // because a later bad character still turns the fault into notANumber.
        if (number.value > (UINT64_MAX - digit) / radix) number.fault = NumberFault::tooLarge;
        else number.value = number.value * radix + digit;
    }
    return number;
}

}  // namespace sim
