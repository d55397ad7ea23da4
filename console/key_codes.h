// SPDX-License-Identifier: GPL-2.0-or-later
// The keys the program tells apart, as the enhanced keyboard services give
// them: the scan code in the high byte, the character in the low. A grey key
// of the extended keyboard gives 0xE0 where its keypad twin gives 0.
#pragma once
#include "platform/dos_bios.h"

enum : KeyCode {
    keyMainEnter = 0x1C0D,  // the main keyboard's Enter; the keypad's differs
    keypadEnter = 0xE00D,
    keyLowerO = 0x186F,
    keyLowerK = 0x256B,
    keyUp = 0x4800, keyGreyUp = 0x48E0,
    keyDown = 0x5000, keyGreyDown = 0x50E0,
    keyRight = 0x4D00, keyGreyRight = 0x4DE0,
    keyLeft = 0x4B00, keyGreyLeft = 0x4BE0,
    keyHome = 0x4700, keyGreyHome = 0x47E0,
    keyCtrlHome = 0x7700, keyGreyCtrlHome = 0x77E0,
    keyEnd = 0x4F00, keyGreyEnd = 0x4FE0,
    keyCtrlEnd = 0x7500, keyGreyCtrlEnd = 0x75E0,
    keyDelete = 0x5300, keyGreyDelete = 0x53E0,
};
