// SPDX-License-Identifier: GPL-2.0-or-later
// Scenario runs on both targets (sim/scenario/scenario.h): the core compiled for the
// host, and the real FLASHLDR.EXE on the emulated 386. Every outcome but
// stackLow must agree.
#pragma once
#include "sim/scenario/scenario.h"

namespace scenario {

// Runs natively and, unless FLASHLDR_NATIVE_ONLY=1, emulated; records a test
// failure for every difference; gives the native outcome.
Outcome runOnBothTargets(const Scenario& scenario);

// False with FLASHLDR_NATIVE_ONLY=1; a missing FLASHLDR.EXE is a test failure.
bool emulatedTargetAvailable();

}  // namespace scenario
