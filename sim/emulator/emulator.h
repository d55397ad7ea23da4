// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated 386's runner: FLASHLDR.EXE on the virtual PC.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/emulator/run_pulse.h"

namespace sim {

struct VirtualPc;

// Returns when the board has ended the run; stackLow receives the lowest
// stack offset seen.
void runExecutable(VirtualPc& pc, const std::vector<uint8_t>& exe,
                   std::optional<uint32_t>& stackLow, RunPulse& pulse);

}  // namespace sim
