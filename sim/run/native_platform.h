// SPDX-License-Identifier: GPL-2.0-or-later
// The program's core compiled for the host, bound to the virtual PC. The
// program's own endings (exit, reset, halt, a headless wait with no keys left)
// unwind straight back to runNative, however deep the call.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/dos_bios.h"
#include "platform/machine.h"
#include "sim/emulator/emulator_loader.h"

struct LoadInfo;  // app/startup.h, which needs the core's binding on the include path

namespace sim {

// Where the native run pretends DOS loaded the program: the lowest program
// segment prefix of the emulated run (sim/emulator/emulator_loader.h).
enum : uint32_t {
    nativeLoadImageEnd = (programPspSegment + 0x10) * 16 + 0x4000,
    nativeBreakHandler = ((programPspSegment + 0x10) << 16) | 0x0010,
    nativeCriticalErrorHandler = ((programPspSegment + 0x10) << 16) | 0x0020,
};

struct VirtualPc;

// What DOS would have done before the native program starts: the record zero
// as in the load image, the program segment prefix built. Gives the load.
LoadInfo loadNatively(VirtualPc& pc);

// Calls code of the core on pc bound as runNative binds the whole program
// (runNative is this call with programMain); returns when the call returns or
// the board ends the run. Tests call single routines of the core this way.
void runNativeCall(VirtualPc& pc, const std::function<void(DosBios&, MachinePort&)>& call);

}  // namespace sim
