// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated 386 on its own, with small hand-made executables where the
// real FLASHLDR.EXE cannot show a fault: the loader (PSP, load segment, SS:SP),
// the run's endings, the watch on the stack and on memory, the interrupts it
// serves and those it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "sim/run/run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

enum : uint32_t { mzHeaderBytes = 32 };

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
    const support::TempFolder temp("flashldr-tiny");
    const fs::path& dir = temp.path();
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
    return sim::runProgram(options);
}

struct TinyCase {
    const char* name;
    Bytes code;
    sim::RunEnd end;
    int exitCode;
    const char* violation;  // part of the one violation expected, or empty
    uint16_t imageBytes = 0x400;
};

// mov ax,ss; mov cl,4; shl ax,cl; add ax,sp; sub ax,0x200; and ax,0xFFF;
// or al,ah; mov ah,4Ch; int 21h
const Bytes stackBottomInPage = {0x8C, 0xD0, 0xB1, 0x04, 0xD3, 0xE0, 0x01, 0xE0, 0x2D,
                                 0x00, 0x02, 0x25, 0xFF, 0x0F, 0x08, 0xE0, 0xB4, 0x4C,
                                 0xCD, 0x21};

class TinyPrograms : public ::testing::TestWithParam<TinyCase> {};

TEST_P(TinyPrograms, EndAsARealMachineWould) {
    const TinyCase& c = GetParam();
    sim::RunResult r = runTiny(tinyExe(c.code, c.imageBytes));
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
        // segment (PSP + 0x10): a call and the exit code from SS - DS.
        TinyCase{"StackAndCodeRelocatedToTheLoadSegment",
                 {0xE8, 0x00, 0x00, 0x8C, 0xD0, 0x8C, 0xDB, 0x29, 0xD8, 0xB4, 0x4C, 0x04, 0x07,
                  0xCD, 0x21},
                 sim::RunEnd::exit, 0x17, ""},
        // The bottom of the 512 bytes below SP starts a 4 KiB page, whatever
        // the image's size: exit code (SS * 16 + SP - 0x200) & 0xFFF, folded.
        TinyCase{"StackBottomStartsAPage", stackBottomInPage, sim::RunEnd::exit, 0, ""},
        TinyCase{"StackBottomStartsAPageForALargerImage", stackBottomInPage, sim::RunEnd::exit, 0,
                 "", 0x2D30},
        TinyCase{"HaltWithInterruptsOff", {0xFA, 0xF4}, sim::RunEnd::halt, 0, ""},
        // Hangs: jmp $ touches nothing, and a loop asking the video mode
        // touches no port; both end at the run's limit.
        TinyCase{"LoopTouchingNothing", {0xEB, 0xFE}, sim::RunEnd::limit, 0, ""},
        TinyCase{"LoopOfServiceCalls", {0xB4, 0x0F, 0xCD, 0x10, 0xEB, 0xFA}, sim::RunEnd::limit,
                 0, ""},
        // The interrupt flag followed through the instructions that change it
        // (a service call or HLT finds it lost otherwise): POPF sets it, so
        // the first service call is allowed; IRET clears it, so the second is
        // not.
        TinyCase{"InterruptFlagThroughPopfAndIret",
                 {0xFA,                          // cli
                  0x9C, 0x58, 0x80, 0xCC, 0x02,  // pushf; pop ax; or ah,2
                  0x50, 0x9D,                    // push ax; popf
                  0xB4, 0x0F, 0xCD, 0x10,        // mov ah,0Fh; int 10h
                  0x9C, 0x58, 0x80, 0xE4, 0xFD,  // pushf; pop ax; and ah,0FDh
                  0x50, 0x0E, 0x68, 0x17, 0x00,  // push ax; push cs; push 0017h
                  0xCF,                          // iret, to 0017h:
                  0xB4, 0x0F, 0xCD, 0x10},       // mov ah,0Fh; int 10h
                 sim::RunEnd::violation, 0, "BIOS service 10h/0Fh called with interrupts off"},
        // STI after CLI: a HLT then waits for the timer instead of ending the run.
        TinyCase{"HaltAfterStiWaits", {0xFA, 0xFB, 0xF4, 0xB4, 0x4C, 0xCD, 0x21},
                 sim::RunEnd::exit, 0, ""},
        TinyCase{"InterruptWithoutService", {0xCD, 0x13}, sim::RunEnd::violation, 0,
                 "interrupt 13h"},
        TinyCase{"DosFunctionWithoutService", {0xB4, 0x30, 0xCD, 0x21}, sim::RunEnd::violation,
                 0, "21h function 30h"},
        // push ax in a loop: past the 512 bytes below SP is an overflow.
        TinyCase{"StackOverflow", {0x50, 0xEB, 0xFD}, sim::RunEnd::violation, 0,
                 "stack overflow"},
        // The same with an I/O delay in the loop and the stack pages away
        // from the code: seen at the OUT, long before SP wraps onto the code.
        TinyCase{"StackOverflowFarFromTheCode", {0x50, 0xE6, 0xEB, 0xEB, 0xFB},
                 sim::RunEnd::violation, 0, "stack overflow: SP 2DFE", 0x3000},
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
