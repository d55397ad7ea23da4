// SPDX-License-Identifier: GPL-2.0-or-later
// Backup and Verify through the whole program on the virtual board: every
// prompt, every panel, every disk failure, and what is left on the disk.
#include <gtest/gtest.h>

#include "ops/ops_fixture.h"
#include "support/kept_cases.h"

using namespace opstest;
using scenario::DiskFile;
using scenario::Outcome;

namespace {

struct FileCase {
    const char* name;
    std::vector<DiskFile> files;
    std::vector<std::string> directories;
    std::vector<std::string> faults;
    std::string keys;     // from the menu on
    std::string message;  // the result panel's message; empty: back at the menu
    Files expectedFiles;
};

void PrintTo(const FileCase* c, std::ostream* out) { *out << c->name; }

// The run ends with the panel on the screen (no key acknowledges it) or, for
// the roads that end without a panel, at the menu.
void expectEnding(const Outcome& o, const FileCase& c) {
    EXPECT_STREQ(endName(o), "waiting-key");
    expectCleanRun(o);
    EXPECT_TRUE(o.result.interrupts);
    EXPECT_EQ(o.result.xbcs, 0x03) << "the BIOS window byte is back";
    EXPECT_TRUE(o.result.flash == originalPart()) << "the part is only read";
    expectPanelOrMenu(o, c.message);
    EXPECT_TRUE(o.files == c.expectedFiles) << "disk contents";
}

const std::string backupDone = "Backup completed successfully.";
const std::string backupFailed = "Disk error.  Backup file not generated.";

const Bytes oldBackup = scenario::patternImage(7);
const Bytes shortOldFile(1000, 0x11);

// ------------------------------------------------------------------ Backup

// Backup and Verify take the same road: a file case ends with its panel and
// leaves the disk as it says.
class FileRoad : public ::testing::TestWithParam<const FileCase*> {};

TEST_P(FileRoad, EndsWithItsPanelAndTheRightFiles) {
    const FileCase& c = *GetParam();
    scenario::Scenario s = onBoard(c.keys, c.faults);
    s.files = c.files;
    s.directories = c.directories;
    Outcome o = scenario::runOnBothTargets(s);
    expectEnding(o, c);
}

INSTANTIATE_TEST_SUITE_P(
    Backup, FileRoad,
    ::testing::ValuesIn(support::kept<FileCase>({
        FileCase{"NewFile", {}, {}, {}, R"(1 Enter "B.BIN" Enter y)", backupDone,
                 {{"B.BIN", originalPart()}}},
        FileCase{"NewFileInDirectory", {}, {"SUB"}, {}, R"(1 Enter "SUB\B.BIN" Enter y)",
                 backupDone, {{"SUB/B.BIN", originalPart()}}},
        FileCase{"CancelledName", {}, {}, {}, R"(1 Enter "B.BIN" Esc)", "", {}},
        FileCase{"EmptyName", {}, {}, {}, "1 Enter Enter", "", {}},
        FileCase{"NotConfirmed", {}, {}, {}, R"(1 Enter "B.BIN" Enter n)", "", {}},
        FileCase{"ConfirmedByEnterIsNo", {}, {}, {}, R"(1 Enter "B.BIN" Enter Enter)", "", {}},
        FileCase{"ExistingKeptOnNo",
                 {{"B.BIN", shortOldFile}}, {}, {}, R"(1 Enter "B.BIN" Enter y n)", "",
                 {{"B.BIN", shortOldFile}}},
        FileCase{"ExistingReplacedOnYes",
                 {{"B.BIN", shortOldFile}}, {}, {}, R"(1 Enter "B.BIN" Enter y y)", backupDone,
                 {{"B.BIN", originalPart()}}},
        FileCase{"ExistingReplacedOnCapitalY",
                 {{"B.BIN", oldBackup}}, {}, {}, R"(1 Enter "B.BIN" Enter Y Y)", backupDone,
                 {{"B.BIN", originalPart()}}},
        FileCase{"ExistingInDirectoryReplaced",
                 {{"SUB/B.BIN", shortOldFile}, {"OTHER.BIN", shortOldFile}}, {}, {},
                 R"(1 Enter "SUB\B.BIN" Enter y y)", backupDone,
                 {{"SUB/B.BIN", originalPart()}, {"OTHER.BIN", shortOldFile}}},
        FileCase{"ExistingWithDrivePathReplaced",
                 {{"B.BIN", shortOldFile}}, {}, {}, R"(1 Enter "C:\B.BIN" Enter y y)",
                 backupDone, {{"B.BIN", originalPart()}}},
        FileCase{"MissingDirectory", {}, {}, {}, R"(1 Enter "NODIR\B.BIN" Enter y)",
                 backupFailed, {}},
        // The old backup survives every failure to replace it.
        FileCase{"ReadOnlyExistingKept",
                 {{"B.BIN", oldBackup, true}}, {}, {}, R"(1 Enter "B.BIN" Enter y y)",
                 backupFailed, {{"B.BIN", oldBackup}}},
        FileCase{"DiskFullNewFileRemoved", {}, {}, {"disk-full:40000"},
                 R"(1 Enter "B.BIN" Enter y)", backupFailed, {}},
        FileCase{"DiskFullOnLastPieceRemoved", {}, {}, {"disk-full:131071"},
                 R"(1 Enter "B.BIN" Enter y)", backupFailed, {}},
        FileCase{"DiskFullOldBackupKept",
                 {{"B.BIN", oldBackup}}, {}, {"disk-full:40000"},
                 R"(1 Enter "B.BIN" Enter y y)", backupFailed, {{"B.BIN", oldBackup}}},
        FileCase{"DiskFullNoRoomAtAllOldBackupKept",
                 {{"B.BIN", shortOldFile}}, {}, {"disk-full:0"},
                 R"(1 Enter "B.BIN" Enter y y)", backupFailed, {{"B.BIN", shortOldFile}}},
        FileCase{"CriticalErrorOnTheName", {}, {}, {"critical:B.BIN"},
                 R"(1 Enter "B.BIN" Enter y)", backupFailed, {}},
        // The program's Ctrl-Break handler lets the file work go on.
        FileCase{"CtrlCDuringTheWrites", {}, {}, {}, R"(1 Enter "B.BIN" Enter y +C-C +C-C)",
                 backupDone, {{"B.BIN", originalPart()}}},
        FileCase{"CtrlCDuringTheReplacement",
                 {{"B.BIN", shortOldFile}}, {}, {}, R"(1 Enter "B.BIN" Enter y y +C-C)",
                 backupDone, {{"B.BIN", originalPart()}}}})),
    [](const auto& info) { return info.param->name; });

// DOS reads a long name in its 8.3 form, and a device name, in any folder and
// with any extension, as the device: the backup is the file the 8.3 name
// gives, and a device gets nothing, with no question asked and no file made.
FileCase backupToDevice(const char* name, const char* typed) {
    return FileCase{name, {}, {"SUB"}, {}, std::string("1 Enter \"") + typed + "\" Enter y", backupFailed, {}};
}

INSTANTIATE_TEST_SUITE_P(
    BackupNames, FileRoad,
    ::testing::ValuesIn(support::kept<FileCase>({
        backupToDevice("Nul", "NUL"), backupToDevice("NulWithExtension", "nul.bin"),
        backupToDevice("NulInAFolder", "SUB\\NUL"), backupToDevice("Console", "CON"),
        backupToDevice("Printer", "LPT1.TXT"), backupToDevice("Clock", "CLOCK$"),
        backupToDevice("SerialPort", "c:\\sub\\com1"),
        // A device whatever the faults on the way: still nothing written.
        FileCase{"NulWithTheDiskFull", {}, {}, {"disk-full:0"}, R"(1 Enter "NUL" Enter y)",
                 backupFailed, {}},
        FileCase{"NulWithEveryRenameAndDeleteFailing", {}, {}, {"rename-error:*", "delete-error:*"},
                 R"(1 Enter "NUL" Enter y)", backupFailed, {}},
        FileCase{"LongNameReplacesItsEightThreeFile", {{"LONGNAME.BIN", oldBackup}}, {}, {},
                 R"(1 Enter "longname1.bin" Enter y y)", backupDone, {{"LONGNAME.BIN", originalPart()}}},
        FileCase{"LongNameAsksFirst", {{"LONGNAME.BIN", oldBackup}}, {}, {},
                 R"(1 Enter "longname1.bin" Enter y n)", "", {{"LONGNAME.BIN", oldBackup}}},
        FileCase{"LongNameNewFile", {}, {}, {}, R"(1 Enter "longname1.bin" Enter y)", backupDone,
                 {{"LONGNAME.BIN", originalPart()}}},
        FileCase{"TwoDotsRefused", {}, {}, {}, R"(1 Enter "B.OLD.BIN" Enter y)", backupFailed, {}}})),
    [](const auto& info) { return info.param->name; });

// The question stands on row 19 right after its text; a no leaves rows 18 and
// 19 blank, a yes goes on to "Please Wait..." and the panel.
TEST(BackupQuestion, IsAskedOnRow19AndClearedOnNo) {
    scenario::Scenario s = onBoard(R"(1 Enter "B.BIN" Enter y)");
    s.files = {{"B.BIN", shortOldFile}};
    Outcome asked = scenario::runOnBothTargets(s);
    EXPECT_EQ(asked.row(19),
              std::string(22, ' ') + "Backup file already exists.  Overwrite? (y/n)");
    EXPECT_EQ(asked.result.cursorCell, 19 * 80 + 68);

    s.keys += " x";
    Outcome declined = scenario::runOnBothTargets(s);
    expectMenuPrompt(declined);
    EXPECT_EQ(declined.result.cursorCell, 2000);
    EXPECT_TRUE(declined.files.at("B.BIN") == shortOldFile);
}

TEST(BackupPanel, AcknowledgedReturnsToTheMenu) {
    Outcome o = scenario::runOnBothTargets(onBoard(R"(1 Enter "B.BIN" Enter y Space)"));
    expectCleanRun(o);
    expectMenuPrompt(o);
    EXPECT_TRUE(o.files.at("B.BIN") == originalPart());
}

// ------------------------------------------------------------------ Verify

const std::string verifyEqual = "Flash compared OK with backup file.";
const std::string verifyMismatch = "Failure!  Backup file does NOT match Flash image.";
const std::string verifyDiskError = "Disk error.  Compare was not completed.";
const std::string verifyNotFound = "Incomplete.  Backup file cannot be found.";

// The top n bytes of the part: what a file of n bytes is compared with.
Bytes partTop(size_t n) { return slice(originalPart(), partBytes - n, n); }

Bytes oneByteLonger(Bytes bytes) {
    bytes.push_back(bytes.front());
    return bytes;
}

Bytes flipped(Bytes bytes, size_t at) {
    bytes.at(at) ^= 0x01;
    return bytes;
}

FileCase verifyCase(const char* name, const Bytes& file, const std::string& message,
                    std::vector<std::string> faults = {}) {
    return FileCase{name, {{"B.BIN", file}}, {}, faults, R"(2 Enter "B.BIN" Enter y)", message,
                    {{"B.BIN", file}}};
}

INSTANTIATE_TEST_SUITE_P(
    VerifySizes, FileRoad,
    ::testing::ValuesIn(support::kept<FileCase>({
        verifyCase("WholePartEqual", originalPart(), verifyEqual),
        verifyCase("WholePartFirstByteDiffers", flipped(originalPart(), 0), verifyMismatch),
        verifyCase("WholePartLastByteDiffers", flipped(originalPart(), partBytes - 1),
                   verifyMismatch),
        verifyCase("UpperHalfEqual", partTop(65536), verifyEqual),
        verifyCase("LowerHalfIsNotTheTop", slice(originalPart(), 0, 65536), verifyMismatch),
        verifyCase("BelowTheLowerBound", partTop(65535), verifyMismatch),
        verifyCase("AboveTheUpperBound", oneByteLonger(originalPart()), verifyMismatch),
        verifyCase("Empty", Bytes{}, verifyMismatch),
        verifyCase("NotAPieceMultipleEqual", partTop(100000), verifyEqual),
        verifyCase("NotAPieceMultipleDiffers", flipped(partTop(100000), 31072), verifyMismatch),
        // Sizes that leave one to three bytes over a whole word: those count too.
        verifyCase("OneOverEqual", partTop(100001), verifyEqual),
        verifyCase("OneOverLastDiffers", flipped(partTop(100001), 100000), verifyMismatch),
        verifyCase("TwoOverEqual", partTop(65538), verifyEqual),
        verifyCase("TwoOverLastDiffers", flipped(partTop(65538), 65537), verifyMismatch),
        verifyCase("ThreeOverEqual", partTop(131071), verifyEqual),
        verifyCase("ThreeOverFirstOfThemDiffers", flipped(partTop(131071), 131068),
                   verifyMismatch),
        verifyCase("ThreeOverWordDiffers", flipped(partTop(131071), 0), verifyMismatch)})),
    [](const auto& info) { return info.param->name; });

INSTANTIATE_TEST_SUITE_P(
    VerifyFileWork, FileRoad,
    ::testing::ValuesIn(support::kept<FileCase>({
        FileCase{"Missing", {}, {}, {}, R"(2 Enter "B.BIN" Enter y)", verifyNotFound, {}},
        FileCase{"MissingDirectory", {}, {}, {}, R"(2 Enter "NODIR\B.BIN" Enter y)",
                 verifyDiskError, {}},
        verifyCase("ShortRead", originalPart(), verifyDiskError, {"short-read:B.BIN"}),
        verifyCase("ShortReadOfTheLastPiece", partTop(100000), verifyDiskError,
                   {"short-read:B.BIN"}),
        verifyCase("CriticalError", originalPart(), verifyDiskError, {"critical:B.BIN"}),
        FileCase{"InDirectory", {{"SUB/B.BIN", partTop(65536)}}, {}, {},
                 R"(2 Enter "SUB\B.BIN" Enter y)", verifyEqual,
                 {{"SUB/B.BIN", partTop(65536)}}},
        FileCase{"CancelledName", {{"B.BIN", originalPart()}}, {}, {}, "2 Enter Esc", "",
                 {{"B.BIN", originalPart()}}},
        FileCase{"NotConfirmed", {{"B.BIN", originalPart()}}, {}, {},
                 R"(2 Enter "B.BIN" Enter Esc)", "", {{"B.BIN", originalPart()}}},
        FileCase{"CtrlCDuringTheReads", {{"B.BIN", originalPart()}}, {}, {},
                 R"(2 Enter "B.BIN" Enter y +C-C +C-C)", verifyEqual,
                 {{"B.BIN", originalPart()}}}})),
    [](const auto& info) { return info.param->name; });

INSTANTIATE_TEST_SUITE_P(
    VerifyNames, FileRoad,
    ::testing::ValuesIn(support::kept<FileCase>({
        FileCase{"Nul", {}, {}, {}, R"(2 Enter "NUL" Enter y)", verifyDiskError, {}},
        FileCase{"NulInAFolder", {}, {"SUB"}, {}, R"(2 Enter "SUB\NUL.BIN" Enter y)",
                 verifyDiskError, {}},
        FileCase{"Console", {}, {}, {}, R"(2 Enter "con" Enter y)", verifyDiskError, {}},
        FileCase{"LongNameReadsItsEightThreeFile", {{"LONGNAME.BIN", originalPart()}}, {}, {},
                 R"(2 Enter "longname1.bin" Enter y)", verifyEqual, {{"LONGNAME.BIN", originalPart()}}},
        // A host file with no 8.3 name is not on DOS's disk.
        FileCase{"HostLongNameUnseen", {{"longhostname.bin", originalPart()}}, {}, {},
                 R"(2 Enter "longhostname.bin" Enter y)", verifyNotFound,
                 {{"longhostname.bin", originalPart()}}}})),
    [](const auto& info) { return info.param->name; });

// A backup written right before compares equal, under the name Backup left.
TEST(BackupThenVerify, TheNewBackupComparesEqual) {
    Outcome o = scenario::runOnBothTargets(
        onBoard(R"(1 Enter "B.BIN" Enter y Space 2 Enter Enter y)"));
    expectCleanRun(o);
    EXPECT_EQ(o.row(19), resultRow(verifyEqual));
    EXPECT_TRUE(o.files.at("B.BIN") == originalPart());
}

}  // namespace
