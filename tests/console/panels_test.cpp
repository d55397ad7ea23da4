#include <gtest/gtest.h>

#include <cstring>

#include "console/panels.h"
#include "console/program_state.h"
#include "support/fake_platform.h"

namespace {

enum : KeyCode { Enter = 0x1C0D, Esc = 0x011B, LowerY = 0x1579, UpperY = 0x1559, CtrlY = 0x1519 };

const std::string helpText = "Press <Enter> when the cursor is on the desired entry";

struct PanelsTest : ::testing::Test {
    fake::FakePlatform platform;
    fake::FakeMachine& machine = platform.machine;
    fake::FakeDos& dos = platform.dos;

    void SetUp() override {
        machine.fillScreen(' ', 0x1B);
        programState.currentItem = 1;
    }
    bool menuPromptBack() const {
        return machine.text(17, 13, 53) == helpText && machine.attr(12, 19) == 0x20;
    }
    bool blankRow(int row) const { return machine.text(row, 1, 78) == std::string(78, ' '); }
};

TEST_F(PanelsTest, AskFileNameDrawsTheFieldInItsOwnColourAndPutsTheProfileBack) {
    dos.typeChars("a.bin");
    dos.type({Enter});
    bool accepted = false;
    ASSERT_EQ(fake::guarded([&] { accepted = askFileName(programState.biosName); }),
              fake::RunEnd::returned);
    EXPECT_TRUE(accepted);
    EXPECT_STREQ(programState.biosName, "a.bin");
    bool fieldIn78 = false;
    for (const auto& write : machine.cellLog)
        if (write.cell == 17 * 80 + 22 && write.attribute == 0x78) fieldIn78 = true;
    EXPECT_TRUE(fieldIn78);
    EXPECT_EQ(programState.highlightAttr, 0x20);
    EXPECT_EQ(programState.normalAttr, 0x1B);
    EXPECT_EQ(machine.text(17, 11, 16), "Filename:  a.bin");
    EXPECT_EQ(machine.attr(17, 22), 0x1B);
}

TEST_F(PanelsTest, AskFileNameKeepsTheMonochromeHighlight) {
    fake::setProfile(false);
    dos.typeChars("x");
    dos.type({Enter});
    fake::guarded([&] { askFileName(programState.backupName); });
    bool fieldIn70 = false;
    for (const auto& write : machine.cellLog)
        if (write.cell == 17 * 80 + 22 && write.attribute == 0x70) fieldIn70 = true;
    EXPECT_TRUE(fieldIn70);
}

TEST_F(PanelsTest, AnEmptyNameOrEscIsACancelAndTheMenuPromptComesBack) {
    struct { const char* what; const char* initial; std::vector<KeyCode> keys; const char* left; } cases[] = {
        {"Enter on an empty name", "", {Enter}, ""},
        {"Esc after typing", "ab", {0x1063, Esc}, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::strcpy(programState.backupName, c.initial);
        for (KeyCode key : c.keys) dos.type({key});
        bool accepted = true;
        ASSERT_EQ(fake::guarded([&] { accepted = askFileName(programState.backupName); }),
                  fake::RunEnd::returned);
        EXPECT_FALSE(accepted);
        EXPECT_STREQ(programState.backupName, c.left);
        EXPECT_TRUE(menuPromptBack());
    }
}

TEST_F(PanelsTest, ConfirmStartAnswersYesOnlyForYAndEchoesACapital) {
    struct { KeyCode key; bool yes; } cases[] = {
        {LowerY, true}, {UpperY, true}, {CtrlY, false}, {Enter, false}, {Esc, false},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.key);
        machine.fillScreen(' ', 0x1B);
        dos.typeAhead({LowerY});  // typed before the question: never answers it
        dos.type({c.key});
        bool yes = !c.yes;
        ASSERT_EQ(fake::guarded([&] { yes = confirmStart(uploadConfirmGroup); }),
                  fake::RunEnd::returned);
        EXPECT_EQ(yes, c.yes);
        EXPECT_EQ(machine.cursorCell, 2000);
        if (c.yes) {
            EXPECT_EQ(machine.text(18, 13, 54),
                      "Upload:  Press Y to commence, any other key to abort Y");
        } else {
            EXPECT_TRUE(blankRow(18));
            EXPECT_TRUE(menuPromptBack());
        }
    }
}

TEST_F(PanelsTest, ConfirmYesWaitsWithTheCursorAfterTheQuestion) {
    dos.type({UpperY});
    fake::guarded([&] { confirmYes(screenPos(19, 68)); });
    auto crtc = machine.traceFrom("out8 3d4 e");
    ASSERT_GE(crtc.size(), 7u);
    EXPECT_EQ(crtc[2], "out8 3d5 6");   // 19 * 80 + 68 = 0x634
    EXPECT_EQ(crtc[6], "out8 3d5 34");
    EXPECT_EQ(machine.text(19, 68, 1), "Y");
}

TEST_F(PanelsTest, ShowResultIgnoresKeysPressedBeforeAndClearsItsRows) {
    drawItem(pleaseWaitItem);
    dos.typeAhead({Enter});   // pressed while "Please Wait..." was up
    ASSERT_EQ(fake::guarded([&] { showResult(verifyMismatchGroup); }), fake::RunEnd::keysExhausted);
    EXPECT_EQ(machine.text(19, 13, 58),
              "Result:  Failure!  Backup file does NOT match Flash image.");
    EXPECT_EQ(machine.text(21, 22, 29), "Press any key to acknowledge.");

    dos.type({0x3920});
    ASSERT_EQ(fake::guarded([&] { showResult(verifyMismatchGroup); }), fake::RunEnd::returned);
    EXPECT_TRUE(blankRow(18) && blankRow(19) && blankRow(21));
    EXPECT_TRUE(menuPromptBack());
}

TEST_F(PanelsTest, ResultGroupsHoldLabelMessageAndAcknowledgement) {
    struct { const TextGroup* group; const char* message; bool restart; } cases[] = {
        {&backupDoneGroup, "Backup completed successfully.", false},
        {&backupDiskErrorGroup, "Disk error.  Backup file not generated.", false},
        {&verifyEqualGroup, "Flash compared OK with backup file.", false},
        {&verifyMismatchGroup, "Failure!  Backup file does NOT match Flash image.", false},
        {&verifyDiskErrorGroup, "Disk error.  Compare was not completed.", false},
        {&verifyNotFoundGroup, "Incomplete.  Backup file cannot be found.", false},
        {&uploadSuccessGroup, "Success.  The new BIOS is installed in Flash.", true},
        {&uploadDiskErrorGroup, "Disk error.  The BIOS was not installed.", false},
        {&uploadSizeWrongGroup, "Not installed.  BIOS filesize is wrong.", false},
        {&uploadUnchangedGroup, "Not installed.  Original bios image unchanged.", false},
        {&uploadNotFoundGroup, "Not installed.  BIOS file cannot be found.", false},
        {&uploadNotRestoredGroup, "Not installed.  Flash NOT restored - do not reboot!", false},
    };
    for (auto c : cases) {
        ASSERT_EQ(c.group->count, 3);
        const TextItem* const* items = c.group->items;
        EXPECT_EQ(items[0]->pos, screenPos(19, 13));
        EXPECT_EQ(fake::lpString(items[0]->text), "Result:");
        EXPECT_EQ(items[1]->pos, screenPos(19, 22));
        EXPECT_EQ(fake::lpString(items[1]->text), c.message);
        EXPECT_EQ(items[2]->pos, screenPos(21, 22));
        EXPECT_EQ(fake::lpString(items[2]->text), c.restart
                                                      ? "Press any key to restart your computer..."
                                                      : "Press any key to acknowledge.");
    }
    EXPECT_EQ(fake::lpString(overwriteQuestionItem.text),
              "Backup file already exists.  Overwrite? (y/n) ");
    EXPECT_EQ(overwriteQuestionItem.pos, screenPos(19, 22));
    for (const TextGroup* group : {&backupConfirmGroup, &verifyConfirmGroup, &uploadConfirmGroup})
        EXPECT_EQ(drawGroup(*group), screenPos(18, 66));
}

}  // namespace
