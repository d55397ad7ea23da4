// SPDX-License-Identifier: GPL-2.0-or-later
// What the operation tables share: a board with a known part, the rows of the
// panels, the checks every run must pass.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/services/fault_option.h"
#include "support/two_targets.h"

namespace opstest {

using Bytes = std::vector<uint8_t>;
using Files = std::map<std::string, Bytes>;

constexpr uint32_t partBytes = 131072;

// The part at power-on in every table: no blank word anywhere.
inline const Bytes& originalPart() {
    static const Bytes part = scenario::patternImage(1);
    return part;
}

inline Bytes slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + static_cast<long>(from),
                 bytes.begin() + static_cast<long>(from + count));
}

inline Bytes withByte(Bytes bytes, size_t at, uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

inline scenario::Scenario onBoard(const std::string& menuKeys,
                                  const std::vector<std::string>& faults = {},
                                  const Bytes& part = originalPart()) {
    scenario::Scenario s;
    s.board.flash = part;
    for (const std::string& fault : faults) sim::addFault(s.board, s.diskFaults, fault);
    s.keys = std::string(scenario::acceptRiskKeys) + " " + menuKeys;
    return s;
}

inline std::string resultRow(const std::string& message) {
    return std::string(13, ' ') + "Result:  " + message;
}

inline const std::string acknowledgeRow = std::string(22, ' ') + "Press any key to acknowledge.";
inline const std::string helpRow =
    std::string(13, ' ') + "Press <Enter> when the cursor is on the desired entry";

// Nothing a real machine would punish, and no DOS call with interrupts off.
inline void expectCleanRun(const scenario::Outcome& o) {
    EXPECT_TRUE(o.result.violations.empty())
        << (o.result.violations.empty() ? "" : o.result.violations.front());
    EXPECT_EQ(o.result.counts.dosCallsWithInterruptsOff, 0u);
}

// Back at the menu between operations: the help line, rows 18 to 21 blank.
inline void expectMenuPrompt(const scenario::Outcome& o) {
    EXPECT_EQ(o.row(17), helpRow);
    for (int r = 18; r <= 21; ++r) EXPECT_EQ(o.row(r), "") << "row " << r;
}

// The result panel with message up, waiting for its key; an empty message:
// the road ended without a panel, back at the menu.
inline void expectPanelOrMenu(const scenario::Outcome& o, const std::string& message) {
    if (message.empty()) {
        expectMenuPrompt(o);
        return;
    }
    EXPECT_EQ(o.row(19), resultRow(message));
    EXPECT_EQ(o.row(21), acknowledgeRow);
}

inline const char* endName(const scenario::Outcome& o) { return sim::runEndName(o.result.end); }

}  // namespace opstest
