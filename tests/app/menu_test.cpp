#include <gtest/gtest.h>

#include "app/menu.h"
#include "console/program_state.h"
#include "support/fake_platform.h"

namespace {

enum : KeyCode {
    Down = 0x5000, GreyDown = 0x50E0, Up = 0x4800, GreyUp = 0x48E0, Enter = 0x1C0D,
    KeypadEnter = 0xE00D, Esc = 0x011B,
};
KeyCode digit(char c, uint8_t scan = 0x02) { return KeyCode(scan << 8 | uint8_t(c)); }

const char* const labels[] = {" 1. Backup ", " 2. Verify ", " 3. Upload ", " 4. Exit "};
const std::string helpText = "Press <Enter> when the cursor is on the desired entry";

struct MenuTest : ::testing::Test {
    fake::FakePlatform platform;
    fake::FakeMachine& machine = platform.machine;
    fake::FakeDos& dos = platform.dos;

    void SetUp() override {
        programState.pspSegment = 0x1000;
        machine.poke16(0x10002, 0x9000);
        machine.setPci(7, 0x00, 0x122E8086);
    }
    // The label of each entry in the highlight, none or more.
    std::vector<int> highlighted() const {
        std::vector<int> out;
        for (int i = 0; i < 4; ++i)
            if (machine.attr(11 + i, 19) == programState.highlightAttr) out.push_back(i);
        return out;
    }
    bool labelDrawnIn(int entry, uint8_t attribute) const {
        for (const auto& write : machine.cellLog)
            if (write.cell == (11 + entry) * 80 + 19 && write.attribute == attribute) return true;
        return false;
    }
};

TEST_F(MenuTest, MainScreenInColour) {
    dos.typeAhead({Enter});
    ASSERT_EQ(fake::guarded([] { drawMainScreen(); }), fake::RunEnd::returned);
    EXPECT_TRUE(dos.keys.empty());
    for (int row = 2; row <= 8; ++row) {
        EXPECT_EQ(machine.attr(row, 16), 0x1B);
        EXPECT_EQ(machine.attr(row, 17), 0x78);
        EXPECT_EQ(machine.attr(row, 40), 0x78);
        EXPECT_EQ(machine.attr(row, 62), 0x78);
        EXPECT_EQ(machine.attr(row, 63), 0x1B);
    }
    EXPECT_EQ(machine.text(2, 18, 2), "\xDA\xC4");
    EXPECT_EQ(machine.text(8, 60, 2), "\xC4\xD9");
    EXPECT_EQ(machine.text(4, 23, 34), "Zurari 28F001 Flash Loader Utility");
    EXPECT_EQ(machine.text(6, 20, 40).size(), 40u);
    EXPECT_NE(machine.text(6, 20, 1), " ");
    EXPECT_NE(machine.text(6, 59, 1), " ");
    EXPECT_EQ(machine.attr(6, 20), 0x78);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(machine.text(11 + i, 19, std::string(labels[i]).size()), labels[i]);
        EXPECT_EQ(machine.attr(11 + i, 19), 0x1B);
    }
    EXPECT_EQ(machine.text(11, 33, 27), "Copy Flash into backup file");
    EXPECT_EQ(machine.text(14, 33, 17), "Quit this program");
    EXPECT_EQ(programState.normalAttr, 0x1B);
    EXPECT_EQ(programState.highlightAttr, 0x20);
    EXPECT_EQ(machine.row(17), std::string(80, ' '));
}

TEST_F(MenuTest, MainScreenInMonochromeHasNoPanel) {
    fake::setProfile(false);
    ASSERT_EQ(fake::guarded([] { drawMainScreen(); }), fake::RunEnd::returned);
    EXPECT_EQ(machine.attr(2, 17), 0x07);
    EXPECT_EQ(machine.attr(5, 40), 0x07);
    EXPECT_EQ(machine.text(2, 17, 2), " \xDA");
    EXPECT_EQ(machine.attr(2, 18), 0x07);
}

TEST_F(MenuTest, AFailedCheckShowsItsMessageAndTheNextKeyEnds) {
    machine.protectedMode = true;
    dos.typeAhead({Enter});  // typed before the message: does not end the program
    ASSERT_EQ(fake::guarded([] { drawMainScreen(); }), fake::RunEnd::keysExhausted);
    EXPECT_EQ(machine.text(17, 17, 47), "This program cannot be run from Protected-Mode.");
    EXPECT_EQ(highlighted(), std::vector<int>{3});
    EXPECT_EQ(programState.currentItem, 3);

    dos.typeOnRead({Esc});
    ASSERT_EQ(fake::guarded([] { drawMainScreen(); }), fake::RunEnd::exited);
    EXPECT_EQ(dos.exitCode, 0);
}

struct MenuCase {
    const char* what;
    std::vector<KeyCode> keys;
    int selected;
};

TEST_F(MenuTest, KeysMoveTheBar) {
    const MenuCase cases[] = {
        {"starts on Backup", {}, 0},
        {"Up wraps to Exit", {Up}, 3},
        {"Down wraps to Backup", {Down, GreyDown, Down, Down}, 0},
        {"grey Up", {Down, Down, GreyUp}, 1},
        {"a digit selects", {digit('3')}, 2},
        {"keypad digit, any scan code", {digit('2', 0x50)}, 1},
        {"selecting the selected entry", {digit('1'), digit('1')}, 0},
        {"other keys are ignored",
         {Down, digit('0'), digit('5'), digit('9'), Esc, 0x4BE0, 0x3B00, 0x1E61, 0x0F09, 0x4D00}, 1},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.what);
        machine.fillScreen(' ', 0x1B);
        for (KeyCode key : c.keys) dos.type({key});
        ASSERT_EQ(fake::guarded([] { runMenu(); }), fake::RunEnd::keysExhausted);
        EXPECT_EQ(programState.currentItem, c.selected);
        EXPECT_EQ(highlighted(), std::vector<int>{c.selected});
        EXPECT_EQ(machine.text(17, 13, 53), helpText);
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(labelDrawnIn(i, 0x71)) << "ran entry " << i;
    }
}

TEST_F(MenuTest, EnterRunsTheEntryUnderTheRunningMarker) {
    for (KeyCode enter : {Enter, KeypadEnter}) {
        machine.cellLog.clear();
        // The operation asks for a file name; Esc brings the menu back.
        dos.type({digit('3'), enter, Esc});
        ASSERT_EQ(fake::guarded([] { runMenu(); }), fake::RunEnd::keysExhausted);
        EXPECT_TRUE(labelDrawnIn(2, 0x71));
        EXPECT_EQ(programState.currentItem, 2);
        EXPECT_EQ(highlighted(), std::vector<int>{2});
        EXPECT_EQ(machine.text(17, 13, 53), helpText);
        EXPECT_EQ(programState.highlightAttr, 0x20);
    }
}

TEST_F(MenuTest, MonochromeKeepsTheHighlightWhileRunning) {
    fake::setProfile(false);
    dos.type({Down, Enter});
    ASSERT_EQ(fake::guarded([] { runMenu(); }), fake::RunEnd::keysExhausted);
    EXPECT_FALSE(labelDrawnIn(1, 0x71));
    EXPECT_EQ(highlighted(), std::vector<int>{1});
}

TEST_F(MenuTest, EnterOnExitEndsAtOnce) {
    dos.type({Up, KeypadEnter, Enter});
    ASSERT_EQ(fake::guarded([] { runMenu(); }), fake::RunEnd::exited);
    EXPECT_EQ(dos.exitCode, 0);
    EXPECT_EQ(dos.keys.size(), 1u);
}

}  // namespace
