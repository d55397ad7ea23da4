// SPDX-License-Identifier: GPL-2.0-or-later
// FLASHLDR.EXE as DOS sees it (its MZ header, size and load image), and the
// real program on the emulated 386: its stack depth and its DOS handlers. The
// emulator's own tests are in tests/sim/emulator/emulator_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/program_state.h"
#include "sim/run/run.h"
#include "sim/services/fault_option.h"
#include "support/two_targets.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

enum : uint32_t {
    mzHeaderBytes = 32,
    programStackBytes = 512,
    stackHighWaterBytes = 300,  // the deepest the program may go; the rest is the BIOS's and interrupts'
    sizeLimit = FLASHLDR_MAX_BYTES,  // the build's limit (dos/CMakeLists.txt), just above the size
};

uint16_t word(const Bytes& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class FlashldrExe : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(scenario::flashldrExe())) GTEST_SKIP() << "FLASHLDR.EXE not built";
        exe = readFile(scenario::flashldrExe());
        ASSERT_GE(exe.size(), mzHeaderBytes);
    }
    uint32_t headerBytes() const { return word(exe, 0x08) * 16u; }
    uint32_t imageBytes() const { return static_cast<uint32_t>(exe.size()) - headerBytes(); }
    Bytes exe;
};

TEST_F(FlashldrExe, HeaderAsksForAllMemoryAndNeedsNoRelocation) {
    EXPECT_EQ(word(exe, 0x00), 0x5A4D) << "MZ";
    EXPECT_EQ(word(exe, 0x06), 0) << "relocations";
    EXPECT_EQ(word(exe, 0x0A), 0) << "minimum extra paragraphs";
    EXPECT_EQ(word(exe, 0x0C), 0xFFFF) << "maximum extra paragraphs";
    EXPECT_EQ(word(exe, 0x12), 0) << "checksum";
    EXPECT_EQ(word(exe, 0x1A), 0) << "overlay";
    EXPECT_EQ(word(exe, 0x18), 0x1C) << "relocation table offset";
    EXPECT_EQ(headerBytes(), mzHeaderBytes);
}

TEST_F(FlashldrExe, PageCountsGiveTheFileSizeWithinTheLimit) {
    const uint32_t lastPage = word(exe, 0x02);
    const uint32_t pages = word(exe, 0x04);
    const uint32_t described = lastPage == 0 ? pages * 512 : (pages - 1) * 512 + lastPage;
    EXPECT_EQ(described, exe.size());
    EXPECT_LE(exe.size(), sizeLimit);
    EXPECT_EQ(imageBytes() % 16, 0u) << "the first image buffer starts on a paragraph";
}

// Code, then the 512-byte stack, then ProgramState as zero bytes to the end of
// the image: the record starts out zero without any code clearing it.
TEST_F(FlashldrExe, StackAndZeroProgramStateCloseTheImage) {
    const uint16_t ss = word(exe, 0x0E), sp = word(exe, 0x10);
    const uint16_t cs = word(exe, 0x16), ip = word(exe, 0x14);
    EXPECT_EQ(ss, 0);
    EXPECT_EQ(cs, 0);
    EXPECT_LT(ip, sp - programStackBytes) << "entry lies in the code";
    ASSERT_LT(sp, imageBytes());
    EXPECT_EQ(imageBytes() - sp, (sizeof(ProgramState) + 15) / 16 * 16)
        << "nothing but ProgramState and its padding after the stack";
    for (uint32_t at = headerBytes() + sp; at < exe.size(); ++at)
        ASSERT_EQ(exe[at], 0) << "image offset " << at - headerBytes();
}

// ---- the real program on the emulated 386 -------------------------------------

// The deepest roads the program takes: the name field, each operation, an
// upload that fails and is recovered, a backup replaced under faults. None
// may go deeper than 300 bytes of the 512.
struct DepthCase {
    const char* name;
    const char* keys;
    std::vector<std::string> faults;
};

class StackDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(StackDepth, LeavesRoomForTheBiosAndInterrupts) {
    // The executable is what this measures, not a twin of a native run: it
    // runs whatever FLASHLDR_NATIVE_ONLY says.
    ASSERT_TRUE(fs::exists(scenario::flashldrExe())) << scenario::flashldrExe() << " is missing";
    const Bytes exe = readFile(scenario::flashldrExe());
    const uint32_t stackTop = word(exe, 0x10);
    scenario::Scenario s;
    s.keys = std::string(scenario::acceptRiskKeys) + " " + GetParam().keys;
    for (const std::string& fault : GetParam().faults) sim::addFault(s.board, s.diskFaults, fault);
    s.files = {{"NEW.BIN", scenario::patternImage(7, 65536)}};
    scenario::Outcome o = scenario::runScenario(s, scenario::Target::emulated);
    EXPECT_TRUE(o.result.violations.empty()) << o.result.violations.front();
    ASSERT_TRUE(o.result.stackLow.has_value());
    EXPECT_LE(stackTop - *o.result.stackLow, stackHighWaterBytes)
        << "stack high-water mark " << stackTop - *o.result.stackLow << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Roads, StackDepth,
    ::testing::Values(
        DepthCase{"NameFieldEditing", R"(1 Enter "AB" Home Ins "C" End Bksp C-Bksp Left Del Esc)", {}},
        DepthCase{"Backup", R"(1 Enter "B.BIN" Enter y Enter)", {}},
        DepthCase{"VerifyMissingFile", R"(2 Enter "NONE.BIN" Enter y Enter)", {}},
        DepthCase{"UploadRecovered", R"(3 Enter "NEW.BIN" Enter y Enter)",
                  {"program-error@0x10000,once"}},
        DepthCase{"UploadInstalled", R"(3 Enter "NEW.BIN" Enter y Space)", {}},
        DepthCase{"DiskError", R"(1 Enter "B.BIN" Enter y Enter)", {"critical:B.BIN"}},
        DepthCase{"BackupReplaced", R"(1 Enter "NEW.BIN" Enter y y Enter)", {}},
        DepthCase{"BackupReplacedCloseError", R"(1 Enter "NEW.BIN" Enter y y Enter)", {"close-error:*"}},
        DepthCase{"BackupRenamedBack", R"(1 Enter "NEW.BIN" Enter y y Enter)", {"rename-error:new.bin"}},
        DepthCase{"BackupReplacedWriteError", R"(1 Enter "NEW.BIN" Enter y y Enter)",
                  {"write-error:*@65536"}},
        DepthCase{"BackupReplacedOldLeftBeside", R"(1 Enter "NEW.BIN" Enter y y Enter)",
                  {"delete-error:nth:2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C waiting while a file is written reaches DOS's break check, which asks
// the program's handler: it says go on, on both targets alike.
TEST(EmulatedHandlers, CtrlBreakDuringABackupGoesOn) {
    scenario::Scenario s;
    s.keys = std::string(scenario::acceptRiskKeys) + R"( 1 Enter "B.BIN" Enter y +C-C Enter)";
    scenario::Outcome o = scenario::runOnBothTargets(s);
    EXPECT_TRUE(o.result.violations.empty());
    EXPECT_EQ(o.files.count("B.BIN"), 1u);
}

TEST(EmulatedRun, WarningAndMenuAgreeWithTheNativeRun) {
    scenario::Scenario s;
    s.keys = "o k Enter Down Down Up Down Down Enter";
    scenario::Outcome o = scenario::runOnBothTargets(s);
    EXPECT_STREQ(sim::runEndName(o.result.end), "exit");
    EXPECT_TRUE(o.result.vectorsRestored);
}

}  // namespace
