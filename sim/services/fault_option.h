// SPDX-License-Identifier: GPL-2.0-or-later
// The board tool's --fault: one grammar for the faults of the flash part and
// those of the simulated DOS's disk.
#pragma once
#include <string>
#include <vector>

#include "sim/board/board_config.h"
#include "sim/services/disk_fault.h"

namespace sim {

// Parses one --fault SPEC: a fault of the flash part joins board's, one of the
// disk joins disk, the simulated DOS's. Throws std::invalid_argument with a
// one-line reason.
void addFault(BoardConfig& board, std::vector<DiskFault>& disk, const std::string& fault);

}  // namespace sim
