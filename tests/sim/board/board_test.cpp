// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/board/board.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace sim {
namespace {

enum : uint32_t { window = 0xFFFE0000, topHalf = 0xFFFF0000 };

std::vector<uint8_t> patternImage() {
    std::vector<uint8_t> image(0x20000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
    return image;
}

// A board with the flash reachable the way the program sets it up: A20 open,
// flat access, and the BIOS window byte as given.
struct OpenBoard {
    explicit OpenBoard(uint8_t xbcs = 0x47, BoardConfig c = {}) : board(prepare(c, xbcs)) {
        openA20();
        board.flatAccessEntered();
    }
    static BoardConfig prepare(BoardConfig c, uint8_t xbcs) {
        c.flash = patternImage();
        c.xbcs = xbcs;
        return c;
    }
    void openA20() {
        board.portOut(0x64, 0xD1, 1);
        board.portOut(0x60, 0xDF, 1);
    }
    Board board;
};

TEST(BoardMemory, RamIsSharedAndFree) {
    Board b{BoardConfig{}};
    b.memWrite(0xB8000, 0x11223344, 4);
    EXPECT_EQ(b.ram()[0xB8000], 0x44);
    EXPECT_EQ(b.memRead(0xB8002, 2), 0x1122u);
    EXPECT_EQ(b.counts().steps, 0u);
    EXPECT_EQ(b.microseconds(), 0u);
}

TEST(BoardMemory, WindowReachability) {
    struct Case {
        uint8_t xbcs;
        uint32_t address;
        bool reaches;
    };
    for (const Case& c : {Case{0x47, window, true}, Case{0x47, topHalf, true},
                          Case{0x03, window, false}, Case{0x03, topHalf, true},
                          Case{0x07, window, false}, Case{0x43, window, true}}) {
        OpenBoard o(c.xbcs);
        const uint32_t offset = c.address - window;
        const uint8_t expected = c.reaches ? patternImage()[offset] : 0xFF;
        EXPECT_EQ(o.board.memRead(c.address, 1), expected)
            << std::hex << "xbcs 0x" << int(c.xbcs) << " at 0x" << c.address;
        EXPECT_TRUE(o.board.violations().empty());
    }
}

TEST(BoardMemory, A20ClosedKeepsTheWindowAway) {
    BoardConfig c;
    c.flash = patternImage();
    Board b(c);
    b.flatAccessEntered();
    EXPECT_FALSE(b.a20());
    EXPECT_EQ(b.memRead(topHalf, 4), 0xFFFFFFFFu);  // became 0xFFEF0000: open bus
    b.ram()[0x10] = 0x5A;
    EXPECT_EQ(b.memRead(0x100010, 1), 0x5Au);       // wraps to the first MiB
    b.portOut(0x64, 0xD1, 1);
    b.portOut(0x60, 0xDF, 1);
    EXPECT_TRUE(b.a20());
    EXPECT_EQ(b.memRead(topHalf, 1), patternImage()[0x10000]);
    EXPECT_EQ(b.memRead(0x100010, 1), 0x00u);       // memory above 1 MiB, never written
    b.memWrite(0x100010, 0xA5, 1);
    EXPECT_EQ(b.memRead(0x100010, 1), 0xA5u);
    EXPECT_EQ(b.ram()[0x10], 0x5A);                 // the first MiB is another place now
}

TEST(BoardMemory, ProgramsThePartThroughTheWindow) {
    OpenBoard o;
    o.board.memWrite(window + 5, 0x40, 1);
    o.board.memWrite(window + 5, 0x00, 1);
    EXPECT_EQ(o.board.memRead(window + 5, 1), 0x80u);
    o.board.memWrite(window + 5, 0xFF, 1);
    EXPECT_EQ(o.board.flashContents()[5], 0x00);
    o.board.memWrite(window + 0x1C010, 0x20, 1);
    o.board.memWrite(window + 0x1C010, 0xD0, 1);
    EXPECT_EQ(o.board.counts().eraseAddresses, std::vector<uint32_t>{window + 0x1C010});
    EXPECT_EQ(o.board.counts().programmed, 1u);
    EXPECT_EQ(o.board.counts().statusReads, 1u);
}

// A misaligned word is two aligned bus reads, as the processor makes them.
TEST(BoardMemory, MisalignedWordIsTwoAlignedReads) {
    OpenBoard o;
    const std::vector<uint8_t> part = patternImage();
    const uint64_t stepsBefore = o.board.counts().steps;
    const uint32_t value = o.board.memRead(window + 0x7961, 4);
    uint32_t expected = 0;
    for (int i = 3; i >= 0; --i) expected = expected << 8 | part[0x7961 + i];
    EXPECT_EQ(value, expected);
    EXPECT_EQ(o.board.counts().steps - stepsBefore, 2u);
}

TEST(BoardViolations, WindowWriteWithoutWriteEnable) {
    OpenBoard o(0x43);
    o.board.memWrite(window, 0x90, 1);
    EXPECT_EQ(o.board.ended(), RunEnd::violation);
    ASSERT_EQ(o.board.violations().size(), 1u);
    EXPECT_NE(o.board.violations()[0].find("XBCS bit 2"), std::string::npos);
}

TEST(BoardViolations, HighMemoryBeforeFlatAccess) {
    for (uint32_t address : {uint32_t{window}, uint32_t{topHalf + 0xFFF0}, 0x00200000u}) {
        BoardConfig c;
        Board b(c);
        b.portOut(0x64, 0xD1, 1);
        b.portOut(0x60, 0xDF, 1);
        EXPECT_EQ(b.memRead(address, 1), 0xFFu);
        EXPECT_EQ(b.ended(), RunEnd::violation) << std::hex << address;
        EXPECT_EQ(b.violations().size(), 1u);
    }
}

TEST(BoardViolations, WindowByteMustBeBackWhenInterruptsComeOn) {
    OpenBoard o(0x03);
    o.board.setInterrupts(false);
    o.board.portOut(0xCF8, 0x8000384C, 4);
    o.board.portOut(0xCFE, 0x47, 1);
    o.board.portOut(0xCFE, 0x03, 1);
    o.board.setInterrupts(true);
    EXPECT_EQ(o.board.ended(), RunEnd::running);

    o.board.setInterrupts(false);
    o.board.portOut(0xCFE, 0x47, 1);
    o.board.setInterrupts(true);
    EXPECT_EQ(o.board.ended(), RunEnd::violation);
}

TEST(BoardPorts, FloppyDelayAndUnknown) {
    Board b{BoardConfig{}};
    b.portOut(0x3F2, 0x00, 1);
    b.portOut(0x372, 0x0C, 1);
    EXPECT_EQ(b.floppyWrites(), (std::vector<uint8_t>{0x00, 0x0C}));

    const uint64_t steps = b.counts().steps;
    b.portOut(0xEB, 0, 2);
    b.portOut(0xEB, 0, 1);
    EXPECT_EQ(b.counts().ioDelay, 2u);
    EXPECT_EQ(b.counts().steps, steps + 2);
    EXPECT_EQ(b.microseconds(), steps + 2);

    EXPECT_EQ(b.portIn(0x1234, 2), 0xFFFFu);
    b.portOut(0x1234, 0, 1);
}

// ---- run ending, steps and trace ---------------------------------------------

TEST(BoardRun, StepLimitEndsTheRun) {
    Board b{BoardConfig{}};
    b.setMaxSteps(3);
    for (int i = 0; i < 3; ++i) b.portIn(0x64, 1);
    EXPECT_EQ(b.ended(), RunEnd::running);
    EXPECT_EQ(b.portIn(0x64, 1), 0xFFu);
    EXPECT_EQ(b.ended(), RunEnd::limit);
    b.portOut(0xCF9, 6, 1);  // nothing happens any more
    EXPECT_EQ(b.ended(), RunEnd::limit);
    EXPECT_STREQ(runEndName(b.ended()), "limit");
}

TEST(BoardRun, FirstEndingWinsAndHalt) {
    Board b{BoardConfig{}};
    b.halt();  // interrupts on: wakes at the next tick
    EXPECT_EQ(b.ended(), RunEnd::running);
    b.setInterrupts(false);
    b.halt();
    b.end(RunEnd::exit, 3);
    EXPECT_EQ(b.ended(), RunEnd::halt);
    EXPECT_EQ(b.exitCode(), 0);
}

TEST(BoardRun, TraceLines) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    {
        OpenBoard o;
        o.board.setTrace(out);
        o.board.portOut(0x64, 0xD1, 1);
        o.board.portIn(0x64, 1);
        o.board.portOut(0xCF8, 0x80003800, 4);
        o.board.portIn(0xCFC, 2);
        o.board.portOut(0xEB, 0, 2);
        o.board.memWrite(window, 0x90, 1);
        o.board.memRead(window, 4);
        o.board.memWrite(window, 0xFF, 1);
        o.board.memRead(window + 0x10, 2);
        o.board.memRead(0x1000, 4);  // RAM: not traced
    }
    std::fclose(out);
    const auto image = patternImage();
    char last[64];
    std::snprintf(last, sizeof last, "r16 0xFFFE0010 -> 0x%02X%02X\n", image[0x11], image[0x10]);
    EXPECT_EQ(std::string(text, size), std::string("out8 0x64 0xD1\n"
                                                   "in8 0x64 -> 0x1E\n"
                                                   "out32 0xCF8 0x80003800\n"
                                                   "in16 0xCFC -> 0x8086\n"
                                                   "delay\n"
                                                   "w8 0xFFFE0000 0x90\n"
                                                   "r32 0xFFFE0000 -> 0x94899489\n"
                                                   "w8 0xFFFE0000 0xFF\n") +
                                           last);
    std::free(text);
}

}  // namespace
}  // namespace sim
