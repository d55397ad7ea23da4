// SPDX-License-Identifier: GPL-2.0-or-later
// Power-on contents for a board that brings none of its own: a flash image
// that looks like a system BIOS and a CMOS RAM as such a BIOS leaves it.
#pragma once
#include <cstdint>
#include <vector>

namespace sim {

std::vector<uint8_t> demoFlashImage();  // 131,072 bytes, the same every time
std::vector<uint8_t> demoCmos();        // 128 bytes

}  // namespace sim
