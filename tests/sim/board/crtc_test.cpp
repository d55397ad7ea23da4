// SPDX-License-Identifier: GPL-2.0-or-later
// The two CRT controllers on the board: the cursor each holds, and which one
// the video mode in the BIOS data area shows.
#include <gtest/gtest.h>

#include "sim/board/board.h"

namespace sim {
namespace {

TEST(BoardCrtc, TheCursorOfTheControllerTheModeShows) {
    Board b{BoardConfig{}};
    b.portOut(0x3D4, 0x0E, 1);
    b.portOut(0x3D5, 0x07, 1);
    b.portOut(0x3D4, 0x0F, 1);
    b.portOut(0x3D5, 0xD0, 1);
    b.portOut(0x3B4, 0x0F, 1);
    b.portOut(0x3B5, 0x01, 1);
    EXPECT_EQ(b.cursorCell(), 2000);
    b.ram()[0x449] = 7;
    EXPECT_EQ(b.cursorCell(), 1);
    b.setCursorCellQuietly(80);
    EXPECT_EQ(b.cursorCell(), 80);
    b.ram()[0x449] = 3;
    EXPECT_EQ(b.cursorCell(), 80);
}

}  // namespace
}  // namespace sim
