// SPDX-License-Identifier: GPL-2.0-or-later
// The file-name field on the board: keystrokes from the board's script, the
// keyboard flags at 0040:0017, the window on row 17 and the CRT cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/name_field.h"
#include "platform/bios_data_area.h"
#include "support/core_on_board.h"
#include "support/cursor_shapes.h"

namespace {

using support::insertShape;
using support::overtypeShape;

// Printable and distinct at every position that matters.
const std::string pattern =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQ";
std::string N(size_t n) { return pattern.substr(0, n); }

std::string repeat(const std::string& token, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += token + " ";
    return out;
}

struct Field {
    support::CoreOnBoard core;
    char buffer[80] = {};
    bool accepted = false;

    explicit Field(const std::string& keys) : core({}, keys) {}
    sim::RunEnd edit(const std::string& initial) {
        std::memset(buffer, 0x5A, sizeof buffer);
        std::memcpy(buffer, initial.c_str(), initial.size() + 1);
        return core.call([this] { accepted = editFileName(buffer, 80); });
    }
    std::string window() const { return core.text(17, 22, 41); }
    uint8_t flags() const { return core.board.ram()[biosKeyboardFlags]; }
    // The shape as the field set it through the BIOS (the data area word); the
    // colour adapter's CRT controller has it mapped onto its font.
    uint16_t shape() const {
        return static_cast<uint16_t>(core.board.ram()[biosCursorShape] | core.board.ram()[biosCursorShape + 1] << 8);
    }
};

struct EditCase {
    const char* what;
    std::string initial;
    std::string keys;
    std::string name;
    int cursor;
    int firstShown;
};

TEST(NameField, KeysEditTheNameAndScrollTheWindow) {
    const std::string n79 = N(79);
    const EditCase cases[] = {
        {"empty opens at 0", "", "", "", 0, 0},
        {"nothing acts on an empty name", "", "Right Space End C-End Del Left Home Bksp", "", 0, 0},
        {"one letter", "", "x", "x", 1, 0},
        {"40 characters open at the end", N(40), "", N(40), 40, 0},
        {"the 41st character scrolls", N(40), "x", N(40) + "x", 41, 1},
        {"41 characters open at the start", N(41), "", N(41), 0, 0},
        {"End on 45", N(45), "End", N(45), 45, 5},
        {"40 Left stay in view", N(45), "End " + repeat("Left", 40), N(45), 5, 5},
        {"one more Left scrolls", N(45), "End " + repeat("Left", 41), N(45), 4, 4},
        {"full name ignores typing and Right", n79, "End Right x", n79, 79, 39},
        {"Backspace at the end of a full name", n79, "End Bksp", N(78), 78, 39},
        {"the 79th character is replaced, insert or not", n79, "End Left x", N(78) + "x", 79, 39},
        {"insert into a full name drops its last character", n79, repeat("Right", 10) + "x",
         N(10) + "x" + n79.substr(10, 68), 11, 0},
        {"insert into 78 characters loses nothing", N(78), repeat("Right", 10) + "x",
         N(10) + "x" + N(78).substr(10), 11, 0},
        {"overtype replaces", N(10), "Ins " + repeat("Left", 3) + "x", N(7) + "x" + N(10).substr(8),
         8, 0},
        {"overtype Backspace only moves", N(10), "Ins " + repeat("Bksp", 3), N(10), 7, 0},
        {"overtype appends at the end", N(10), "Ins x", N(10) + "x", 11, 0},
        {"insert Backspace deletes", N(10), repeat("Left", 3) + "Bksp", N(6) + N(10).substr(7), 6, 0},
        {"Home with Ctrl held deletes before the cursor", N(10),
         repeat("Left", 4) + "CtrlDown Home CtrlUp", N(10).substr(6), 0, 0},
        {"End with Ctrl held cuts at the cursor", N(10), repeat("Left", 4) + "CtrlDown GEnd CtrlUp",
         N(6), 6, 0},
        {"Ctrl+Home", N(50), repeat("GRight", 45) + "0x77E0", N(50).substr(45), 0, 0},
        {"Ctrl+End", N(10), repeat("GLeft", 4) + "C-End", N(6), 6, 0},
        {"Delete in the middle", N(10), repeat("Left", 4) + "GDel", N(6) + N(10).substr(7), 6, 0},
        {"Delete at the end", N(10), "Del 0x75E0", N(10), 10, 0},
        {"Home scrolls back", N(50), "GEnd GHome", N(50), 0, 0},
        {"Space only moves right", N(50), "Space Space", N(50), 2, 0},
        {"backspacing a full name out of view", n79, "End " + repeat("Bksp", 40), N(39), 39, 39},
        {"and Home brings it back", n79, "End " + repeat("Bksp", 40) + "Home", N(39), 0, 0},
        {"Ctrl+Backspace enters 0x7F", "ab", "C-Bksp", "ab\x7F", 3, 0},
        {"unlisted keys are ignored", "ab", "Ins GIns C-A F1 GUp 0x10E0 0x0009", "ab", 2, 0},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        Field field(c.keys);
        ASSERT_EQ(field.edit(c.initial), sim::RunEnd::waitingKey);
        EXPECT_EQ(std::string(field.buffer), c.name);
        std::string view = c.name.size() > size_t(c.firstShown) ? c.name.substr(c.firstShown) : "";
        view = view.substr(0, 41);
        view.resize(41, ' ');
        EXPECT_EQ(field.window(), view);
        EXPECT_EQ(field.core.board.cursorCell(), 17 * 80 + 22 + c.cursor - c.firstShown);
        EXPECT_EQ(field.core.attr(17, 22), 0x20);
    }
}

TEST(NameField, OpensInInsertModeWithLabelMarkerAndWindow) {
    Field field("");
    field.core.fillScreen('.', 0x01);
    ASSERT_EQ(field.edit(""), sim::RunEnd::waitingKey);
    EXPECT_EQ(field.flags(), keyFlagInsert);
    EXPECT_EQ(field.core.text(17, 10, 11), ".Filename:.");
    EXPECT_EQ(field.core.attr(17, 11), 0x1B);
    EXPECT_EQ(field.core.attr(17, 21), 0x20);
    EXPECT_EQ(field.window(), std::string(41, ' '));
    EXPECT_EQ(field.core.text(17, 63, 1), ".");
    EXPECT_EQ(field.core.board.cursorCell(), 1382);
    EXPECT_EQ(field.shape(), insertShape);
}

TEST(NameField, EnterLeavesTheWholeNameInTheNormalAttribute) {
    Field field("End x KpEnter");
    ASSERT_EQ(field.edit(N(50)), sim::RunEnd::running);
    EXPECT_TRUE(field.accepted);
    EXPECT_EQ(std::string(field.buffer), N(50) + "x");
    EXPECT_EQ(field.window(), N(41));
    EXPECT_EQ(field.core.attr(17, 22), 0x1B);
    EXPECT_EQ(field.core.text(17, 21, 1), " ");
    EXPECT_EQ(field.core.attr(17, 21), 0x1B);
    EXPECT_EQ(field.core.board.cursorCell(), 2000);
    EXPECT_EQ(field.shape(), insertShape);
}

TEST(NameField, EscCancelsButKeepsTheEdits) {
    Field field("d Esc");
    ASSERT_EQ(field.edit("abc"), sim::RunEnd::running);
    EXPECT_FALSE(field.accepted);
    EXPECT_EQ(std::string(field.buffer), "abcd");
}

struct ShapeCase {
    const char* keys;
    sim::RunEnd end;
    uint16_t shape;
    uint8_t flags;
};

// Ins flips the Insert flag before its keystroke arrives; the shape follows
// the flag while the field waits, and the one found comes back at the end.
TEST(NameField, TheCursorShapeFollowsInsertAndTheInsertStateStays) {
    const ShapeCase cases[] = {
        {"Ins", sim::RunEnd::waitingKey, overtypeShape, 0x00},
        {"Ins Ins", sim::RunEnd::waitingKey, insertShape, keyFlagInsert},
        {"Ins Ins Enter", sim::RunEnd::running, insertShape, keyFlagInsert},
        {"Ins Enter", sim::RunEnd::running, insertShape, 0x00},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.keys);
        Field field(c.keys);
        ASSERT_EQ(field.edit("ab"), c.end);
        EXPECT_EQ(field.shape(), c.shape);
        EXPECT_EQ(field.flags(), c.flags);
        EXPECT_EQ(std::string(field.buffer), "ab");
    }
}

TEST(NameField, KeysTypedAheadAreHandledAsTyped) {
    Field field("+a +Enter");
    ASSERT_EQ(field.edit(""), sim::RunEnd::running);
    EXPECT_EQ(std::string(field.buffer), "a");
}

}  // namespace
