// SPDX-License-Identifier: GPL-2.0-or-later
// The BIOS and DOS services that the emulated program's INT 10h, 16h and 21h
// reach: the call's registers read, the simulated BIOS or DOS asked, its
// answer written back into the registers as the real one would.
#pragma once
#include <cstdint>

#include "sim/emulator/registers.h"

namespace sim {

struct VirtualPc;

// A number or function without a service is a violation of the board.
void serveInterrupt(uint32_t number, const Registers& regs, VirtualPc& pc);

}  // namespace sim
