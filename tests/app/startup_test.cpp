#include <gtest/gtest.h>

#include <cstring>

#include "app/startup.h"
#include "console/program_state.h"
#include "support/fake_platform.h"

namespace {

using Trace = std::vector<std::string>;
enum : KeyCode { LowerO = 0x186F, LowerK = 0x256B, Enter = 0x1C0D };

struct StartupTest : ::testing::Test {
    fake::FakePlatform platform;
    fake::FakeMachine& machine = platform.machine;
    fake::FakeDos& dos = platform.dos;
    LoadInfo load{0x1000, 0x20000, 0x12340100, 0x12340200};

    void SetUp() override {
        machine.interrupts = false;
        machine.ram[0x8C] = 0xAA, machine.ram[0x8F] = 0xF0;
        machine.ram[0x90] = 0xBB, machine.ram[0x93] = 0xF0;
        // A board on which the checks pass, for runs that get past the risk screen.
        machine.poke16(0x10002, 0x9000);
        machine.setPci(7, 0x00, 0x122E8086);
        dos.videoMode = 0x13;
    }
    fake::RunEnd run() {
        return fake::guarded([&] { programMain(dos, machine, load); });
    }
    uint32_t vector(uint32_t slot) const {
        return machine.peek16(slot) | uint32_t(machine.peek16(slot + 2)) << 16;
    }
    bool echoed(uint8_t column, char character) const {
        for (const auto& write : machine.cellLog)
            if (write.cell == 19 * 80 + column && write.character == character &&
                write.attribute == 0x07)
                return true;
        return false;
    }
};

TEST_F(StartupTest, TheEquipmentBitsChooseTheProfileAndTheStartModeComesBack) {
    struct { uint8_t equipment; bool mono; } cases[] = {
        {0x30, true}, {0x00, false}, {0x10, false}, {0x20, false}, {0xFF, true}, {0xEF, false},
    };
    for (auto c : cases) {
        SCOPED_TRACE(int(c.equipment));
        dos.modesSet.clear();
        dos.videoMode = 0x13;
        machine.ram[0x410] = c.equipment;
        dos.type({0x184F});
        ASSERT_EQ(run(), fake::RunEnd::exited);
        EXPECT_EQ(dos.exitCode, 0);
        EXPECT_EQ(dos.modesSet, (std::vector<uint8_t>{uint8_t(c.mono ? 7 : 3), 0x13}));
        EXPECT_EQ(programState.videoSegment, c.mono ? 0xB000 : 0xB800);
        EXPECT_EQ(programState.crtcPort, c.mono ? 0x3B4 : 0x3D4);
        EXPECT_EQ(programState.normalAttr, c.mono ? 0x07 : 0x1B);
        EXPECT_EQ(programState.highlightAttr, c.mono ? 0x70 : 0x20);
        EXPECT_EQ(vector(0x8C), 0xF00000AAu);
        EXPECT_EQ(vector(0x90), 0xF00000BBu);
    }
}

TEST_F(StartupTest, StartUpFixesTheStateAndInstallsTheHandlersWithInterruptsOff) {
    std::strcpy(programState.backupName, "left");
    std::strcpy(programState.biosName, "over");
    ASSERT_EQ(run(), fake::RunEnd::keysExhausted);  // waiting on the risk screen
    EXPECT_EQ(programState.pspSegment, 0x1000);
    EXPECT_EQ(programState.workImage, 0x20000u);
    EXPECT_EQ(programState.savedImage, 0x40000u);
    EXPECT_STREQ(programState.backupName, "");
    EXPECT_STREQ(programState.biosName, "");
    EXPECT_EQ(programState.currentItem, 0);
    EXPECT_EQ(programState.imageSize, 0u);
    EXPECT_EQ(programState.savedVideoMode, 0x13);
    EXPECT_EQ(programState.savedBreakVector, 0xF00000AAu);
    EXPECT_EQ(programState.savedCriticalVector, 0xF00000BBu);
    EXPECT_EQ(vector(0x8C), 0x12340100u);
    EXPECT_EQ(vector(0x90), 0x12340200u);
    Trace head(machine.trace.begin(), machine.trace.begin() + 5);
    EXPECT_EQ(head, (Trace{"rd32 8c=f00000aa", "rd32 90=f00000bb", "wr32 8c 12340100",
                           "wr32 90 12340200", "sti"}));
    EXPECT_EQ(machine.cursorCell, 2000);
}

TEST_F(StartupTest, ExitRestoresTheVectorsWithInterruptsOff) {
    dos.type({0x0000});
    ASSERT_EQ(run(), fake::RunEnd::exited);
    Trace tail(machine.trace.end() - 4, machine.trace.end());
    EXPECT_EQ(tail, (Trace{"cli", "wr32 8c f00000aa", "wr32 90 f00000bb", "sti"}));
}

TEST_F(StartupTest, TheRiskScreenShowsTheBannerInTheProfilesAttributes) {
    for (bool mono : {false, true}) {
        machine.ram[0x410] = mono ? 0x30 : 0x20;
        ASSERT_EQ(run(), fake::RunEnd::keysExhausted);
        EXPECT_EQ(machine.text(0, 0, 46), "Zurari 28F001 Flash Loader Utility  Rev. 1.00 ");
        EXPECT_EQ(machine.text(2, 0, 39), "Motherboard: Dudez Zurari \"Zirozuvo-2\" ");
        EXPECT_EQ(machine.attr(2, 13), 0x0F);
        EXPECT_EQ(machine.text(8, 0, 23), "WARNING!  BE ADVISED...");
        EXPECT_EQ(machine.attr(8, 0), mono ? 0x8F : 0x0C);
        EXPECT_EQ(machine.text(16, 0, 66),
                  "further.  DUDEZ ASSUMES NO RESPONSIBILITY FOR ANY DAMAGE OR OTHER ");
        EXPECT_EQ(machine.text(19, 58, 22), "to abort: " + std::string(12, ' '));
        EXPECT_EQ(machine.attr(19, 0), 0x07);
        for (int row : {1, 6, 7, 9, 18, 20, 24}) EXPECT_EQ(machine.row(row), std::string(80, ' '));
    }
}

struct RiskCase {
    const char* what;
    std::vector<fake::Key> keys;
    bool accepted, echoO, echoK;
    size_t keysLeft;
};

TEST_F(StartupTest, OnlyLowerOKAndMainEnterAcceptTheRisk) {
    using K = fake::Key;
    const RiskCase cases[] = {
        {"o k Enter", {K{LowerO}, K{LowerK}, K{Enter}}, true, true, true, 0},
        {"typed quickly in a row", {K{LowerO}, K{LowerK, true}, K{Enter, true}}, true, true, true, 0},
        {"capital O", {K{0x184F}, K{LowerK}}, false, false, false, 1},
        {"o, capital K", {K{LowerO}, K{0x254B}, K{Enter}}, false, true, false, 1},
        {"keypad Enter", {K{LowerO}, K{LowerK}, K{0xE00D}}, false, true, true, 0},
        {"o without its scan code", {K{0x006F}}, false, false, false, 0},
        {"key code 0", {K{0x0000}}, false, false, false, 0},
        {"typed before the screen was up",
         {K{LowerO, true}, K{LowerK, true}, K{Enter, true}, K{0x1E61}}, false, false, false, 0},
    };
    for (const RiskCase& c : cases) {
        SCOPED_TRACE(c.what);
        machine.cellLog.clear();
        dos.keys.assign(c.keys.begin(), c.keys.end());
        fake::RunEnd end = run();
        EXPECT_EQ(end, c.accepted ? fake::RunEnd::keysExhausted : fake::RunEnd::exited);
        if (c.accepted) {
            EXPECT_EQ(machine.text(11, 19, 11), " 1. Backup ");
        }
        EXPECT_EQ(echoed(68, 'O'), c.echoO);
        EXPECT_EQ(echoed(69, 'K'), c.echoK);
        EXPECT_EQ(dos.keys.size(), c.keysLeft);
    }
}

}  // namespace
