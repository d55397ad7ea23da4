// Backup under every DOS file fault, on both targets: the panel, every file
// in the folder afterwards, and the part only ever read. Whatever strikes, a
// complete backup stays on the disk: under the name, or beside it under the
// fresh names DOS made (the simulated DOS makes 0BAD5EED first, then 0BAD5EEE:
// the new copy, then the name the old copy moves aside onto).
#include <gtest/gtest.h>

#include "ops/ops_fixture.h"

using namespace opstest;
using scenario::DiskFile;
using scenario::DiskLink;
using scenario::Outcome;

namespace {

const std::string backupDone = "Backup completed successfully.";
const std::string backupFailed = "Disk error.  Backup file not generated.";

const Bytes oldBackup = scenario::patternImage(7);
const Bytes otherFile(1000, 0x11);

const char* replaceKeys = R"(1 Enter "B.BIN" Enter y y)";
const char* newKeys = R"(1 Enter "B.BIN" Enter y)";
const char* newCopy = "0BAD5EED";
const char* asideCopy = "0BAD5EEE";

struct FaultCase {
    const char* name;
    std::vector<DiskFile> files;
    std::vector<DiskLink> links;
    std::vector<std::string> faults;
    std::string keys;     // from the menu on
    std::string message;  // the panel; empty: back at the menu
    Files expectedFiles;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) { return out << c.name; }

std::vector<DiskFile> withOldBackup() { return {{"B.BIN", oldBackup}}; }

FaultCase replacing(const char* name, std::vector<std::string> faults, const std::string& message,
                    Files expected) {
    return FaultCase{name, withOldBackup(), {}, std::move(faults), replaceKeys, message,
                     std::move(expected)};
}

FaultCase creating(const char* name, std::vector<std::string> faults) {
    return FaultCase{name, {}, {}, std::move(faults), newKeys, backupFailed, {}};
}

const Files oldKept = {{"B.BIN", oldBackup}};
const Files replaced = {{"B.BIN", originalPart()}};

class BackupUnderFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(BackupUnderFaults, KeepsACompleteBackupAndTellsTheTruth) {
    const FaultCase& c = GetParam();
    scenario::Scenario s = onBoard(c.keys, c.faults);
    s.files = c.files;
    s.links = c.links;
    s.directories = {"SUBDIR"};
    Outcome o = scenario::runOnBothTargets(s);
    EXPECT_STREQ(endName(o), "waiting-key");
    expectCleanRun(o);
    EXPECT_TRUE(o.result.flash == originalPart()) << "the part is only read";
    EXPECT_EQ(o.result.counts.programmed, 0u);
    EXPECT_TRUE(o.result.counts.eraseAddresses.empty());
    expectPanelOrMenu(o, c.message);
    EXPECT_EQ(o.files.size(), c.expectedFiles.size());
    for (const auto& [name, bytes] : o.files)
        EXPECT_TRUE(c.expectedFiles.count(name) && c.expectedFiles.at(name) == bytes)
            << name << " (" << bytes.size() << " bytes) is not as expected";
}

INSTANTIATE_TEST_SUITE_P(
    NewFile, BackupUnderFaults,
    ::testing::Values(creating("WriteErrorAt0", {"write-error:*@0"}),
                      creating("WriteErrorAt65536", {"write-error:B.BIN@65536"}),
                      creating("WriteErrorAt131071", {"write-error:*@131071"}),
                      creating("CloseError", {"close-error:B.BIN"}),
                      FaultCase{"CloseErrorOnAnotherFile", {}, {}, {"close-error:A.BIN"}, newKeys,
                                backupDone, replaced}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Replacement, BackupUnderFaults,
    ::testing::Values(
        replacing("NoFault", {}, backupDone, replaced),
        replacing("WriteErrorAt0", {"write-error:*@0"}, backupFailed, oldKept),
        replacing("WriteErrorAt65536", {"write-error:*@65536"}, backupFailed, oldKept),
        replacing("WriteErrorAt131071", {"write-error:*@131071"}, backupFailed, oldKept),
        replacing("CloseError", {"close-error:*"}, backupFailed, oldKept),
        replacing("DiskFullBelowOneCopy", {"disk-full:131071"}, backupFailed, oldKept),
        replacing("DiskFullOneCopyExactly", {"disk-full:131072"}, backupDone, replaced),
        replacing("DiskFullBetweenOneAndTwoCopies", {"disk-full:200000"}, backupDone, replaced),
        replacing("RenameAsideFails", {"rename-error:nth:1"}, backupFailed, oldKept),
        // The new copy cannot take the name; the old one goes back.
        replacing("RenameOntoTheNameFails", {"rename-error:B.BIN,once"}, backupFailed, oldKept),
        // Nor can the old one: both complete copies stay, neither deleted.
        replacing("RenameOntoTheNameAndBackFail", {"rename-error:b.bin"}, backupFailed,
                  {{newCopy, originalPart()}, {asideCopy, oldBackup}}),
        // The name holds the new copy; the old one is left beside it.
        replacing("FinalDeleteFails", {"delete-error:nth:2"}, backupDone,
                  {{"B.BIN", originalPart()}, {asideCopy, oldBackup}}),
        // The aside name cannot be freed, so nothing moves; DOS keeps the rest.
        replacing("EveryDeleteFails", {"delete-error:*"}, backupFailed,
                  {{"B.BIN", oldBackup}, {newCopy, originalPart()}, {asideCopy, {}}}),
        replacing("CreateUniqueNotReady", {"critical:0BAD5EED"}, backupFailed, oldKept),
        FaultCase{"ReadOnlyOldBackup", {{"B.BIN", oldBackup, true}}, {}, {}, replaceKeys,
                  backupFailed, oldKept},
        FaultCase{"InDirectory", {{"SUBDIR/B.BIN", oldBackup}}, {}, {"rename-error:nth:2,once"},
                  R"(1 Enter "SUBDIR\B.BIN" Enter y y)", backupFailed,
                  {{"SUBDIR/B.BIN", oldBackup}}},
        // Two names a DOS disk cannot hold side by side: neither is touched.
        FaultCase{"TwoCaseVariants", {{"backup.bin", oldBackup}, {"BACKUP.BIN", otherFile}}, {},
                  {}, R"(1 Enter "backup.bin" Enter y)", backupFailed,
                  {{"backup.bin", oldBackup}, {"BACKUP.BIN", otherFile}}},
        FaultCase{"TwoCaseVariantsAnsweredYesTwice",
                  {{"backup.bin", oldBackup}, {"BACKUP.BIN", otherFile}}, {}, {},
                  R"(1 Enter "backup.bin" Enter y y)", "",
                  {{"backup.bin", oldBackup}, {"BACKUP.BIN", otherFile}}},
        // The link is replaced by the new copy; the file it named stays.
        FaultCase{"SymlinkAsTheName", {{"SUBDIR/REAL.BIN", oldBackup}},
                  {{"LINK.BIN", "SUBDIR/REAL.BIN"}}, {}, R"(1 Enter "LINK.BIN" Enter y y)",
                  backupDone, {{"LINK.BIN", originalPart()}, {"SUBDIR/REAL.BIN", oldBackup}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
