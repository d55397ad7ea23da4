// SPDX-License-Identifier: GPL-2.0-or-later
// The screen primitives on the board: text memory of the profile in force, the
// CRT controller's cursor registers and the BIOS keyboard buffer.
#include <gtest/gtest.h>

#include <vector>

#include "console/crtc.h"
#include "console/program_state.h"
#include "console/screen.h"
#include "support/core_on_board.h"

namespace {

using Trace = std::vector<std::string>;

std::vector<uint8_t> lp(const std::string& text) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(text.size())};
    for (char c : text) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

struct ScreenTest : ::testing::Test {
    support::CoreOnBoard core;

    void run(const std::function<void()>& routine) {
        ASSERT_EQ(core.call(routine), sim::RunEnd::running);
    }
};

struct WrapCase {
    uint8_t row, column;
    int length;
    ScreenPos expected;
};

TEST_F(ScreenTest, DrawTextWritesConsecutiveCellsAndReturnsTheNextPosition) {
    const WrapCase cases[] = {
        {19, 0, 68, screenPos(19, 68)},
        {5, 75, 10, screenPos(6, 5)},    // last five in columns 0-4 of the next row
        {5, 70, 10, screenPos(6, 0)},    // last character in column 79
        {24, 79, 1, screenPos(25, 0)},   // the first cell past the screen
    };
    for (const WrapCase& c : cases) {
        core.fillScreen('.', 0);
        std::string text;
        for (int i = 0; i < c.length; ++i) text += static_cast<char>('A' + i % 26);
        auto bytes = lp(text);
        ScreenPos next = 0;
        run([&] { next = drawText(screenPos(c.row, c.column), drawNormal, 0, bytes.data()); });
        EXPECT_EQ(next, c.expected);
        int start = c.row * 80 + c.column;
        EXPECT_EQ(core.text(0, start, c.length), text);
        if (start + c.length < 2000) {
            EXPECT_EQ(core.text(0, start + c.length, 1), ".");
        }
        EXPECT_EQ(core.text(0, start - 1, 1), ".");
        // The colour profile's text memory.
        EXPECT_EQ(core.board.ram()[0xB8000 + start * 2], 'A');
    }
}

TEST_F(ScreenTest, FillCellsOfZeroWritesNothing) {
    core.fillScreen('.', 0);
    ScreenPos none = 0, one = 0;
    run([&] {
        none = fillCells(screenPos(19, 68), drawNormal, 0, 'X', 0);
        one = fillCells(screenPos(19, 70), drawExplicit, 7, 'O', 1);
    });
    EXPECT_EQ(none, screenPos(19, 68));
    EXPECT_EQ(core.text(19, 60, 20), std::string(10, '.') + "O" + std::string(9, '.'));
    EXPECT_EQ(one, screenPos(19, 71));
}

TEST_F(ScreenTest, DrawFlagsResolveTheAttributeAtEachCall) {
    struct { DrawFlags flags; uint8_t expected; } cases[] = {
        {0x00, 0x4E}, {0x08, 0x1B}, {0x18, 0x20}, {0x10, 0x4E}, {0x88, 0x1B}, {0x98, 0x20},
    };
    auto text = lp("ab");
    for (auto c : cases) {
        run([&] {
            drawText(screenPos(3, 3), c.flags, 0x4E, text.data());
            fillCells(screenPos(4, 3), c.flags, 0x4E, 'x', 1);
        });
        EXPECT_EQ(core.attr(3, 4), c.expected) << int(c.flags);
        EXPECT_EQ(core.attr(4, 3), c.expected) << int(c.flags);
    }
    programState.normalAttr = 0x78;
    run([&] { drawText(screenPos(3, 3), drawNormal, 0, text.data()); });
    EXPECT_EQ(core.attr(3, 3), 0x78);
}

TEST_F(ScreenTest, ClearScreenAndClearRow) {
    core.fillScreen('.', 0);
    ScreenPos end = 0;
    run([&] { end = clearScreen(); });
    EXPECT_EQ(end, screenPos(25, 0));
    for (int row = 0; row < 25; ++row) {
        ASSERT_EQ(core.row(row), std::string(80, ' '));
        for (int column = 0; column < 80; ++column) ASSERT_EQ(core.attr(row, column), 0x1B);
    }
    core.fillScreen('.', 0);
    run([] { clearRow(19); });
    std::string cleared(80, ' ');
    cleared.front() = cleared.back() = '.';
    EXPECT_EQ(core.row(19), cleared);
    EXPECT_EQ(core.row(18), std::string(80, '.'));
    EXPECT_EQ(core.row(20), std::string(80, '.'));
}

TEST_F(ScreenTest, DrawBoxDrawsOnlyTheFrame) {
    core.fillScreen('.', 0);
    ScreenPos end = 0;
    run([&] { end = drawBox(screenPos(2, 18), screenPos(8, 61)); });
    EXPECT_EQ(end, screenPos(8, 62));
    std::string horizontal(42, '\xC4');
    EXPECT_EQ(core.text(2, 17, 46), ".\xDA" + horizontal + "\xBF.");
    EXPECT_EQ(core.text(8, 17, 46), ".\xC0" + horizontal + "\xD9.");
    for (int row = 3; row <= 7; ++row)
        EXPECT_EQ(core.text(row, 17, 46), ".\xB3" + std::string(42, '.') + "\xB3.") << row;
    EXPECT_EQ(core.row(1), std::string(80, '.'));
    EXPECT_EQ(core.row(9), std::string(80, '.'));
    EXPECT_EQ(core.attr(2, 18), 0x1B);

    core.fillScreen('.', 0);
    run([] { drawBox(screenPos(10, 5), screenPos(11, 6)); });  // no horizontal and no vertical lines
    EXPECT_EQ(core.text(10, 4, 4), ".\xDA\xBF.");
    EXPECT_EQ(core.text(11, 4, 4), ".\xC0\xD9.");
}

TEST_F(ScreenTest, SetCursorCellProgramsTheCrtControllerWithInterruptsOff) {
    core.startTrace();
    run([] { setCursorCell(1506); });
    EXPECT_EQ(core.trace(), (Trace{"out8 0x3D4 0x0E", "delay", "out8 0x3D5 0x05", "delay",
                                   "out8 0x3D4 0x0F", "delay", "out8 0x3D5 0xE2", "delay"}));
    for (const support::TracedAccess& access : core.accesses()) EXPECT_FALSE(access.interrupts);
    EXPECT_TRUE(core.board.interrupts());
    EXPECT_EQ(core.board.cursorCell(), 1506);
}

TEST_F(ScreenTest, HideCursorOnTheMonochromeControllerLeavesInterruptsOffAsFound) {
    core.useMonochrome();
    core.board.setInterrupts(false);
    core.startTrace();
    run([] { hideCursor(); });
    EXPECT_EQ(core.trace(), (Trace{"out8 0x3B4 0x0E", "delay", "out8 0x3B5 0x07", "delay",
                                   "out8 0x3B4 0x0F", "delay", "out8 0x3B5 0xD0", "delay"}));
    EXPECT_FALSE(core.board.interrupts());
}

TEST_F(ScreenTest, DrawGroupDrawsItemsInOrderAndReturnsAfterTheLast) {
    auto first = lp("Backup:");
    auto second = lp("Press");
    TextItem a{screenPos(18, 13), first.data()};
    TextItem b{screenPos(18, 22), second.data()};
    const TextItem* items[] = {&a, &b};
    TextGroup group{2, items};
    core.fillScreen(' ', 0);
    ScreenPos afterGroup = 0, afterItem = 0;
    run([&] { afterGroup = drawGroup(group); });
    EXPECT_EQ(afterGroup, screenPos(18, 27));
    EXPECT_EQ(core.text(18, 13, 14), "Backup:  Press");
    run([&] { afterItem = drawItem(a, drawHighlight); });
    EXPECT_EQ(afterItem, screenPos(18, 20));
    EXPECT_EQ(core.attr(18, 13), 0x20);
}

TEST(WaitKey, AnswersOnlyAKeyPressedAfterTheCall) {
    support::CoreOnBoard core({}, "+a +s d");
    KeyCode key = 0;
    ASSERT_EQ(core.call([&] { key = waitKey(); }), sim::RunEnd::running);
    EXPECT_EQ(key, 0x2064);
    EXPECT_EQ(core.pc.bios.keysWaiting(), 0u);
}

}  // namespace
