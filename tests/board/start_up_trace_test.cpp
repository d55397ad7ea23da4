// SPDX-License-Identifier: GPL-2.0-or-later
// The hardware conversation of start-up, read from the board's trace: the
// hidden cursor, the A20 gate, the PCI configuration addresses, the window
// byte restored, the identifier read and the device-8 probe, all with
// interrupts off. How far a refusal gets is the refusal table's
// (tests/app/screens_test.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/core_on_board.h"

namespace {

// A whole native run on the board, traced; lines holds every access.
struct Traced {
    std::unique_ptr<support::CoreOnBoard> core;
    std::vector<std::string> lines;
    sim::Board& board() { return core->board; }
};

Traced runTraced(const sim::BoardConfig& board, const std::string& keys) {
    Traced traced{std::make_unique<support::CoreOnBoard>(board, keys), {}};
    traced.core->startTrace();
    EXPECT_EQ(traced.core->runProgram(), sim::RunEnd::waitingKey);
    traced.lines = traced.core->trace();
    return traced;
}

// The lines that are not status reads of the 8042, whose count depends on its timing.
std::vector<std::string> withoutKbcStatus(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line.rfind("in8 0x64 ", 0) != 0) kept.push_back(line);
    return kept;
}

size_t countOf(const std::vector<std::string>& lines, const std::string& wanted) {
    size_t n = 0;
    for (const std::string& line : lines) n += line == wanted;
    return n;
}

const std::vector<std::string> hiddenCursor = {
    "out8 0x3D4 0x0E", "delay", "out8 0x3D5 0x07", "delay",
    "out8 0x3D4 0x0F", "delay", "out8 0x3D5 0xD0", "delay",
};

std::vector<std::string> a20Opened() {
    return {"out8 0x64 0xD1", "delay", "out8 0x60 0xDF", "delay"};
}

TEST(StartUpTrace, FollowsTheFlashAccessOrderAndRestoresTheWindow) {
    Traced t = runTraced({}, "o +k +Enter");
    std::vector<std::string> expected = hiddenCursor;
    for (int twice = 0; twice < 2; ++twice)
        for (const std::string& line : a20Opened()) expected.push_back(line);
    std::vector<std::string> rest = {
        "in32 0xCF8 -> 0x00000000", "delay", "out32 0xCF8 0x80003800", "delay",
        "in32 0xCFC -> 0x122E8086", "delay",
        "in32 0xCF8 -> 0x80003800", "delay", "out32 0xCF8 0x8000384C", "delay",
        "in8 0xCFE -> 0x03", "delay", "out8 0xCFE 0x47", "delay",
        "w8 0xFFFE0000 0x90", "delay", "r8 0xFFFE0000 -> 0x89", "delay",
        "r8 0xFFFE0001 -> 0x94", "delay", "w8 0xFFFE0000 0xFF", "delay",
        "out8 0xCFE 0x03", "delay",
        "in32 0xCF8 -> 0x8000384C", "delay", "out32 0xCF8 0x80004000", "delay",
        "in16 0xCFC -> 0xFFFF", "delay",
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(withoutKbcStatus(t.lines), expected);
    EXPECT_EQ(t.board().counts().flushCaches, 0u);
    for (const support::TracedAccess& access : t.core->accesses()) {
        EXPECT_FALSE(access.interrupts) << access.line;
    }
    EXPECT_TRUE(t.board().interrupts());
}

struct LeftStateCase {
    const char* name;
    void (*configure)(sim::BoardConfig&);
    std::vector<std::pair<std::string, size_t>> lineCounts;  // a line, how often it comes
    uint8_t xbcsAfter;
};

class LeftState : public ::testing::TestWithParam<LeftStateCase> {};

// What the board held before start-up is carried over or put back: the
// address register's reserved bits, an already open window.
TEST_P(LeftState, IsCarriedOverOrPutBack) {
    sim::BoardConfig board;
    GetParam().configure(board);
    Traced t = runTraced(board, "o +k +Enter");
    std::vector<std::string> lines = withoutKbcStatus(t.lines);
    for (const auto& [line, count] : GetParam().lineCounts)
        EXPECT_EQ(countOf(lines, line), count) << line;
    EXPECT_EQ(t.board().xbcs(), GetParam().xbcsAfter);
}

INSTANTIATE_TEST_SUITE_P(
    StartUpTrace, LeftState,
    ::testing::Values(
        LeftStateCase{"ReservedAddressBits", [](sim::BoardConfig& b) { b.cf8 = 0x7F000003; },
                      {{"out32 0xCF8 0xFF003803", 1},
                       {"out32 0xCF8 0xFF00384F", 1},
                       {"out32 0xCF8 0xFF004003", 1}},
                      0x03},
        LeftStateCase{"WindowAlreadyOpenIsStillWritten", [](sim::BoardConfig& b) { b.xbcs = 0x47; },
                      {{"in8 0xCFE -> 0x47", 1}, {"out8 0xCFE 0x47", 2}},
                      0x47}),
    [](const auto& info) { return info.param.name; });

struct A20Case {
    const char* name;
    sim::KbcFault fault;
    size_t statusReads;  // every status read of the two A20 openings
};

class BrokenKbc : public ::testing::TestWithParam<A20Case> {};

// A controller that never takes the data byte: 0xD1 is still written once per
// opening, 0xDF never, each wait gives up after 65,536 reads, and the access
// goes on, so the closed gate hides the part.
TEST_P(BrokenKbc, GivesUpAfterItsBoundAndGoesOn) {
    sim::BoardConfig board;
    board.kbc = GetParam().fault;
    Traced t = runTraced(board, "o +k +Enter");
    EXPECT_EQ(countOf(t.lines, "out8 0x64 0xD1"), 2u);
    EXPECT_EQ(countOf(t.lines, "out8 0x60 0xDF"), 0u);
    size_t statusReads = 0;
    for (const std::string& line : t.lines) statusReads += line.rfind("in8 0x64 ", 0) == 0;
    EXPECT_EQ(statusReads, GetParam().statusReads);
    EXPECT_FALSE(t.board().a20());
    EXPECT_EQ(t.board().xbcs(), 0x03);
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenKbc,
                         ::testing::Values(A20Case{"Never", sim::KbcFault::never, 2 * 65536},
                                           A20Case{"Data", sim::KbcFault::data, 2 * 65536 + 1}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
