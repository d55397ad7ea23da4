// Program entry, the platform binding and the program's only way back to DOS.
#pragma once
#include <stdint.h>
#include "platform/dos_bios.h"
#include "platform/machine.h"

// What the platform layer knows and the core cannot: where the load image ends
// and the far addresses (segment high, offset low) of the two DOS handlers.
struct LoadInfo {
    uint16_t pspSegment;
    uint32_t loadImageEnd;  // linear, a multiple of 16
    uint32_t breakHandler;
    uint32_t criticalErrorHandler;
};

DosBios& dos();
MachinePort& machine();

// The binding behind dos() and machine(); programMain makes it first.
void bindPlatform(DosBios& dosBios, MachinePort& port);

// Entered with interrupts off, string operations upwards and the program's own
// stack in force (start-up steps 1 and 2 are the platform's); never returns.
[[noreturn]] void programMain(DosBios& dosBios, MachinePort& port, const LoadInfo& load);

[[noreturn]] void exitProgram();
