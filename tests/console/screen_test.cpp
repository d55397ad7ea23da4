#include <gtest/gtest.h>

#include <vector>

#include "console/program_state.h"
#include "console/screen.h"
#include "support/fake_platform.h"

namespace {

using fake::lp;

struct ScreenTest : ::testing::Test {
    fake::FakePlatform platform;
    fake::FakeMachine& machine = platform.machine;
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
        machine.fillScreen('.', 0);
        std::string text;
        for (int i = 0; i < c.length; ++i) text += static_cast<char>('A' + i % 26);
        auto bytes = lp(text);
        EXPECT_EQ(drawText(screenPos(c.row, c.column), drawNormal, 0, bytes.data()), c.expected);
        int start = c.row * 80 + c.column;
        for (int i = 0; i < c.length; ++i) EXPECT_EQ(machine.screen[start + i].character, text[i]);
        if (start + c.length < 2000) {
            EXPECT_EQ(machine.screen[start + c.length].character, '.');
        }
        EXPECT_EQ(machine.screen[start - 1].character, '.');
    }
    EXPECT_EQ(machine.lastVideoSegment, 0xB800);
}

TEST_F(ScreenTest, FillCellsOfZeroWritesNothing) {
    machine.fillScreen('.', 0);
    EXPECT_EQ(fillCells(screenPos(19, 68), drawNormal, 0, 'X', 0), screenPos(19, 68));
    EXPECT_EQ(machine.text(19, 60, 20), std::string(20, '.'));
    EXPECT_EQ(fillCells(screenPos(19, 68), drawExplicit, 7, 'O', 1), screenPos(19, 69));
}

TEST_F(ScreenTest, DrawFlagsResolveTheAttributeAtEachCall) {
    struct { DrawFlags flags; uint8_t expected; } cases[] = {
        {0x00, 0x4E}, {0x08, 0x1B}, {0x18, 0x20}, {0x10, 0x4E}, {0x88, 0x1B}, {0x98, 0x20},
    };
    auto text = lp("ab");
    for (auto c : cases) {
        drawText(screenPos(3, 3), c.flags, 0x4E, text.data());
        fillCells(screenPos(4, 3), c.flags, 0x4E, 'x', 1);
        EXPECT_EQ(machine.attr(3, 4), c.expected) << int(c.flags);
        EXPECT_EQ(machine.attr(4, 3), c.expected) << int(c.flags);
    }
    programState.normalAttr = 0x78;
    drawText(screenPos(3, 3), drawNormal, 0, text.data());
    EXPECT_EQ(machine.attr(3, 3), 0x78);
}

TEST_F(ScreenTest, ClearScreenAndClearRow) {
    machine.fillScreen('.', 0);
    EXPECT_EQ(clearScreen(), screenPos(25, 0));
    for (const auto& cell : machine.screen) {
        ASSERT_EQ(cell.character, ' ');
        ASSERT_EQ(cell.attribute, 0x1B);
    }
    machine.fillScreen('.', 0);
    clearRow(19);
    EXPECT_EQ(machine.row(19), "." + std::string(78, ' ') + ".");
    EXPECT_EQ(machine.row(18), std::string(80, '.'));
    EXPECT_EQ(machine.row(20), std::string(80, '.'));
}

TEST_F(ScreenTest, DrawBoxDrawsOnlyTheFrame) {
    machine.fillScreen('.', 0);
    EXPECT_EQ(drawBox(screenPos(2, 18), screenPos(8, 61)), screenPos(8, 62));
    std::string horizontal(42, '\xC4');
    EXPECT_EQ(machine.text(2, 17, 46), ".\xDA" + horizontal + "\xBF.");
    EXPECT_EQ(machine.text(8, 17, 46), ".\xC0" + horizontal + "\xD9.");
    for (int row = 3; row <= 7; ++row)
        EXPECT_EQ(machine.text(row, 17, 46), ".\xB3" + std::string(42, '.') + "\xB3.") << row;
    EXPECT_EQ(machine.row(1), std::string(80, '.'));
    EXPECT_EQ(machine.row(9), std::string(80, '.'));
    EXPECT_EQ(machine.attr(2, 18), 0x1B);

    machine.fillScreen('.', 0);
    drawBox(screenPos(10, 5), screenPos(11, 6));  // no horizontal and no vertical lines
    EXPECT_EQ(machine.text(10, 4, 4), ".\xDA\xBF.");
    EXPECT_EQ(machine.text(11, 4, 4), ".\xC0\xD9.");
}

TEST_F(ScreenTest, SetCursorCellProgramsTheCrtControllerWithInterruptsOff) {
    setCursorCell(1506);
    EXPECT_EQ(machine.trace, (std::vector<std::string>{
                                 "cli", "out8 3d4 e", "delay", "out8 3d5 5", "delay",
                                 "out8 3d4 f", "delay", "out8 3d5 e2", "delay", "sti"}));

    fake::setProfile(false);
    machine.trace.clear();
    machine.interrupts = false;
    hideCursor();
    EXPECT_EQ(machine.trace, (std::vector<std::string>{
                                 "cli", "out8 3b4 e", "delay", "out8 3b5 7", "delay",
                                 "out8 3b4 f", "delay", "out8 3b5 d0", "delay"}));
    EXPECT_FALSE(machine.interrupts);
}

TEST_F(ScreenTest, DrawGroupDrawsItemsInOrderAndReturnsAfterTheLast) {
    auto first = lp("Backup:");
    auto second = lp("Press");
    TextItem a{screenPos(18, 13), first.data()};
    TextItem b{screenPos(18, 22), second.data()};
    const TextItem* items[] = {&a, &b};
    TextGroup group{2, items};
    machine.fillScreen(' ', 0);
    EXPECT_EQ(drawGroup(group), screenPos(18, 27));
    EXPECT_EQ(machine.text(18, 13, 14), "Backup:  Press");
    EXPECT_EQ(drawItem(a, drawHighlight), screenPos(18, 20));
    EXPECT_EQ(machine.attr(18, 13), 0x20);
}

TEST_F(ScreenTest, WaitKeyAnswersOnlyAKeyPressedAfterTheCall) {
    platform.dos.typeAhead({0x1E61, 0x1F73});
    platform.dos.type({0x2064});
    EXPECT_EQ(waitKey(), 0x2064);
    EXPECT_TRUE(platform.dos.keys.empty());
}

}  // namespace
