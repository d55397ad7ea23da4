// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up on the board: what it leaves in the program's record and in the
// interrupt vectors by the time the warning waits for its first key. The
// screens it draws and the keys that end it are the scenario tables'
// (tests/app/screens_test.cpp).
#include <gtest/gtest.h>

#include "app/startup.h"
#include "console/program_state.h"
#include "sim/run/native_platform.h"
#include "support/core_on_board.h"

namespace {

uint32_t dword(const uint8_t* ram, uint32_t at) {
    return ram[at] | ram[at + 1] << 8 | ram[at + 2] << 16 | uint32_t(ram[at + 3]) << 24;
}

TEST(StartUp, FixesTheRecordAndInstallsTheHandlers) {
    sim::BoardConfig config;
    config.videoMode = 0x13;
    support::CoreOnBoard core(config);
    core.board.setInterrupts(false);  // as the platform enters programMain
    const LoadInfo load{0x1000, 0x20000, 0x12340100, 0x12340200};
    ASSERT_EQ(core.callMain([&load](DosBios& dosBios, MachinePort& port) {
        programMain(dosBios, port, load);
    }), sim::RunEnd::waitingKey);  // on the warning
    EXPECT_EQ(programState.pspSegment, 0x1000);
    EXPECT_EQ(programState.workImage, 0x20000u);
    EXPECT_EQ(programState.savedImage, 0x40000u);
    EXPECT_STREQ(programState.backupName, "");
    EXPECT_STREQ(programState.biosName, "");
    EXPECT_EQ(programState.savedVideoMode, 0x13);
    EXPECT_EQ(programState.savedBreakVector, core.pc.dos.originalVector(0x23));
    EXPECT_EQ(programState.savedCriticalVector, core.pc.dos.originalVector(0x24));
    EXPECT_EQ(dword(core.board.ram(), 0x8C), 0x12340100u);
    EXPECT_EQ(dword(core.board.ram(), 0x90), 0x12340200u);
    EXPECT_EQ(core.board.cursorCell(), 2000);
    EXPECT_TRUE(core.board.interrupts());
    EXPECT_TRUE(core.board.violations().empty());
}

}  // namespace
