// SPDX-License-Identifier: GPL-2.0-or-later
// The core on the board with the trace running from the start: a routine is
// called and what it did to the ports read back.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/core_on_board.h"

namespace support {

using Trace = std::vector<std::string>;

struct TracedBoard {
    CoreOnBoard core;

    explicit TracedBoard(const sim::BoardConfig& config = {}) : core(config) { core.startTrace(); }
    void run(const std::function<void()>& routine) {
        ASSERT_EQ(core.call(routine), sim::RunEnd::running);
    }
    // Every line but the 8042's status reads.
    Trace withoutKbcStatus() const {
        Trace kept;
        for (const std::string& line : core.trace())
            if (line.rfind("in8 0x64 ", 0) != 0) kept.push_back(line);
        return kept;
    }
};

}  // namespace support
