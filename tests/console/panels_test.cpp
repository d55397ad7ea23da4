// SPDX-License-Identifier: GPL-2.0-or-later
// The prompt and result panels below the menu, on the board.
#include <gtest/gtest.h>

#include <cstring>

#include "console/program_state.h"
#include "console/panels.h"
#include "support/core_on_board.h"

namespace {

const std::string helpText = "Press <Enter> when the cursor is on the desired entry";

struct Panels {
    support::CoreOnBoard core;

    explicit Panels(const std::string& keys) : core({}, keys) {
        core.fillScreen(' ', 0x1B);
        programState.currentItem = 1;
    }
    bool menuPromptBack() const {
        return core.text(17, 13, 53) == helpText && core.attr(12, 19) == 0x20;
    }
    bool blankRow(int row) const { return core.text(row, 1, 78) == std::string(78, ' '); }
};

struct FieldColourCase {
    bool mono;
    uint8_t fieldAttr;
};

// While the name is edited the field stands in its own colour; the profile's
// attributes are back afterwards.
TEST(AskFileName, DrawsTheFieldInItsOwnColourAndPutsTheProfileBack) {
    for (FieldColourCase c : {FieldColourCase{false, 0x78}, FieldColourCase{true, 0x70}}) {
        SCOPED_TRACE(c.mono ? "mono" : "colour");
        Panels editing("\"a.bin\"");
        if (c.mono) editing.core.useMonochrome();
        ASSERT_EQ(editing.core.call([] { askFileName(programState.biosName); }),
                  sim::RunEnd::waitingKey);
        EXPECT_EQ(editing.core.attr(17, 22), c.fieldAttr);
    }
    Panels done("\"a.bin\" Enter");
    bool accepted = false;
    ASSERT_EQ(done.core.call([&] { accepted = askFileName(programState.biosName); }),
              sim::RunEnd::running);
    EXPECT_TRUE(accepted);
    EXPECT_STREQ(programState.biosName, "a.bin");
    EXPECT_EQ(programState.highlightAttr, 0x20);
    EXPECT_EQ(programState.normalAttr, 0x1B);
    EXPECT_EQ(done.core.text(17, 11, 16), "Filename:  a.bin");
    EXPECT_EQ(done.core.attr(17, 22), 0x1B);
}

TEST(AskFileName, AnEmptyNameOrEscIsACancelAndTheMenuPromptComesBack) {
    struct { const char* what; const char* initial; const char* keys; const char* left; } cases[] = {
        {"Enter on an empty name", "", "Enter", ""},
        {"Esc after typing", "ab", "c Esc", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Panels panels(c.keys);
        std::strcpy(programState.backupName, c.initial);
        bool accepted = true;
        ASSERT_EQ(panels.core.call([&] { accepted = askFileName(programState.backupName); }),
                  sim::RunEnd::running);
        EXPECT_FALSE(accepted);
        EXPECT_STREQ(programState.backupName, c.left);
        EXPECT_TRUE(panels.menuPromptBack());
    }
}

TEST(ConfirmStart, AnswersYesOnlyForYAndEchoesACapital) {
    struct { const char* key; bool yes; } cases[] = {
        {"y", true}, {"Y", true}, {"C-Y", false}, {"Enter", false}, {"Esc", false},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.key);
        Panels panels(std::string("+y ") + c.key);  // typed before the question: never answers it
        bool yes = !c.yes;
        ASSERT_EQ(panels.core.call([&] { yes = confirmStart(uploadConfirmGroup); }),
                  sim::RunEnd::running);
        EXPECT_EQ(yes, c.yes);
        EXPECT_EQ(panels.core.board.cursorCell(), 2000);
        if (c.yes) {
            EXPECT_EQ(panels.core.text(18, 13, 54),
                      "Upload:  Press Y to commence, any other key to abort Y");
        } else {
            EXPECT_TRUE(panels.blankRow(18));
            EXPECT_TRUE(panels.menuPromptBack());
        }
    }
}

TEST(ConfirmYes, WaitsWithTheCursorAfterTheQuestion) {
    Panels waiting("");
    ASSERT_EQ(waiting.core.call([] { confirmYes(screenPos(19, 68)); }), sim::RunEnd::waitingKey);
    EXPECT_EQ(waiting.core.board.cursorCell(), 19 * 80 + 68);

    Panels answered("Y");
    ASSERT_EQ(answered.core.call([] { confirmYes(screenPos(19, 68)); }), sim::RunEnd::running);
    EXPECT_EQ(answered.core.text(19, 68, 1), "Y");
}

TEST(ShowResult, IgnoresKeysPressedBeforeAndClearsItsRows) {
    Panels waiting("+Enter");  // pressed while "Please Wait..." was up
    ASSERT_EQ(waiting.core.call([] {
        drawItem(pleaseWaitItem);
        showResult(verifyMismatchGroup);
    }), sim::RunEnd::waitingKey);
    EXPECT_EQ(waiting.core.text(19, 13, 58),
              "Result:  Failure!  Backup file does NOT match Flash image.");
    EXPECT_EQ(waiting.core.text(21, 22, 29), "Press any key to acknowledge.");

    Panels acknowledged("+Enter Space");
    ASSERT_EQ(acknowledged.core.call([] {
        drawItem(pleaseWaitItem);
        showResult(verifyMismatchGroup);
    }), sim::RunEnd::running);
    EXPECT_TRUE(acknowledged.blankRow(18) && acknowledged.blankRow(19) &&
                acknowledged.blankRow(21));
    EXPECT_TRUE(acknowledged.menuPromptBack());
}

TEST(ConfirmGroups, EndWhereTheAnswerIsEchoed) {
    for (const TextGroup* group : {&backupConfirmGroup, &verifyConfirmGroup, &uploadConfirmGroup}) {
        Panels panels("");
        ScreenPos end = 0;
        ASSERT_EQ(panels.core.call([&] { end = drawGroup(*group); }), sim::RunEnd::running);
        EXPECT_EQ(end, screenPos(18, 66));
    }
}

}  // namespace
