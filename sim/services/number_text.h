// SPDX-License-Identifier: GPL-2.0-or-later
// A number as the board tool's options and faults write it: decimal or
// 0x-prefixed hex (or, for NumberBase::hex, hex with or without 0x), nothing
// but its digits: no sign, no blank, no second prefix.
#pragma once
#include <cstdint>
#include <string>

namespace sim {

enum class NumberBase { decimalOrHex, hex };
enum class NumberFault { none, missing, notANumber, tooLarge };
struct ParsedNumber {
    uint64_t value = 0;
    NumberFault fault = NumberFault::none;
};
ParsedNumber parseNumberText(const std::string& text, NumberBase base);

}  // namespace sim
