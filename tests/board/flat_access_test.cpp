// SPDX-License-Identifier: GPL-2.0-or-later
// Flat access and the cache flush on the board, read from its trace and
// its state.
#include <gtest/gtest.h>

#include "board/flat_access.h"
#include "support/traced_board.h"

namespace {

using Machine = support::TracedBoard;

TEST(EnterFlatAccess, GivesFourGiBSegmentsWithInterruptsOff) {
    Machine m;
    m.run([] { enterFlatAccess(); });
    EXPECT_TRUE(m.core.board.flatAccess());
    EXPECT_FALSE(m.core.board.interrupts());
}

TEST(FlushCaches, IsOnlyTheWriteBack) {
    Machine m;
    m.run([] { flushCaches(); });
    EXPECT_TRUE(m.core.trace().empty());
    EXPECT_EQ(m.core.board.counts().flushCaches, 1u);
}

}  // namespace
