// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/two_targets.h"

#include <gtest/gtest.h>

namespace scenario {

namespace fs = std::filesystem;

namespace {

void expectSame(const Outcome& native, const Outcome& emulated) {
    const sim::RunResult& a = native.result;
    const sim::RunResult& b = emulated.result;
    EXPECT_EQ(sim::runEndName(a.end), sim::runEndName(b.end)) << "ending";
    EXPECT_EQ(a.exitCode, b.exitCode);
    EXPECT_EQ(a.screenText(), b.screenText()) << "screen";
    EXPECT_EQ(a.attrText(), b.attrText()) << "attributes";
    EXPECT_EQ(a.videoMode, b.videoMode);
    EXPECT_EQ(a.cursorCell, b.cursorCell);
    EXPECT_EQ(a.cursorShape, b.cursorShape);
    EXPECT_EQ(a.insert, b.insert);
    EXPECT_EQ(a.interrupts, b.interrupts);
    EXPECT_EQ(a.vectorsRestored, b.vectorsRestored);
    EXPECT_EQ(a.xbcs, b.xbcs);
    EXPECT_EQ(a.a20, b.a20);
    EXPECT_EQ(a.cmos, b.cmos) << "CMOS";
    EXPECT_TRUE(a.flash == b.flash) << "flash contents differ";
    EXPECT_EQ(a.floppyWrites, b.floppyWrites);
    EXPECT_EQ(a.counts.ioDelay, b.counts.ioDelay);
    EXPECT_EQ(a.counts.flushCaches, b.counts.flushCaches);
    EXPECT_EQ(a.counts.eraseAddresses, b.counts.eraseAddresses);
    EXPECT_EQ(a.counts.programmed, b.counts.programmed);
    EXPECT_EQ(a.counts.statusReads, b.counts.statusReads);
    EXPECT_EQ(a.counts.dosCallsWithInterruptsOff, b.counts.dosCallsWithInterruptsOff);
    EXPECT_EQ(a.counts.steps, b.counts.steps);
    EXPECT_EQ(a.violations, b.violations);
    EXPECT_TRUE(native.files == emulated.files) << "disk contents differ";
    EXPECT_TRUE(native.links == emulated.links) << "links on the disk differ";
}

}  // namespace

// The tests' build always builds FLASHLDR.EXE first, so a missing one is a
// fault of the build, never a skip; only FLASHLDR_NATIVE_ONLY=1 leaves it out.
bool emulatedTargetAvailable() {
    const char* only = std::getenv("FLASHLDR_NATIVE_ONLY");
    if (only && *only == '1') return false;
    if (fs::exists(flashldrExe())) return true;
    ADD_FAILURE() << flashldrExe() << " is missing";
    return false;
}

Outcome runOnBothTargets(const Scenario& scenario) {
    Outcome native = runScenario(scenario, Target::native);
    const char* slow = std::getenv("FLASHLDR_SLOW_EMULATED");
    bool skipSlow = scenario.slowWhenEmulated && !(slow && *slow == '1');
    if (emulatedTargetAvailable() && !skipSlow) {
        SCOPED_TRACE("emulated FLASHLDR.EXE against the native run");
        expectSame(native, runScenario(scenario, Target::emulated));
    }
    return native;
}

}  // namespace scenario
