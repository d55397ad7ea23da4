// SPDX-License-Identifier: GPL-2.0-or-later
// The CMOS RAM on the board, behind ports 0x70 and 0x71.
#include <gtest/gtest.h>

#include "sim/board/board.h"
#include "sim/board/demo_image.h"

namespace sim {
namespace {

TEST(BoardCmos, NmiMaskAndData) {
    BoardConfig c;
    c.cmos = std::vector<uint8_t>(128, 0x33);
    Board b(c);
    EXPECT_FALSE(b.nmiMasked());
    b.portOut(0x70, 0x8E, 1);
    EXPECT_TRUE(b.nmiMasked());
    b.portOut(0x71, 0x00, 1);
    EXPECT_EQ(b.cmosContents()[0x0E], 0x00);
    EXPECT_EQ(b.cmosContents()[0x0F], 0x33);
    b.portOut(0x70, 0x0F, 1);
    EXPECT_FALSE(b.nmiMasked());
    EXPECT_EQ(b.portIn(0x71, 1), 0x33u);
    EXPECT_EQ(Board{BoardConfig{}}.cmosContents(), demoCmos());
}

}  // namespace
}  // namespace sim
