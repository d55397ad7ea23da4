// SPDX-License-Identifier: GPL-2.0-or-later
// PROBE.EXE's step from startup.S into the probe.
#include "probe/real_mode_setting.h"

namespace {

constinit RealModeDosBios realModeDos;
constinit RealModeMachinePort realModeMachine;

}  // namespace

void dosEntry(uint32_t pspSegment) {
    const ProbeSetting setting = realModeSetting(pspSegment, ProbeSink::dosFile);
    realModeMachine.interruptsOn();  // startup.S leaves them off
    runProbe(realModeDos, realModeMachine, setting);
    realModeDos.exitProcess(0);
}
