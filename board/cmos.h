// SPDX-License-Identifier: GPL-2.0-or-later
// The CMOS RAM behind its index and data ports.
#pragma once
#include <stdint.h>

enum : uint16_t {
    cmosIndexPort = 0x70,
    cmosDataPort = 0x71,
};
enum : uint8_t {
    cmosNmiMask = 0x80,          // bit 7 of the index masks the NMI
    // Registers 0x0E to 0x7F lose their contents; the clock below and the
    // century byte keep theirs.
    cmosFirstCleared = 0x0E,
    cmosLastCleared = 0x7F,
    cmosCentury = 0x32,
};

void clearCmos();
