// SPDX-License-Identifier: GPL-2.0-or-later
// Program entry and the program's only way back to DOS.
#pragma once
#include <stdint.h>
#include "platform/binding.h"

// What the platform layer knows and the core cannot: where the load image ends
// and the far addresses (segment high, offset low) of the two DOS handlers.
struct LoadInfo {
    uint16_t pspSegment;
    uint32_t loadImageEnd;  // linear, a multiple of 16
    uint32_t breakHandler;
    uint32_t criticalErrorHandler;
};

// The part of the record start-up fills from the load before anything else:
// the program segment prefix, the two image buffers above the load image, no
// names yet.
void startRecord(const LoadInfo& load);

// Entered with interrupts off, string operations upwards and the program's own
// stack in force; binds the platform first and never returns.
[[noreturn]] void programMain(BoundDos& dosBios, BoundMachine& port, const LoadInfo& load);

[[noreturn]] void exitProgram();
