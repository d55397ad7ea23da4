// SPDX-License-Identifier: GPL-2.0-or-later
// The bridge on the board: configuration mechanism #1, the BIOS window byte
// and the reset control at 0xCF9.
#include <gtest/gtest.h>

#include "sim/board/board.h"

namespace sim {
namespace {

TEST(BoardPci, ConfigurationSpace) {
    BoardConfig c;
    c.device8Vendor = 0x1234;
    c.cf8 = 0x7F000003;
    Board b(c);
    EXPECT_EQ(b.portIn(0xCF8, 4), 0x7F000003u);
    EXPECT_EQ(b.portIn(0xCFC, 4), 0xFFFFFFFFu);  // bit 31 clear
    b.portOut(0xCF8, 0xFF003803, 4);              // reserved bits are ignored
    EXPECT_EQ(b.portIn(0xCFC, 4), 0x122E8086u);
    EXPECT_EQ(b.portIn(0xCFE, 2), 0x122Eu);
    EXPECT_EQ(b.portIn(0xCFD, 1), 0x80u);
    b.portOut(0xCF8, 0x8000384C, 4);
    EXPECT_EQ(b.portIn(0xCFE, 1), 0x03u);
    b.portOut(0xCFE, 0x47, 1);
    EXPECT_EQ(b.xbcs(), 0x47);
    b.portOut(0xCF8, 0x80004000, 4);
    EXPECT_EQ(b.portIn(0xCFC, 2), 0x1234u);
    b.portOut(0xCF8, 0x80004800, 4);              // device 9: nobody
    EXPECT_EQ(b.portIn(0xCFC, 2), 0xFFFFu);
    b.portOut(0xCF8, 0x80003900, 4);              // device 7 function 1
    EXPECT_EQ(b.portIn(0xCFC, 4), 0xFFFFFFFFu);

    Board none{BoardConfig{}};
    none.portOut(0xCF8, 0x80004000, 4);
    EXPECT_EQ(none.portIn(0xCFC, 2), 0xFFFFu);
}

TEST(BoardReset, ZeroThenSixAtCf9) {
    Board b{BoardConfig{}};
    b.portOut(0xCF9, 0x02, 1);
    EXPECT_EQ(b.ended(), RunEnd::running);
    b.portOut(0xCF9, 0x00, 1);
    b.portOut(0xCF9, 0x06, 1);
    EXPECT_EQ(b.ended(), RunEnd::reset);

    Board already{BoardConfig{}};
    already.portOut(0xCF9, 0x04, 1);  // the first write already rises
    EXPECT_EQ(already.ended(), RunEnd::reset);
}

}  // namespace
}  // namespace sim
