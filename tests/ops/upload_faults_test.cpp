// SPDX-License-Identifier: GPL-2.0-or-later
// Upload through the whole program on the virtual board: the file roads, the
// erase road, and the fault table, each case with its ending, its panel, the
// part byte for byte, the erase addresses, the programmed bytes and the flushes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "ops/ops_fixture.h"
#include "sim/board/cmos.h"
#include "sim/scenario/upload_cases.h"

using namespace opstest;
using scenario::DiskFile;
using scenario::Outcome;

namespace {

using uploadcases::alignedImage;
using uploadcases::cmosAtPowerOn;
using uploadcases::firstErases;
using uploadcases::imageFile;
using uploadcases::join;
using uploadcases::lastByte;
using uploadcases::part;
using uploadcases::recoveryErases;
using uploadcases::Result;
using uploadcases::UploadCase;
using uploadcases::uploadKeys;
using uploadcases::uploadPart;
using uploadcases::uploadScenario;
using uploadcases::usedBlockErases;

// The erase poll limit is waited out by the one case below, at one size; the
// failures after a wrong read in the save run at one size here, at every
// size in the fault matrix.
std::vector<UploadCase> quickCases() {
    std::vector<UploadCase> cases;
    for (const UploadCase& c : uploadcases::allSizes()) {
        const bool paired = c.saveCopies > 1 && c.result != Result::installed;
        if (!c.slow && (!paired || c.size == 65536)) cases.push_back(c);
    }
    return cases;
}

Bytes cmosAfterRestart() {
    Bytes cmos = cmosAtPowerOn();
    for (size_t r = 0; r < cmos.size(); ++r)
        if (sim::cmos::clearedByUpload(r)) cmos[r] = 0;
    return cmos;
}

void expectInstalled(const Outcome& o, const Bytes& aligned) {
    EXPECT_STREQ(endName(o), "reset");
    EXPECT_FALSE(o.result.interrupts) << "interrupts stay off into the reset";
    EXPECT_EQ(o.row(19), resultRow("Success.  The new BIOS is installed in Flash."));
    EXPECT_EQ(o.row(21), std::string(22, ' ') + "Press any key to restart your computer...");
    EXPECT_TRUE(o.result.flash == aligned) << "the part holds the aligned image";
    EXPECT_EQ(o.result.cmos, cmosAfterRestart());
    EXPECT_EQ(o.result.floppyWrites, (Bytes{0, 0}));
}

void expectNotInstalled(const Outcome& o, const std::string& message, const Bytes& finalPart) {
    EXPECT_STREQ(endName(o), "waiting-key");
    EXPECT_TRUE(o.result.interrupts) << "interrupts are on while the panel waits";
    expectPanelOrMenu(o, message);
    EXPECT_TRUE(o.result.flash == finalPart) << "the part byte for byte";
    EXPECT_EQ(o.result.cmos, cmosAtPowerOn());
    EXPECT_TRUE(o.result.floppyWrites.empty());
}

class UploadFaults : public ::testing::TestWithParam<UploadCase> {};

TEST_P(UploadFaults, EndAsTheFaultAllows) {
    const UploadCase& c = GetParam();
    const bool installed = c.result == Result::installed;
    Outcome o = scenario::runOnBothTargets(uploadcases::caseScenario(c));
    expectCleanRun(o);
    EXPECT_EQ(o.result.xbcs, 0x03) << "the BIOS window byte is back";
    EXPECT_EQ(o.result.counts.eraseAddresses, c.erases);
    EXPECT_EQ(o.result.counts.programmed,
              uint64_t(c.programPhaseBytes) + uint64_t(c.passes) * partBytes);
    // One after opening, two around each second read of a save copy, one
    // after the alignment (none when the save gave up), two around the
    // read-back, two each restoration pass.
    const bool aligned = c.size < partBytes && !c.erases.empty();
    const uint64_t flushes = 1 + 2 * uint64_t(c.saveCopies) + (aligned ? 1 : 0) +
                             (c.readBack ? 2 : 0) + 2 * uint64_t(c.passes);
    EXPECT_EQ(o.result.counts.flushCaches, flushes);
    EXPECT_TRUE(o.files.at("NEW.BIN") == imageFile(c.size));
    if (installed) {
        expectInstalled(o, alignedImage(c.size));
        return;
    }
    expectNotInstalled(o, uploadcases::expectedMessage(c.result), uploadcases::expectedPart(c));
}

INSTANTIATE_TEST_SUITE_P(Sizes, UploadFaults, ::testing::ValuesIn(quickCases()),
                         [](const auto& info) { return info.param.name; });

// ------------------------------------------------------------ the erase road

Bytes blankFrom(Bytes bytes, uint32_t from, uint32_t to) {
    std::fill(bytes.begin() + from, bytes.begin() + to, 0xFF);
    return bytes;
}

struct EraseRoadCase {
    const char* name;
    Bytes atPowerOn;
    std::vector<uint32_t> erases;
};

std::ostream& operator<<(std::ostream& out, const EraseRoadCase& c) { return out << c.name; }

class EraseRoad : public ::testing::TestWithParam<EraseRoadCase> {};

// The first block always; after that one erase at the first used word found
// after the last erase address, whatever that block is.
TEST_P(EraseRoad, ErasesWhereUsedWordsAre) {
    const EraseRoadCase& c = GetParam();
    Outcome o = scenario::runOnBothTargets(
        uploadScenario(imageFile(65536), {}, c.atPowerOn, " Space"));
    expectCleanRun(o);
    EXPECT_EQ(o.result.counts.eraseAddresses, c.erases);
    expectInstalled(o, alignedImage(65536));
}

INSTANTIATE_TEST_SUITE_P(
    Parts, EraseRoad,
    ::testing::Values(
        EraseRoadCase{"AllBlocksUsed", uploadPart(), usedBlockErases},
        EraseRoadCase{"OnlyTheFirstBlockUsed", blankFrom(uploadPart(), 0x1C000, partBytes),
                      {part}},
        EraseRoadCase{"Blank", Bytes(partBytes, 0xFF), {part}},
        EraseRoadCase{"OnlyTheLastWordBeyondTheFirstBlock",
                      withByte(blankFrom(uploadPart(), 0x1C000, partBytes), lastByte, 0x00),
                      {part, 0xFFFFFFFC}},
        EraseRoadCase{"FirstUsedWordInsideABlock",
                      blankFrom(blankFrom(uploadPart(), 0x1C000, 0x1C010), 0x1D000, partBytes),
                      {part, 0xFFFFC010}},
        EraseRoadCase{"BootBlockOnly", blankFrom(uploadPart(), 0x1C000, 0x1E000),
                      {part, 0xFFFFE000}}),
    [](const auto& info) { return info.param.name; });

// A part that never becomes ready, after an erase or after a byte, takes no
// command again: a poll limit of 88,080,384 status reads (the erase's own, or
// the first recovery erase's), then nothing more is written. One size only;
// the wait is long.
struct NeverReadyCase {
    const char* name;
    std::string fault;
    std::vector<uint32_t> erases;
    uint64_t programmed;
    uint64_t flushes;  // opening, the save's two, the alignment
    Bytes left;
};

std::ostream& operator<<(std::ostream& out, const NeverReadyCase& c) { return out << c.name; }

Bytes fill(Bytes bytes, uint32_t from, uint32_t to, uint8_t value) {
    std::fill(bytes.begin() + from, bytes.begin() + to, value);
    return bytes;
}

// The upload's image below the byte that hung, blank from it on.
Bytes programmedBelow(uint32_t byte) {
    Bytes b = alignedImage(65536);
    return fill(b, byte, partBytes, 0xFF);
}

class NeverReady : public ::testing::TestWithParam<NeverReadyCase> {};

TEST_P(NeverReady, StopsWithThePartStillBusy) {
    const NeverReadyCase& c = GetParam();
    scenario::Scenario s = uploadScenario(imageFile(65536), {c.fault}, uploadPart(), "");
    s.slowWhenEmulated = true;
    Outcome o = scenario::runOnBothTargets(s);
    expectCleanRun(o);
    EXPECT_EQ(o.result.counts.eraseAddresses, c.erases);
    EXPECT_EQ(o.result.counts.programmed, c.programmed);
    EXPECT_EQ(o.result.counts.flushCaches, c.flushes);
    expectNotInstalled(o, "Not installed.  Flash NOT restored - do not reboot!", c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Upload, NeverReady,
    ::testing::Values(
        // The first block stays erased, the second at zeros: its erase had begun.
        NeverReadyCase{"Erase", "erase-timeout@0x1C000", firstErases(2), 0, 1 + 2 + 1,
                       fill(blankFrom(uploadPart(), 0, 0x1C000), 0x1C000, 0x1D000, 0x00)},
        NeverReadyCase{"Program", "program-timeout@0x10000", usedBlockErases, 0x10001, 1 + 2 + 1,
                       programmedBelow(0x10000)}),
    [](const auto& info) { return std::string(info.param.name); });

// A locked boot block that is blank is never erased: the first program into
// it fails, and the recovery brings the rest back.
TEST(LockedBlankBootBlock, FailsAtItsFirstByteAndIsRestored) {
    const Bytes atPowerOn = blankFrom(uploadPart(), 0x1E000, partBytes);
    Outcome o = scenario::runOnBothTargets(
        uploadScenario(imageFile(partBytes), {"boot-locked"}, atPowerOn, ""));
    expectCleanRun(o);
    EXPECT_EQ(o.result.counts.eraseAddresses, join(firstErases(3), recoveryErases));
    EXPECT_EQ(o.result.counts.programmed, 0x1E000u + 1 + partBytes);
    expectNotInstalled(o, "Not installed.  Original bios image unchanged.", atPowerOn);
}

// ------------------------------------------------------------ the file roads

struct FileRoadCase {
    const char* name;
    std::vector<DiskFile> files;
    std::vector<std::string> faults;
    std::string keys;
    std::string message;  // empty: cancelled, back at the menu
};

std::ostream& operator<<(std::ostream& out, const FileRoadCase& c) { return out << c.name; }

class UploadFileRoads : public ::testing::TestWithParam<FileRoadCase> {};

// Nothing here may touch the part.
TEST_P(UploadFileRoads, LeaveThePartAlone) {
    const FileRoadCase& c = GetParam();
    scenario::Scenario s = onBoard(c.keys, c.faults, uploadPart());
    s.files = c.files;
    Outcome o = scenario::runOnBothTargets(s);
    expectCleanRun(o);
    EXPECT_STREQ(endName(o), "waiting-key");
    EXPECT_TRUE(o.result.interrupts);
    EXPECT_TRUE(o.result.flash == uploadPart());
    EXPECT_TRUE(o.result.counts.eraseAddresses.empty());
    EXPECT_EQ(o.result.counts.programmed, 0u);
    expectPanelOrMenu(o, c.message);
}

const std::string sizeWrong = "Not installed.  BIOS filesize is wrong.";
const std::string diskError = "Disk error.  The BIOS was not installed.";

FileRoadCase sized(const char* name, size_t bytes) {
    return {name, {{"NEW.BIN", Bytes(bytes, 0x3C)}}, {}, uploadKeys, sizeWrong};
}

INSTANTIATE_TEST_SUITE_P(
    Files, UploadFileRoads,
    ::testing::Values(
        FileRoadCase{"Missing", {}, {}, uploadKeys, "Not installed.  BIOS file cannot be found."},
        FileRoadCase{"MissingDirectory", {}, {}, R"(3 Enter "NODIR\NEW.BIN" Enter y)",
                     diskError},
        FileRoadCase{"CriticalError", {{"NEW.BIN", imageFile(65536)}}, {"critical:NEW.BIN"},
                     uploadKeys, diskError},
        FileRoadCase{"ShortRead", {{"NEW.BIN", imageFile(65536)}}, {"short-read:NEW.BIN"},
                     uploadKeys, diskError},
        FileRoadCase{"ShortReadOfOneKiB", {{"NEW.BIN", imageFile(1024)}},
                     {"short-read:NEW.BIN"}, uploadKeys, diskError},
        sized("Empty", 0), sized("NotAKiBMultiple", 1025), sized("OneByteTooLong", 131073),
        sized("OneKiBTooLong", 132096), sized("HalfAKiB", 512),
        FileRoadCase{"CancelledName", {{"NEW.BIN", imageFile(1024)}}, {}, "3 Enter Esc", ""},
        FileRoadCase{"NotConfirmed", {{"NEW.BIN", imageFile(1024)}}, {},
                     R"(3 Enter "NEW.BIN" Enter n)", ""},
        // A device is no BIOS file, whatever its name's folder or extension.
        FileRoadCase{"Nul", {}, {}, R"(3 Enter "NUL" Enter y)", diskError},
        FileRoadCase{"PrinterWithExtension", {}, {}, R"(3 Enter "lpt1.bin" Enter y)", diskError},
        // The 8.3 form of a long name is the file read.
        FileRoadCase{"LongNameReadsItsEightThreeFile", {{"NEWBIOSV.BIN", Bytes(1000, 0x3C)}}, {},
                     R"(3 Enter "newbiosv2.bin" Enter y)", sizeWrong}),
    [](const auto& info) { return info.param.name; });

// ------------------------------------------------------------ the restart

// Without a key the machine waits for ever, interrupts off, the panel shown.
TEST(Restart, WaitsForAKeyAtTheController) {
    Outcome o = scenario::runOnBothTargets(uploadScenario(imageFile(1024), {}, uploadPart(), ""));
    expectCleanRun(o);
    EXPECT_STREQ(endName(o), "waiting-key");
    EXPECT_FALSE(o.result.interrupts);
    EXPECT_EQ(o.result.cmos, cmosAfterRestart());
    EXPECT_TRUE(o.result.flash == alignedImage(1024));
}

// A run's access trace, as text.
std::string traceOf(scenario::Scenario s, scenario::Target target) {
    s.trace = std::tmpfile();
    scenario::runScenario(s, target);
    std::rewind(s.trace);
    std::string text;
    for (int c; (c = std::fgetc(s.trace)) != EOF;) text += static_cast<char>(c);
    std::fclose(s.trace);
    return text;
}

// --max-steps counts board accesses and service calls alike on both targets:
// a step limit in the programming sweep of a 1 KiB upload (the part is
// programmed whole, 6 accesses a byte) stops both runs at the same access,
// with nothing before it ending either run.
TEST(StepLimit, EndsBothTargetsAtTheSameAccess) {
    scenario::Scenario s = uploadScenario(imageFile(1024), {}, uploadPart(), "");
    s.maxSteps = 600000;
    Outcome o = scenario::runOnBothTargets(s);
    EXPECT_STREQ(endName(o), "limit");
    EXPECT_EQ(o.result.counts.steps + o.result.counts.serviceCalls, s.maxSteps + 1)
        << "the access past the limit is the one refused";
    EXPECT_GT(o.result.counts.programmed, 0u);
    EXPECT_LT(o.result.counts.programmed, uploadcases::partBytes);
    if (!scenario::emulatedTargetAvailable()) return;
    const std::string native = traceOf(s, scenario::Target::native);
    const std::string emulated = traceOf(s, scenario::Target::emulated);
    EXPECT_EQ(std::count(native.begin(), native.end(), '\n'),
              std::count(emulated.begin(), emulated.end(), '\n'));
    EXPECT_TRUE(native == emulated) << "the traces differ";
}

// Ctrl-C typed while the file is read does not stop the upload.
TEST(UploadCtrlC, DuringTheFileWork) {
    Outcome o = scenario::runOnBothTargets(
        uploadScenario(imageFile(65536), {}, uploadPart(), " +C-C +C-C Space"));
    expectCleanRun(o);
    expectInstalled(o, alignedImage(65536));
}

}  // namespace
