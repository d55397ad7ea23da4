// SPDX-License-Identifier: GPL-2.0-or-later
// The screens a user meets, to the cell and to the attribute, on both targets:
// the warning (in each display profile) and the keys that end it, the main
// screen and menu, the refusals of a foreign machine and how far each gets.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/core_on_board.h"
#include "support/two_targets.h"

using scenario::Outcome;
using scenario::Scenario;

namespace {

std::string blanks(size_t n) { return std::string(n, ' '); }

std::string repeat(const std::string& glyph, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += glyph;
    return out;
}

std::string hex2(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// Every cell of row from first to last (inclusive) has attribute a.
::testing::AssertionResult attrsAre(const Outcome& outcome, int row, int first, int last,
                                    uint8_t a) {
    for (int column = first; column <= last; ++column)
        if (const uint8_t found = outcome.result.attr(row, column); found != a)
            return ::testing::AssertionFailure() << "row " << row << " column " << column
                                                 << " has " << hex2(found) << ", not " << hex2(a);
    return ::testing::AssertionSuccess();
}

Scenario board(const std::string& keys, bool mono = false) {
    Scenario s;
    s.keys = keys;
    if (mono) sim::useMonochromeAdapter(s.board);
    return s;
}

const std::vector<std::string> riskRows = {
    "Zurari 28F001 Flash Loader Utility  Rev. 1.00",
    "",
    "Motherboard: Dudez Zurari \"Zirozuvo-2\"",
    "Dudez BIOS:  1.00.0x.CL0",
    "Video Type:  (none)",
    "Audio Type:  Crystal CS4232",
    "",
    "",
    "WARNING!  BE ADVISED...",
    "",
    "Before running the flash loader utility, be advised of this motherboard's",
    "unforgiving design.  (1) The flash does NOT contain failsafe recovery code.",
    "(2) It is soldered to the system board.  Therefore, if the upload procedure",
    "fails, or if the bios image is now or later becomes faulty, your computer",
    "will be DEAD with NO practical means to recover or replace the corrupted",
    "flash rom.  So, be sure to learn Dudez's service policy before proceeding",
    "further.  DUDEZ ASSUMES NO RESPONSIBILITY FOR ANY DAMAGE OR OTHER",
    "CONSEQUENCES OF THE USE OF THIS FLASH UTILITY AND BIOS PROGRAM.",
    "",
    "Type \"Ok\" to accept risk and bring up menu, any other key to abort:",
    "", "", "", "", "",
};

struct ProfileCase {
    const char* name;
    uint8_t equipment;  // the BIOS equipment byte; only its video bits choose
    bool mono;
};

class RiskScreen : public ::testing::TestWithParam<ProfileCase> {};

Scenario atStart(const std::string& keys, const ProfileCase& profile) {
    Scenario s = board(keys);
    s.board.equipment = profile.equipment;
    s.board.videoMode = 0x13;  // the mode in force at start plays no part
    return s;
}

TEST_P(RiskScreen, IsDrawnInTheProfilesAttributesAndWaits) {
    bool mono = GetParam().mono;
    Outcome o = scenario::runOnBothTargets(atStart("", GetParam()));
    EXPECT_EQ(sim::runEndName(o.result.end), std::string("waiting-key"));
    for (int r = 0; r < 25; ++r) EXPECT_EQ(o.row(r), riskRows[r]) << "row " << r;
    EXPECT_TRUE(attrsAre(o, 2, 0, 12, 0x07));
    EXPECT_TRUE(attrsAre(o, 2, 13, 37, 0x0F));
    EXPECT_TRUE(attrsAre(o, 3, 13, 23, 0x0F));
    EXPECT_TRUE(attrsAre(o, 8, 0, 22, mono ? 0x8F : 0x0C));
    EXPECT_TRUE(attrsAre(o, 8, 23, 79, 0x07));
    EXPECT_TRUE(attrsAre(o, 19, 0, 79, 0x07));
    EXPECT_EQ(o.result.videoMode, mono ? 7 : 3);
    EXPECT_EQ(o.result.cursorCell, 2000);
    EXPECT_TRUE(o.result.interrupts);
}

TEST_P(RiskScreen, EchoesTheAcceptedLettersInCapitals) {
    Outcome o = scenario::runOnBothTargets(atStart("o k", GetParam()));
    EXPECT_EQ(o.row(19), riskRows[19] + " OK");
    EXPECT_TRUE(attrsAre(o, 19, 68, 69, 0x07));
}

INSTANTIATE_TEST_SUITE_P(Profiles, RiskScreen,
                         ::testing::Values(ProfileCase{"Colour80", 0x20, false},
                                           ProfileCase{"Monochrome", 0x30, true},
                                           ProfileCase{"NoAdapterBits", 0x00, false},
                                           ProfileCase{"Colour40", 0x10, false},
                                           ProfileCase{"AllBitsSet", 0xFF, true},
                                           ProfileCase{"AllButBit4", 0xEF, false}),
                         [](const auto& info) { return info.param.name; });

struct EndingCase {
    const char* name;
    const char* keys;
    const char* end;
};

class Endings : public ::testing::TestWithParam<EndingCase> {};

// Whole KeyCodes count at the warning; everything but o, k, Enter exits at once.
TEST_P(Endings, EndAsTheKeysSay) {
    Scenario s = board(GetParam().keys);
    s.board.videoMode = 0x12;  // the mode found at start comes back at exit
    Outcome o = scenario::runOnBothTargets(s);
    EXPECT_EQ(sim::runEndName(o.result.end), std::string(GetParam().end));
    if (std::string(GetParam().end) == "exit") {
        EXPECT_EQ(o.result.exitCode, 0);
        EXPECT_EQ(o.result.videoMode, 0x12);
        EXPECT_TRUE(o.result.vectorsRestored);
        EXPECT_TRUE(o.result.interrupts);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Endings,
    ::testing::Values(
        EndingCase{"ShiftO", "O", "exit"},
        EndingCase{"ShiftK", "o K", "exit"},
        EndingCase{"KeypadEnter", "o k KpEnter", "exit"},
        EndingCase{"OWithScanCodeZero", "0x006F", "exit"},
        EndingCase{"KeyCodeZero", "0x0000", "exit"},
        EndingCase{"EscAtEnter", "o k Esc", "exit"},
        EndingCase{"TypedQuickly", "o +k +Enter", "waiting-key"},
        EndingCase{"TypedOneByOne", "o k Enter", "waiting-key"},
        // Keys typed before the screen was complete are discarded, so k is the first.
        EndingCase{"TypedBeforeTheScreen", "+o k Enter", "exit"},
        EndingCase{"AllTypedBeforeTheScreen", "+o +k +Enter", "waiting-key"},
        EndingCase{"ExitEntry", "o +k +Enter 4 Enter", "exit"},
        EndingCase{"ExitByKeypadEnter", "o +k +Enter Up KpEnter", "exit"},
        EndingCase{"NoKeyEndsTheMenu", "o +k +Enter Esc Tab F1 0 5 9 x Left Right Home",
                   "waiting-key"}),
    [](const auto& info) { return info.param.name; });

std::vector<std::string> mainRows() {
    std::vector<std::string> rows(25);
    rows[2] = blanks(18) + "\u250C" + repeat("\u2500", 42) + "\u2510";
    for (int r = 3; r <= 7; ++r) rows[r] = blanks(18) + "\u2502" + blanks(42) + "\u2502";
    rows[4] = blanks(18) + "\u2502" + blanks(4) + "Zurari 28F001 Flash Loader Utility" + blanks(4) +
              "\u2502";
    rows[6] = blanks(18) + "\u2502 Saves, compares and programs Flash BIOS. \u2502";
    rows[8] = blanks(18) + "\u2514" + repeat("\u2500", 42) + "\u2518";
    rows[11] = blanks(19) + " 1. Backup    Copy Flash into backup file";
    rows[12] = blanks(19) + " 2. Verify    Compare Flash to backup file";
    rows[13] = blanks(19) + " 3. Upload    Transfer new BIOS into Flash";
    rows[14] = blanks(19) + " 4. Exit      Quit this program";
    rows[17] = blanks(13) + "Press <Enter> when the cursor is on the desired entry";
    return rows;
}

TEST(MainScreen, ColourProfileWithTitlePanelAndFirstEntrySelected) {
    Outcome o = scenario::runOnBothTargets(board("o +k +Enter"));
    std::vector<std::string> rows = mainRows();
    for (int r = 0; r < 25; ++r) EXPECT_EQ(o.row(r), rows[r]) << "row " << r;
    for (int r = 0; r < 25; ++r) {
        bool panelRow = r >= 2 && r <= 8;
        if (r == 11) continue;  // the selected entry, below
        EXPECT_TRUE(attrsAre(o, r, 0, panelRow ? 16 : 79, 0x1B));
        if (panelRow) {
            EXPECT_TRUE(attrsAre(o, r, 17, 62, 0x78));
            EXPECT_TRUE(attrsAre(o, r, 63, 79, 0x1B));
        }
    }
    EXPECT_TRUE(attrsAre(o, 11, 19, 29, 0x20));
    EXPECT_TRUE(attrsAre(o, 11, 30, 79, 0x1B));
    EXPECT_TRUE(attrsAre(o, 14, 19, 27, 0x1B));
    EXPECT_EQ(o.result.cursorCell, 2000);
    EXPECT_TRUE(o.result.a20);
    EXPECT_EQ(o.result.xbcs, 0x03);
    EXPECT_TRUE(o.result.violations.empty());
}

TEST(MainScreen, MonochromeProfileHasNoPanel) {
    Outcome o = scenario::runOnBothTargets(board("o +k +Enter", true));
    std::vector<std::string> rows = mainRows();
    for (int r = 0; r < 25; ++r) EXPECT_EQ(o.row(r), rows[r]) << "row " << r;
    for (int r = 0; r < 25; ++r) {
        if (r != 11) {
            EXPECT_TRUE(attrsAre(o, r, 0, 79, 0x07));
        }
    }
    EXPECT_TRUE(attrsAre(o, 11, 19, 29, 0x70));
    EXPECT_EQ(o.result.videoMode, 7);
}

struct SelectionCase {
    const char* name;
    const char* keys;
    int selectedRow;
};

class MenuSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(MenuSelection, MovesTheBarAndWraps) {
    Outcome o = scenario::runOnBothTargets(board(std::string("o +k +Enter ") + GetParam().keys));
    ASSERT_EQ(sim::runEndName(o.result.end), std::string("waiting-key"));
    for (int row = 11; row <= 14; ++row) {
        int last = row == 14 ? 27 : 29;
        EXPECT_TRUE(attrsAre(o, row, 19, last, row == GetParam().selectedRow ? 0x20 : 0x1B))
            << "entry on row " << row;
    }
    EXPECT_EQ(o.row(17), mainRows()[17]);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuSelection,
    ::testing::Values(SelectionCase{"UpWrapsToExit", "Up", 14},
                      SelectionCase{"DownWrapsToBackup", "4 Down", 11},
                      SelectionCase{"GreyDown", "GDown", 12},
                      SelectionCase{"GreyUp", "GUp GUp", 13},
                      SelectionCase{"DigitSelectsWithoutRunning", "3", 13},
                      SelectionCase{"KeypadDigitCountsByCharacter", "Kp2", 12},
                      SelectionCase{"KeypadTwoWithoutNumLockIsDown", "Down", 12},
                      SelectionCase{"ShiftedScanCodeDigit", "0x0233", 13},
                      SelectionCase{"SelectingTheSelectedEntry", "1 1", 11},
                      SelectionCase{"TypedAheadKeysAreDropped", "+Enter +Down", 11},
                      SelectionCase{"OtherKeysIgnored",
                                    "2 5 0 9 Esc Left GLeft Right Home F1 Tab x", 12}),
    [](const auto& info) { return info.param.name; });

struct RunningCase {
    const char* name;
    const char* keys;
    bool mono;
    int row;
    uint8_t attr;  // of the entry's label
};

class RunningEntry : public ::testing::TestWithParam<RunningCase> {};

// The entry that runs carries the running marker until it is done (colour
// only); Upload asks for its file name and Esc brings the menu back.
TEST_P(RunningEntry, ShowsTheMarkerWhileItRuns) {
    const RunningCase& c = GetParam();
    Outcome o = scenario::runOnBothTargets(board(std::string("o +k +Enter ") + c.keys, c.mono));
    ASSERT_EQ(sim::runEndName(o.result.end), std::string("waiting-key"));
    EXPECT_TRUE(attrsAre(o, c.row, 19, 29, c.attr));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RunningEntry,
    ::testing::Values(RunningCase{"Enter", "3 Enter", false, 13, 0x71},
                      RunningCase{"KeypadEnter", "3 KpEnter", false, 13, 0x71},
                      RunningCase{"EscBringsTheMenuBack", "3 Enter Esc", false, 13, 0x20},
                      RunningCase{"MonochromeKeepsTheHighlight", "Down Enter", true, 12, 0x70}),
    [](const auto& info) { return info.param.name; });

// How far the checks get on the hardware before the one that refuses.
enum class Reached { nothing, bridge, part, device8 };

struct CheckCase {
    const char* name;
    std::vector<std::pair<int, std::string>> rows;  // row, text from its column
    void (*configure)(sim::BoardConfig&);
    Reached reached;
};

class PlatformChecks : public ::testing::TestWithParam<CheckCase> {};

bool anyLineHas(const std::vector<support::TracedAccess>& trace, const std::string& text) {
    for (const support::TracedAccess& access : trace)
        if (access.line.find(text) != std::string::npos) return true;
    return false;
}

TEST_P(PlatformChecks, RefuseAForeignMachineAndExitAtTheNextKey) {
    Scenario s = board("o +k +Enter +x");  // x typed ahead does not end it
    GetParam().configure(s.board);
    Outcome waiting = scenario::runOnBothTargets(s);
    EXPECT_EQ(sim::runEndName(waiting.result.end), std::string("waiting-key"));
    for (const auto& [row, text] : GetParam().rows) EXPECT_EQ(waiting.row(row), text);
    EXPECT_TRUE(attrsAre(waiting, 14, 19, 27, 0x20));
    EXPECT_TRUE(attrsAre(waiting, 11, 19, 29, 0x1B));
    EXPECT_EQ(waiting.result.xbcs, 0x03);
    EXPECT_TRUE(waiting.result.interrupts);

    s.keys += " Enter";
    Outcome ended = scenario::runOnBothTargets(s);
    EXPECT_EQ(sim::runEndName(ended.result.end), std::string("exit"));
    EXPECT_TRUE(ended.result.vectorsRestored);
}

// Read from the board's trace of a native run: a refusal stops short of the
// checks after it, and every access happens with interrupts off.
TEST_P(PlatformChecks, StopAtTheCheckThatRefuses) {
    Scenario s = board("o +k +Enter");
    GetParam().configure(s.board);
    support::CoreOnBoard core(s.board, s.keys);
    core.startTrace();
    ASSERT_EQ(core.runProgram(), sim::RunEnd::waitingKey);
    const auto& trace = core.accesses();
    Reached reached = GetParam().reached;
    EXPECT_EQ(anyLineHas(trace, "out8 0x64 0xD1"), reached >= Reached::bridge) << "A20";
    EXPECT_EQ(anyLineHas(trace, "in32 0xCFC"), reached >= Reached::bridge) << "bridge";
    EXPECT_EQ(anyLineHas(trace, "0xCFE"), reached >= Reached::part) << "window";
    EXPECT_EQ(anyLineHas(trace, "w8 0xFFFE"), reached >= Reached::part) << "flash command";
    EXPECT_EQ(anyLineHas(trace, "0x80004000"), reached >= Reached::device8) << "device 8";
    for (const support::TracedAccess& access : trace) {
        if (access.line[0] == '#') continue;  // a DOS call, not an access
        EXPECT_FALSE(access.interrupts) << access.line;
    }
}

const std::vector<std::pair<int, std::string>> protectedModeRows = {
    {17, blanks(17) + "This program cannot be run from Protected-Mode."},
    {18, blanks(17) + "Please disable your Memory Manager (or whatever"},
    {19, blanks(17) + "enabled P.M.), and then restart this program."}};

INSTANTIATE_TEST_SUITE_P(
    Failures, PlatformChecks,
    ::testing::Values(
        CheckCase{"ProtectedMode", protectedModeRows,
                  [](sim::BoardConfig& b) { b.protectedMode = true; }, Reached::nothing},
        CheckCase{"ProtectedModeBeforeMemory", protectedModeRows,
                  [](sim::BoardConfig& b) {
                      b.protectedMode = true;
                      b.spareParas = 0x1000;
                  },
                  Reached::nothing},
        CheckCase{"MemoryJustShort",
                  {{17, blanks(15) + "There is insufficient memory to run this program."},
                   {18, blanks(15) + "Please remove some programs from your AUTOEXEC.BAT"},
                   {19, blanks(15) + "and/or CONFIG.SYS, and then restart this program."}},
                  [](sim::BoardConfig& b) { b.spareParas = 0x4000; }, Reached::nothing},
        CheckCase{"ForeignBridge",
                  {{17, blanks(12) + "This program can only be used with a Zurari motherboard."},
                   {18, ""}},
                  [](sim::BoardConfig& b) { b.bridgeId = 0x122E8087; }, Reached::bridge},
        CheckCase{"AnotherIntelBridge",
                  {{17, blanks(12) + "This program can only be used with a Zurari motherboard."}},
                  [](sim::BoardConfig& b) { b.bridgeId = 0x70008086; }, Reached::bridge},
        CheckCase{"FlashDeviceCode95",
                  {{17, blanks(13) + "This program can only be used with 28F001 Flash BIOS."}},
                  [](sim::BoardConfig& b) { b.partId = 0x9589; }, Reached::part},
        CheckCase{"FlashCodesSwapped",
                  {{17, blanks(13) + "This program can only be used with 28F001 Flash BIOS."}},
                  [](sim::BoardConfig& b) { b.partId = 0x8994; }, Reached::part},
        CheckCase{"DeviceEight",
                  {{17, blanks(15) + "There is an unexpected onboard device here."}},
                  [](sim::BoardConfig& b) { b.device8Vendor = 0x8086; }, Reached::device8}),
    [](const auto& info) { return info.param.name; });

TEST(PlatformChecks, MemoryOneParagraphMorePasses) {
    Scenario s = board("o +k +Enter");
    s.board.spareParas = 0x4001;
    Outcome o = scenario::runOnBothTargets(s);
    EXPECT_EQ(o.row(17), mainRows()[17]);
}

TEST(PlatformChecks, ProtectedModeTouchesNoHardware) {
    Scenario s = board("o +k +Enter");
    s.board.protectedMode = true;
    Outcome o = scenario::runOnBothTargets(s);
    EXPECT_FALSE(o.result.a20);
    // The only port writes are start-up's hidden cursor: four, each with its delay.
    EXPECT_EQ(o.result.counts.ioDelay, 4u);
    EXPECT_EQ(o.result.counts.steps, 8u);
}

}  // namespace
