// Scenario runs on both targets (sim/scenario.h): the core compiled for the
// host, and the real FLASHLDR.EXE on the emulated 386. Every outcome but
// stackLow must agree.
#pragma once
#include "sim/scenario.h"

namespace scenario {

// Runs natively and, where FLASHLDR.EXE has been built, emulated; records a test
// failure for every difference; gives the native outcome.
Outcome runOnBothTargets(const Scenario& scenario);

bool emulatedTargetAvailable();

}  // namespace scenario
