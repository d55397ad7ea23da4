// SPDX-License-Identifier: GPL-2.0-or-later
// Where the BIOS keeps its state in the data area at segment 40h: the board's
// own devices read the video mode there, as the BIOS and the programs do.
// What the program reads there too is named once, in platform/.
#pragma once
#include <cstdint>

#include "platform/bios_data_area.h"

namespace sim {

enum : uint32_t {
    bdaEquipment = biosEquipment,
    bdaKeyboardFlags = biosKeyboardFlags,
    bdaVideoMode = 0x449,
    bdaCursorShape = biosCursorShape,
};

}  // namespace sim
