// SPDX-License-Identifier: GPL-2.0-or-later
// The cursor shapes the name field sets: the colour mode's as the BIOS sets
// it, and the overtype block from scan line 1 down to the same end line.
#pragma once
#include <cstdint>

namespace support {
inline constexpr uint16_t insertShape = 0x0607, overtypeShape = 0x0107;
}  // namespace support
