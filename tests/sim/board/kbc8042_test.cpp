// SPDX-License-Identifier: GPL-2.0-or-later
// The 8042 on the board: its input buffer's timing, A20, its faults, scan
// codes in its output buffer, and the polls that make a wait for a key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/board/board.h"

namespace sim {
namespace {

TEST(BoardKbc, InputBufferTimingAndA20) {
    Board b{BoardConfig{}};
    EXPECT_EQ(b.portIn(0x64, 1), 0x14u);
    b.portOut(0x64, 0xD1, 1);
    EXPECT_EQ(b.portIn(0x64, 1), 0x1Eu);
    EXPECT_EQ(b.portIn(0x64, 1), 0x1Eu);
    EXPECT_EQ(b.portIn(0x64, 1), 0x1Cu);
    b.portOut(0x60, 0xDF, 1);
    EXPECT_EQ(b.portIn(0x64, 1), 0x16u);
    EXPECT_EQ(b.portIn(0x64, 1), 0x16u);
    EXPECT_EQ(b.portIn(0x64, 1), 0x14u);
    EXPECT_TRUE(b.a20());
}

TEST(BoardKbc, Faults) {
    BoardConfig never;
    never.kbc = KbcFault::never;
    Board n(never);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(n.portIn(0x64, 1) & 0x02);
    n.portOut(0x64, 0xD1, 1);
    n.portOut(0x60, 0xDF, 1);
    EXPECT_FALSE(n.a20());

    BoardConfig data;
    data.kbc = KbcFault::data;
    Board d(data);
    EXPECT_FALSE(d.portIn(0x64, 1) & 0x02);
    d.portOut(0x64, 0xD1, 1);
    EXPECT_EQ(d.portIn(0x64, 1), 0x1Eu);  // the command was taken
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(d.portIn(0x64, 1) & 0x02);
    d.portOut(0x60, 0xDF, 1);
    EXPECT_FALSE(d.a20());
}

TEST(BoardKbc, ScanCodesWaitInTheOutputBuffer) {
    Board b{BoardConfig{}};
    b.kbcReceiveScanCode(0x1C);
    b.kbcReceiveScanCode(0x9C);
    EXPECT_EQ(b.portIn(0x64, 1), 0x15u);
    EXPECT_EQ(b.portIn(0x60, 1), 0x1Cu);
    EXPECT_EQ(b.portIn(0x64, 1), 0x15u);
    EXPECT_EQ(b.portIn(0x60, 1), 0x9Cu);
    EXPECT_EQ(b.portIn(0x64, 1), 0x14u);
}

struct PollOp {
    enum Kind { status, delay, other } kind;
};

struct KeyPollCase {
    const char* name;
    std::vector<PollOp::Kind> ops;
    int waits;
};

class KeyPoll : public ::testing::TestWithParam<KeyPollCase> {};

TEST_P(KeyPoll, TwoEmptyPollsInARowMeanAWait) {
    Board b{BoardConfig{}};
    int waits = 0;
    b.setKeyWaitHandler([&] { ++waits; });
    for (PollOp::Kind k : GetParam().ops) {
        if (k == PollOp::status) b.portIn(0x64, 1);
        else if (k == PollOp::delay) b.portOut(0xEB, 0, 2);
        else b.portIn(0x60, 1);
    }
    EXPECT_EQ(waits, GetParam().waits);
}

constexpr auto S = PollOp::status;
constexpr auto D = PollOp::delay;
constexpr auto O = PollOp::other;

INSTANTIATE_TEST_SUITE_P(
    Board, KeyPoll,
    ::testing::Values(KeyPollCase{"OnePollIsNoWait", {S, D}, 0},
                      KeyPollCase{"TwoPolls", {S, D, S, D}, 1},
                      KeyPollCase{"FourPolls", {S, D, S, D, S, D, S, D}, 2},
                      KeyPollCase{"ExtraDelaysBetween", {S, D, D, D, S, D}, 1},
                      KeyPollCase{"BackToBackReadsNeverCount", {S, S, S, S, S, S}, 0},
                      KeyPollCase{"OtherAccessResets", {S, D, O, S, D}, 0},
                      KeyPollCase{"DrainThenWait", {S, D, D, S, D}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoardKbcPoll, FullOutputBufferIsNoEmptyPoll) {
    Board b{BoardConfig{}};
    int waits = 0;
    b.setKeyWaitHandler([&] { ++waits; });
    b.portIn(0x64, 1);
    b.portOut(0xEB, 0, 2);
    b.kbcReceiveScanCode(0x1C);
    b.portIn(0x64, 1);
    b.portOut(0xEB, 0, 2);
    EXPECT_EQ(waits, 0);
}

}  // namespace
}  // namespace sim
