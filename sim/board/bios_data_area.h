// Where the BIOS keeps its state in the data area at segment 40h: the board's
// own devices read the video mode there, as the BIOS and the programs do.
#pragma once
#include <cstdint>

namespace sim {

enum : uint32_t {
    bdaEquipment = 0x410,
    bdaKeyboardFlags = 0x417,
    bdaVideoMode = 0x449,
    bdaCursorShape = 0x460,
};

}  // namespace sim
