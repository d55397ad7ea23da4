// SPDX-License-Identifier: GPL-2.0-or-later
// Where the PC BIOS keeps its state, in the data area at segment 40h: the
// places the program reads or sets there, and the bits it tests in them.
// The virtual board's BIOS keeps its data area by the same names.
#pragma once
#include <stdint.h>

enum : uint32_t {
    biosEquipment = 0x410,
    biosKeyboardFlags = 0x417,
    biosCursorShape = 0x460,  // a word: end line low, start line high
};

// The equipment word's video bits: both set for an 80-column monochrome adapter.
enum : uint8_t {
    equipmentVideoBits = 0x30,
    equipmentMonochrome = 0x30,
};

// The first keyboard flags byte.
enum : uint8_t {
    keyFlagCtrl = 0x04,    // held
    keyFlagInsert = 0x80,  // toggled: the Insert state
};
