// SPDX-License-Identifier: GPL-2.0-or-later
// The two floppy controllers' digital output registers.
#pragma once
#include <stdint.h>

enum : uint16_t {
    floppyPrimaryDor = 0x3F2,
    floppySecondaryDor = 0x372,
};
enum : uint8_t { floppyHoldInReset = 0x00 };  // motors off, controller in reset

void stopFloppyControllers();
