// SPDX-License-Identifier: GPL-2.0-or-later
// The A20 gate through the 8042 on the board, read from its trace and its
// controller.
#include <gtest/gtest.h>

#include "board/kbc8042.h"
#include "support/traced_board.h"

namespace {

using support::Trace;
using Machine = support::TracedBoard;

sim::BoardConfig withKbc(sim::KbcFault fault) {
    sim::BoardConfig config;
    config.kbc = fault;
    return config;
}

struct KbcCase {
    const char* what;
    sim::KbcFault fault;
    bool scanCodeWaiting;
    bool result;
    Trace writes;
    size_t statusReads;
};

// Each wait gives up after 65,536 reads of the status; the command goes out
// even after a failed wait, the data byte only after a good one. The board's
// 8042 shows its input buffer full for two reads after each byte it takes.
TEST(EnableA20, WritesTheOutputPortWhenTheControllerTakesIt) {
    const Trace both = {"out8 0x64 0xD1", "delay", "out8 0x60 0xDF", "delay"};
    const KbcCase cases[] = {
        {"ready controller", sim::KbcFault::none, false, true, both, 1 + 3 + 3},
        {"a scan code waiting does not count", sim::KbcFault::none, true, true, both, 1 + 3 + 3},
        {"never takes a byte", sim::KbcFault::never, false, false, {"out8 0x64 0xD1", "delay"}, 65536},
        {"takes the command only", sim::KbcFault::data, false, false, {"out8 0x64 0xD1", "delay"},
         1 + 65536},
    };
    for (const KbcCase& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m(withKbc(c.fault));
        if (c.scanCodeWaiting) m.core.board.kbcReceiveScanCode(0x1E);
        bool result = !c.result;
        m.run([&] { result = enableA20(); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(m.withoutKbcStatus(), c.writes);
        EXPECT_EQ(m.core.countPrefix("in8 0x64 "), c.statusReads);
        EXPECT_EQ(m.core.board.a20(), c.result);
        EXPECT_FALSE(m.core.board.interrupts());
    }
}

}  // namespace
