// SPDX-License-Identifier: GPL-2.0-or-later
// PCI configuration addresses and the BIOS window on the board, read from
// its trace and its bridge.
#include <gtest/gtest.h>

#include <cstdio>

#include "board/pci_config.h"
#include "support/traced_board.h"

namespace {

using support::Trace;
using Machine = support::TracedBoard;

TEST(PciConfigAddress, CarriesBits24To30And0To1) {
    sim::BoardConfig config;
    config.cf8 = 0x7F00FF03;
    Machine reserved(config);
    reserved.run([] { pciConfigAddress(7, 0, 0x4C); });
    EXPECT_EQ(reserved.core.trace(), (Trace{"in32 0xCF8 -> 0x7F00FF03", "delay",
                                            "out32 0xCF8 0xFF00384F", "delay"}));
    Machine clear;
    clear.run([] { pciConfigAddress(8, 5, 0xFC); });
    EXPECT_EQ(clear.core.trace(),
              (Trace{"in32 0xCF8 -> 0x00000000", "delay", "out32 0xCF8 0x800045FC", "delay"}));
}

TEST(BiosWindow, OpensWithBits2And6AndClosesWithTheByteFound) {
    for (uint8_t found : {uint8_t{0x81}, uint8_t{0x44}}) {
        SCOPED_TRACE(int(found));
        sim::BoardConfig config;
        config.xbcs = found;
        Machine m(config);
        uint8_t opened = 0, whileOpen = 0;
        m.run([&] {
            opened = openBiosWindow();
        });
        whileOpen = m.core.board.xbcs();
        m.run([&] { closeBiosWindow(opened); });
        EXPECT_EQ(opened, found);
        EXPECT_EQ(whileOpen, found | 0x44);
        EXPECT_EQ(m.core.board.xbcs(), found);
        char in[32], out[32], back[32];
        std::snprintf(in, sizeof in, "in8 0xCFE -> 0x%02X", found);
        std::snprintf(out, sizeof out, "out8 0xCFE 0x%02X", found | 0x44);
        std::snprintf(back, sizeof back, "out8 0xCFE 0x%02X", found);
        EXPECT_EQ(m.core.trace(), (Trace{"in32 0xCF8 -> 0x00000000", "delay", "out32 0xCF8 0x8000384C",
                                         "delay", in, "delay", out, "delay", back, "delay"}));
    }
}

}  // namespace
