// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <functional>

#include "sim/services/bios.h"
#include "sim/board/board.h"

namespace sim {
namespace {

struct Bios : ::testing::Test {
    Board board{BoardConfig{}};
    SimBios bios{board};

    uint16_t word(uint32_t at) { return static_cast<uint16_t>(board.ram()[at] | board.ram()[at + 1] << 8); }
    void fill(uint32_t at, uint16_t value) {
        for (int cell = 0; cell < 2000; ++cell) {
            board.ram()[at + 2 * cell] = static_cast<uint8_t>(value);
            board.ram()[at + 2 * cell + 1] = static_cast<uint8_t>(value >> 8);
        }
    }
    bool screenIs(uint32_t at, uint16_t value) {
        for (int cell = 0; cell < 2000; ++cell)
            if (word(at + 2 * cell) != value) return false;
        return true;
    }
};

TEST_F(Bios, PowerOnFillsTheDataAreaAndClearsTheScreenOfItsMode) {
    fill(0xB0000, 0x4141);
    fill(0xB8000, 0x4141);
    board.ram()[bdaKeyboardFlags] = 0xFF;
    bios.powerOn(0x30, 7);
    EXPECT_EQ(board.ram()[bdaEquipment], 0x30);
    EXPECT_EQ(board.ram()[bdaKeyboardFlags], 0);
    EXPECT_EQ(bios.getVideoMode(), 7);
    EXPECT_EQ(word(bdaCursorShape), 0x0B0C);
    EXPECT_EQ(board.cursorShape(), 0x0B0C);
    EXPECT_TRUE(screenIs(0xB0000, 0x0720));
    EXPECT_TRUE(screenIs(0xB8000, 0x4141));  // the other adapter is left alone
}

TEST_F(Bios, AModeSetClearsItsAdapterAndGivesTheModesCursor) {
    struct Case {
        uint8_t mode;
        uint32_t screen, other;
        uint16_t shape;
    };
    for (Case c : {Case{3, 0xB8000, 0xB0000, 0x0607}, Case{7, 0xB0000, 0xB8000, 0x0B0C},
                   Case{0x13, 0xB8000, 0xB0000, 0x0607}}) {
        bios.powerOn(0x20, 3);
        fill(0xB0000, 0x4141);
        fill(0xB8000, 0x4141);
        bios.setCursorShape(0x2000);
        board.setCursorCellQuietly(1234);
        bios.setVideoMode(c.mode);
        EXPECT_EQ(bios.getVideoMode(), c.mode);
        EXPECT_TRUE(screenIs(c.screen, 0x0720)) << int(c.mode);
        EXPECT_TRUE(screenIs(c.other, 0x4141)) << int(c.mode);
        EXPECT_EQ(word(bdaCursorShape), c.shape);
        EXPECT_EQ(board.cursorCell(), 0);
    }
}

// The data area keeps the shape as given; the colour adapter's VGA BIOS maps
// it onto its sixteen-line font (cursor emulation), the monochrome one does not.
TEST_F(Bios, CursorShapeIsTheDataAreaWordAndTheAdaptersLines) {
    struct Case {
        uint8_t mode;
        uint16_t shape, crtc;
    };
    for (Case c : {Case{3, 0x0607, 0x0D0E}, Case{3, 0x0107, 0x010F}, Case{3, 0x0407, 0x080F},
                   Case{3, 0x0507, 0x0C0E}, Case{3, 0x010C, 0x010F}, Case{3, 0x0003, 0x0003},
                   Case{3, 0x2000, 0x2000}, Case{3, 0x0701, 0x0701}, Case{7, 0x010C, 0x010C},
                   Case{7, 0x0607, 0x0607}}) {
        bios.powerOn(c.mode == 7 ? 0x30 : 0x20, c.mode);
        bios.setCursorShape(c.shape);
        EXPECT_EQ(word(bdaCursorShape), c.shape);
        EXPECT_EQ(board.cursorShape(), c.crtc) << std::hex << "mode " << int(c.mode) << " shape " << c.shape;
    }
}

TEST_F(Bios, AModeSetProgramsTheModesCursorIntoTheAdapter) {
    bios.powerOn(0x20, 3);
    EXPECT_EQ(board.cursorShape(), 0x0D0E);
    bios.powerOn(0x30, 7);
    EXPECT_EQ(board.cursorShape(), 0x0B0C);
}

TEST_F(Bios, CtrlCIsTakenOnlyWhenItWaitsFirst) {
    bios.powerOn(0x20, 3);
    EXPECT_FALSE(bios.removeCtrlC());
    bios.typeKey(0x1E61);
    bios.typeKey(0x2E03);
    EXPECT_FALSE(bios.removeCtrlC());
    EXPECT_EQ(bios.readKey(), 0x1E61);
    EXPECT_TRUE(bios.removeCtrlC());
    EXPECT_EQ(bios.keysWaiting(), 0u);
}

TEST_F(Bios, EveryServiceRefusesToRunWithInterruptsOff) {
    const std::pair<const char*, std::function<void(SimBios&)>> services[] = {
        {"10h/0Fh", [](SimBios& b) { b.getVideoMode(); }},
        {"10h/00h", [](SimBios& b) { b.setVideoMode(7); }},
        {"10h/01h", [](SimBios& b) { b.setCursorShape(0x2000); }},
        {"16h/11h", [](SimBios& b) { EXPECT_FALSE(b.keyWaiting()); }},
        {"16h/10h", [](SimBios& b) { EXPECT_EQ(b.readKey(), std::nullopt); }},
    };
    for (const auto& [name, call] : services) {
        Board b{BoardConfig{}};
        SimBios s{b};
        s.powerOn(0x20, 3);
        s.typeKey(0x1E61);
        b.setInterrupts(false);
        call(s);
        EXPECT_EQ(b.counts().dosCallsWithInterruptsOff, 1u) << name;
        EXPECT_EQ(b.ended(), RunEnd::violation) << name;
        ASSERT_EQ(b.violations().size(), 1u) << name;
        EXPECT_EQ(b.violations()[0], std::string("BIOS service ") + name + " called with interrupts off");
        EXPECT_EQ(b.ram()[bdaVideoMode], 3) << name;  // nothing done
        EXPECT_EQ(s.keysWaiting(), 1u) << name;
        EXPECT_EQ(b.ram()[bdaCursorShape], 0x07) << name;
    }
}

}  // namespace
}  // namespace sim
