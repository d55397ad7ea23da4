// FLASHLDR.EXE as DOS sees it (its MZ header and load image), and the emulated
// 386 that runs it: the loader, the run's endings, the watch on the stack and
// the DOS handlers, with small hand-made executables where the real one
// cannot show a fault.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/program_state.h"
#include "sim/run.h"
#include "support/two_targets.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

enum : uint32_t {
    mzHeaderBytes = 32,
    programStackBytes = 512,
    stackReserveBytes = 128,   // left for the BIOS and interrupts
    sizeLimit = 16384,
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
// upload that fails and is recovered. Each must leave 128 bytes of the 512.
struct DepthCase {
    const char* name;
    const char* keys;
    std::vector<std::string> faults;
};

class StackDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(StackDepth, LeavesRoomForTheBiosAndInterrupts) {
    if (!scenario::emulatedTargetAvailable()) GTEST_SKIP() << "no FLASHLDR.EXE";
    const Bytes exe = readFile(scenario::flashldrExe());
    const uint32_t stackBottom = word(exe, 0x10) - programStackBytes;
    scenario::Scenario s;
    s.keys = std::string(scenario::acceptRiskKeys) + " " + GetParam().keys;
    for (const std::string& fault : GetParam().faults) sim::addFault(s.board, fault);
    s.files = {{"NEW.BIN", scenario::patternImage(7, 65536)}};
    scenario::Outcome o = scenario::runScenario(s, scenario::Target::emulated);
    EXPECT_TRUE(o.result.violations.empty()) << o.result.violations.front();
    ASSERT_TRUE(o.result.stackLow.has_value());
    EXPECT_GE(*o.result.stackLow, stackBottom + stackReserveBytes)
        << "stack high-water mark " << *o.result.stackLow - stackBottom << " bytes above the bottom";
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
        DepthCase{"BackupRenamedBack", R"(1 Enter "NEW.BIN" Enter y y Enter)", {"rename-error:new.bin"}}),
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

// ---- hand-made executables ------------------------------------------------------

// A one-segment MZ file: code at offset 0, SS:SP at the end of an image of
// imageBytes (so the 512 bytes below SP are the program's stack).
Bytes tinyExe(const Bytes& code, uint16_t imageBytes = 0x400) {
    Bytes file(mzHeaderBytes + imageBytes, 0);
    const uint32_t size = static_cast<uint32_t>(file.size());
    auto put = [&](size_t at, uint16_t v) {
        file[at] = static_cast<uint8_t>(v);
        file[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put(0x00, 0x5A4D);
    put(0x02, size % 512);
    put(0x04, (size + 511) / 512);
    put(0x08, mzHeaderBytes / 16);
    put(0x0C, 0xFFFF);
    put(0x10, imageBytes);
    put(0x18, 0x1C);
    std::copy(code.begin(), code.end(), file.begin() + mzHeaderBytes);
    return file;
}

sim::RunResult runTiny(const Bytes& exe, sim::BoardConfig board = {}) {
    static std::atomic<int> counter{0};
    const fs::path dir = fs::temp_directory_path() /
                         ("flashldr-tiny-" + std::to_string(::getpid()) + "-" +
                          std::to_string(counter++));
    fs::create_directories(dir);
    const fs::path path = dir / "TINY.EXE";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size()));
    }
    sim::RunOptions options;
    options.board = board;
    options.disk = dir;
    options.exe = path;
    options.maxSteps = 100000;
    sim::RunResult result = sim::runProgram(options);
    fs::remove_all(dir);
    return result;
}

struct TinyCase {
    const char* name;
    Bytes code;
    sim::RunEnd end;
    int exitCode;
    const char* violation;  // part of the one violation expected, or empty
};

class TinyPrograms : public ::testing::TestWithParam<TinyCase> {};

TEST_P(TinyPrograms, EndAsARealMachineWould) {
    const TinyCase& c = GetParam();
    sim::RunResult r = runTiny(tinyExe(c.code));
    EXPECT_STREQ(sim::runEndName(r.end), sim::runEndName(c.end));
    EXPECT_EQ(r.exitCode, c.exitCode);
    if (*c.violation) {
        ASSERT_EQ(r.violations.size(), 1u);
        EXPECT_NE(r.violations[0].find(c.violation), std::string::npos) << r.violations[0];
    } else {
        EXPECT_TRUE(r.violations.empty()) << r.violations.front();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loader, TinyPrograms,
    ::testing::Values(
        // DS is the PSP at entry, and its word at offset 2 is the block's end
        // (0xA000): AH of it becomes the exit code.
        TinyCase{"PspWordThroughDsAtEntry",
                 {0xA1, 0x02, 0x00, 0x88, 0xE0, 0xB4, 0x4C, 0xCD, 0x21},
                 sim::RunEnd::exit, 0xA0, ""},
        // CS:IP and SS:SP as the header gives them, relative to the load
        // segment (PSP + 0x10): a call and the exit code from SS.
        TinyCase{"StackAndCodeRelocatedToTheLoadSegment",
                 {0xE8, 0x00, 0x00, 0x8C, 0xD0, 0x2D, 0x10, 0x08, 0xB4, 0x4C, 0x04, 0x07, 0xCD,
                  0x21},
                 sim::RunEnd::exit, 0x07, ""},
        TinyCase{"HaltWithInterruptsOff", {0xFA, 0xF4}, sim::RunEnd::halt, 0, ""},
        TinyCase{"InterruptWithoutService", {0xCD, 0x13}, sim::RunEnd::violation, 0,
                 "interrupt 13h"},
        TinyCase{"DosFunctionWithoutService", {0xB4, 0x30, 0xCD, 0x21}, sim::RunEnd::violation,
                 0, "21h function 30h"},
        // push ax in a loop: past the 512 bytes below SP is an overflow.
        TinyCase{"StackOverflow", {0x50, 0xEB, 0xFD}, sim::RunEnd::violation, 0,
                 "stack overflow"},
        // mov eax, es:[0xFFFE0000] with ES = 0 and no descriptor table loaded.
        TinyCase{"FlashWindowWithoutFlatAccess",
                 {0x31, 0xC0, 0x8E, 0xC0, 0x26, 0x67, 0x66, 0xA1, 0x00, 0x00, 0xFE, 0xFF},
                 sim::RunEnd::violation, 0, "before flat access"},
        // The same at 2 MiB: the board's memory above 1 MiB, out of reach too.
        TinyCase{"MemoryAbove1MiBWithoutFlatAccess",
                 {0x31, 0xC0, 0x8E, 0xC0, 0x26, 0x67, 0x66, 0xA1, 0x00, 0x00, 0x20, 0x00},
                 sim::RunEnd::violation, 0, "above 1 MiB accessed before flat access"},
        // At 32 MiB: neither RAM nor the flash window.
        TinyCase{"MemoryOutsideRamAndWindow",
                 {0x31, 0xC0, 0x8E, 0xC0, 0x26, 0x67, 0x66, 0xA1, 0x00, 0x00, 0x00, 0x02},
                 sim::RunEnd::violation, 0, "outside RAM"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmulatedRun, NotAnExecutableIsRefused) {
    Bytes notMz = tinyExe({0xF4});
    notMz[0] = 'X';
    EXPECT_THROW(runTiny(notMz), std::runtime_error);
}

}  // namespace
