// SPDX-License-Identifier: GPL-2.0-or-later
// The file name field and the confirmation on the whole board, both targets:
// where the cursor waits, its shape following Insert, what the field leaves.
#include <gtest/gtest.h>

#include <string>

#include "support/two_targets.h"
#include "support/cursor_shapes.h"

using scenario::Outcome;
using scenario::Scenario;

namespace {

using support::insertShape;
using support::overtypeShape;

constexpr uint16_t fieldStartCell = 17 * 80 + 22;
constexpr uint16_t confirmCell = 18 * 80 + 66;

Outcome backupWith(const std::string& keys, bool mono = false) {
    Scenario s;
    s.keys = std::string(scenario::acceptRiskKeys) + " Enter " + keys;
    if (mono) sim::useMonochromeAdapter(s.board);
    return scenario::runOnBothTargets(s);
}

struct FieldCase {
    const char* name;
    const char* keys;
    const char* shown;      // row 17 from column 22, trailing blanks removed
    uint16_t cursorCell;
    uint16_t cursorShape;
    bool insert;
};

class FieldWaiting : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldWaiting, ShowsTheNameAndTheCursor) {
    const FieldCase& c = GetParam();
    Outcome o = backupWith(c.keys);
    ASSERT_EQ(sim::runEndName(o.result.end), std::string("waiting-key"));
    std::string expected = std::string(11, ' ') + "Filename:  " + c.shown;
    while (expected.back() == ' ') expected.pop_back();
    EXPECT_EQ(o.row(17), expected);
    EXPECT_EQ(o.result.cursorCell, c.cursorCell);
    EXPECT_EQ(o.result.cursorShape, c.cursorShape);
    EXPECT_EQ(o.result.insert, c.insert);
    EXPECT_EQ(o.result.attr(17, 21), 0x78);  // the marker, highlighted
    for (int column = 22; column <= 62; ++column) EXPECT_EQ(o.result.attr(17, column), 0x78);
    EXPECT_EQ(o.result.attr(11, 19), 0x71);  // the running marker on the entry
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FieldWaiting,
    ::testing::Values(
        FieldCase{"EmptyOpensInInsertMode", "", "", fieldStartCell, insertShape, true},
        FieldCase{"TypedName", "\"abc\"", "abc", fieldStartCell + 3, insertShape, true},
        // Insert changes the shape before its keystroke is read, and stays off.
        FieldCase{"InsertTurnsToOvertype", "\"abc\" Left Left Ins x", "axc",
                  fieldStartCell + 2, overtypeShape, false},
        FieldCase{"GreyInsertTwiceIsInsertAgain", "\"abc\" GIns GIns Home x", "xabc",
                  fieldStartCell + 1, insertShape, true},
        FieldCase{"CtrlHeldHomeDeletesBefore", "\"abcdef\" Left Left CtrlDown Home CtrlUp", "ef",
                  fieldStartCell, insertShape, true},
        FieldCase{"CtrlEndCutsAtTheCursor", "\"abcdef\" Home Right C-End", "a",
                  fieldStartCell + 1, insertShape, true},
        FieldCase{"TypedAheadKeysAreTheFieldsFirst", "+x", "x", fieldStartCell + 1, insertShape,
                  true},
        FieldCase{"LongNameScrolls", "\"0123456789012345678901234567890123456789ABCDE\"",
                  "56789012345678901234567890123456789ABCDE", 17 * 80 + 62, insertShape, true}),
    [](const auto& info) { return info.param.name; });

TEST(Field, EscKeepsTheNameForTheNextOperationAndRestoresTheCursor) {
    Outcome o = backupWith("\"old.bin\" Ins Esc 2 Enter");
    EXPECT_EQ(o.row(17), std::string(11, ' ') + "Filename:  old.bin");
    EXPECT_EQ(o.result.cursorCell, fieldStartCell + 7);  // a name that fits opens after its end
    EXPECT_TRUE(o.result.insert);  // every edit starts in insert mode
    EXPECT_EQ(o.result.cursorShape, insertShape);
}

TEST(Field, EnterOnAnEmptyNameCancels) {
    Outcome o = backupWith("Enter");
    EXPECT_EQ(o.row(17), std::string(13, ' ') + "Press <Enter> when the cursor is on the desired entry");
    EXPECT_EQ(o.result.cursorCell, 2000);
    EXPECT_EQ(o.result.cursorShape, insertShape);
    EXPECT_EQ(o.result.attr(11, 19), 0x20);
}

TEST(Confirmation, WaitsAfterThePromptAndIgnoresKeysTypedAhead) {
    Outcome o = backupWith("\"a.bin\" Enter +y");  // y typed before the prompt is drawn
    ASSERT_EQ(sim::runEndName(o.result.end), std::string("waiting-key"));
    EXPECT_EQ(o.row(17), std::string(11, ' ') + "Filename:  a.bin");
    EXPECT_EQ(o.row(18), std::string(13, ' ') + "Backup:  Press Y to commence, any other key to abort");
    EXPECT_EQ(o.result.cursorCell, confirmCell);
    EXPECT_EQ(o.result.attr(17, 22), 0x1B);  // the name in the normal attribute after editing
}

TEST(Confirmation, ControlYIsNo) {
    Outcome o = backupWith("\"a.bin\" Enter C-Y");
    EXPECT_EQ(o.row(18), "");
    EXPECT_EQ(o.row(17), std::string(13, ' ') + "Press <Enter> when the cursor is on the desired entry");
    EXPECT_EQ(o.result.cursorCell, 2000);
    EXPECT_TRUE(o.files.empty());
}

TEST(Field, MonochromeFieldKeepsTheMonochromeHighlight) {
    Outcome o = backupWith("\"abc\"", true);
    EXPECT_EQ(o.result.attr(17, 22), 0x70);
    EXPECT_EQ(o.result.attr(11, 19), 0x70);
    EXPECT_EQ(o.result.cursorShape, 0x0B0C);
}

}  // namespace
