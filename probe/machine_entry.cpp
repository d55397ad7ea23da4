// SPDX-License-Identifier: GPL-2.0-or-later
// The machine probe's step from startup.S. The same load image runs from the
// boot floppy, where the boot sector hands over segment 0 in place of a PSP
// and the log goes to the debug console port, and as PROBEPC.EXE under DOS
// (the virtual board's), where it goes to the log file.
#include "probe/real_mode_setting.h"

namespace {

constinit RealModeDosBios realModeDos;
constinit RealModeMachinePort realModeMachine;

}  // namespace

void dosEntry(uint32_t pspSegment) {
    const ProbeSink sink = pspSegment == 0 ? ProbeSink::debugPort : ProbeSink::dosFile;
    const ProbeSetting setting = realModeSetting(pspSegment, sink);
    realModeMachine.interruptsOn();  // startup.S leaves them off
    runMachineProbe(realModeDos, realModeMachine, setting);
    realModeMachine.halt();
}
