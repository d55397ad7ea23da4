#include "sim/board/board.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/board/demo_image.h"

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

TEST(BoardPci, ConfigurationSpace) {
    BoardConfig c;
    c.device8Vendor = 0x1234;
    c.cf8 = 0x7F000003;
    Board b(c);
    EXPECT_EQ(b.portIn(0xCF8, 4), 0x7F000003u);
    EXPECT_EQ(b.portIn(0xCFC, 4), 0xFFFFFFFFu);  // bit 31 clear
    b.portOut(0xCF8, 0xFF003803, 4);              // reserved bits are ignored
    EXPECT_EQ(b.portIn(0xCFC, 4), 0x122E8086u);
    EXPECT_EQ(b.portIn(0xCFE, 2), 0x122Eu);
    EXPECT_EQ(b.portIn(0xCFD, 1), 0x80u);
    b.portOut(0xCF8, 0x8000384C, 4);
    EXPECT_EQ(b.portIn(0xCFE, 1), 0x03u);
    b.portOut(0xCFE, 0x47, 1);
    EXPECT_EQ(b.xbcs(), 0x47);
    b.portOut(0xCF8, 0x80004000, 4);
    EXPECT_EQ(b.portIn(0xCFC, 2), 0x1234u);
    b.portOut(0xCF8, 0x80004800, 4);              // device 9: nobody
    EXPECT_EQ(b.portIn(0xCFC, 2), 0xFFFFu);
    b.portOut(0xCF8, 0x80003900, 4);              // device 7 function 1
    EXPECT_EQ(b.portIn(0xCFC, 4), 0xFFFFFFFFu);

    Board none{BoardConfig{}};
    none.portOut(0xCF8, 0x80004000, 4);
    EXPECT_EQ(none.portIn(0xCFC, 2), 0xFFFFu);
}

TEST(BoardReset, ZeroThenSixAtCf9) {
    Board b{BoardConfig{}};
    b.portOut(0xCF9, 0x02, 1);
    EXPECT_EQ(b.ended(), RunEnd::running);
    b.portOut(0xCF9, 0x00, 1);
    b.portOut(0xCF9, 0x06, 1);
    EXPECT_EQ(b.ended(), RunEnd::reset);

    Board already{BoardConfig{}};
    already.portOut(0xCF9, 0x04, 1);  // the first write already rises
    EXPECT_EQ(already.ended(), RunEnd::reset);
}

TEST(BoardCmos, NmiMaskAndData) {
    BoardConfig c;
    c.cmos = std::vector<uint8_t>(128, 0x33);
    Board b(c);
    EXPECT_FALSE(b.nmiMasked());
    b.portOut(0x70, 0x8E, 1);
    EXPECT_TRUE(b.nmiMasked());
    b.portOut(0x71, 0x00, 1);
    EXPECT_EQ(b.cmosContents()[0x0E], 0x00);
    EXPECT_EQ(b.cmosContents()[0x0F], 0x33);
    b.portOut(0x70, 0x0F, 1);
    EXPECT_FALSE(b.nmiMasked());
    EXPECT_EQ(b.portIn(0x71, 1), 0x33u);
    EXPECT_EQ(Board{BoardConfig{}}.cmosContents(), demoCmos());
}

TEST(BoardPorts, FloppyCrtcDelayAndUnknown) {
    Board b{BoardConfig{}};
    b.portOut(0x3F2, 0x00, 1);
    b.portOut(0x372, 0x0C, 1);
    EXPECT_EQ(b.floppyWrites(), (std::vector<uint8_t>{0x00, 0x0C}));

    b.portOut(0x3D4, 0x0E, 1);
    b.portOut(0x3D5, 0x07, 1);
    b.portOut(0x3D4, 0x0F, 1);
    b.portOut(0x3D5, 0xD0, 1);
    b.portOut(0x3B4, 0x0F, 1);
    b.portOut(0x3B5, 0x01, 1);
    EXPECT_EQ(b.cursorCell(), 2000);
    b.ram()[0x449] = 7;
    EXPECT_EQ(b.cursorCell(), 1);
    b.setCursorCellQuietly(80);
    EXPECT_EQ(b.cursorCell(), 80);
    b.ram()[0x449] = 3;
    EXPECT_EQ(b.cursorCell(), 80);

    const uint64_t steps = b.counts().steps;
    b.portOut(0xEB, 0, 2);
    b.portOut(0xEB, 0, 1);
    EXPECT_EQ(b.counts().ioDelay, 2u);
    EXPECT_EQ(b.counts().steps, steps + 2);
    EXPECT_EQ(b.microseconds(), steps + 2);

    EXPECT_EQ(b.portIn(0x1234, 2), 0xFFFFu);
    b.portOut(0x1234, 0, 1);
}

// ---- the 8042 ----------------------------------------------------------------

TEST(BoardKbc, InputBufferTimingAndA20) {
    Board b{BoardConfig{}};
    EXPECT_EQ(b.portIn(0x64, 1), 0x14u);
    b.portOut(0x64, 0xD1, 1);
    EXPECT_EQ(b.portIn(0x64, 1), 0x1Eu);
    EXPECT_EQ(b.portIn(0x64, 1), 0x1Eu);
    EXPECT_EQ(b.portIn(0x64, 1), 0x1Cu);
    b.portOut(0x60, 0xDF, 1);
    EXPECT_EQ(b.portIn(0x64, 1), 0x16u);
    EXPECT_EQ(b.portIn(0x64, 1), 0x16u);
    EXPECT_EQ(b.portIn(0x64, 1), 0x14u);
    EXPECT_TRUE(b.a20());
}

TEST(BoardKbc, Faults) {
    BoardConfig never;
    never.kbc = KbcFault::never;
    Board n(never);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(n.portIn(0x64, 1) & 0x02);
    n.portOut(0x64, 0xD1, 1);
    n.portOut(0x60, 0xDF, 1);
    EXPECT_FALSE(n.a20());

    BoardConfig data;
    data.kbc = KbcFault::data;
    Board d(data);
    EXPECT_FALSE(d.portIn(0x64, 1) & 0x02);
    d.portOut(0x64, 0xD1, 1);
    EXPECT_EQ(d.portIn(0x64, 1), 0x1Eu);  // the command was taken
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(d.portIn(0x64, 1) & 0x02);
    d.portOut(0x60, 0xDF, 1);
    EXPECT_FALSE(d.a20());
}

TEST(BoardKbc, ScanCodesWaitInTheOutputBuffer) {
    Board b{BoardConfig{}};
    b.kbcReceiveScanCode(0x1C);
    b.kbcReceiveScanCode(0x9C);
    EXPECT_EQ(b.portIn(0x64, 1), 0x15u);
    EXPECT_EQ(b.portIn(0x60, 1), 0x1Cu);
    EXPECT_EQ(b.portIn(0x64, 1), 0x15u);
    EXPECT_EQ(b.portIn(0x60, 1), 0x9Cu);
    EXPECT_EQ(b.portIn(0x64, 1), 0x14u);
}

struct PollOp {
    enum Kind { status, delay, other } kind;
};

struct KeyPollCase {
    const char* name;
    std::vector<PollOp::Kind> ops;
    int waits;
};

class KeyPoll : public ::testing::TestWithParam<KeyPollCase> {};

TEST_P(KeyPoll, TwoEmptyPollsInARowMeanAWait) {
    Board b{BoardConfig{}};
    int waits = 0;
    b.setKeyWaitHandler([&] { ++waits; });
    for (PollOp::Kind k : GetParam().ops) {
        if (k == PollOp::status) b.portIn(0x64, 1);
        else if (k == PollOp::delay) b.portOut(0xEB, 0, 2);
        else b.portIn(0x60, 1);
    }
    EXPECT_EQ(waits, GetParam().waits);
}

constexpr auto S = PollOp::status;
constexpr auto D = PollOp::delay;
constexpr auto O = PollOp::other;

INSTANTIATE_TEST_SUITE_P(
    Board, KeyPoll,
    ::testing::Values(KeyPollCase{"OnePollIsNoWait", {S, D}, 0},
                      KeyPollCase{"TwoPolls", {S, D, S, D}, 1},
                      KeyPollCase{"FourPolls", {S, D, S, D, S, D, S, D}, 2},
                      KeyPollCase{"ExtraDelaysBetween", {S, D, D, D, S, D}, 1},
                      KeyPollCase{"BackToBackReadsNeverCount", {S, S, S, S, S, S}, 0},
                      KeyPollCase{"OtherAccessResets", {S, D, O, S, D}, 0},
                      KeyPollCase{"DrainThenWait", {S, D, D, S, D}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoardKbcPoll, FullOutputBufferIsNoEmptyPoll) {
    Board b{BoardConfig{}};
    int waits = 0;
    b.setKeyWaitHandler([&] { ++waits; });
    b.portIn(0x64, 1);
    b.portOut(0xEB, 0, 2);
    b.kbcReceiveScanCode(0x1C);
    b.portIn(0x64, 1);
    b.portOut(0xEB, 0, 2);
    EXPECT_EQ(waits, 0);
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

TEST(DemoImage, LooksLikeABios) {
    const auto image = demoFlashImage();
    ASSERT_EQ(image.size(), 0x20000u);
    EXPECT_EQ(image, demoFlashImage());
    const std::vector<uint8_t> jump(image.begin() + 0x1FFF0, image.begin() + 0x1FFF5);
    EXPECT_EQ(jump, (std::vector<uint8_t>{0xEA, 0x5B, 0xE0, 0x00, 0xF0}));
    const std::string boot(image.begin() + 0x1E000, image.end());
    EXPECT_NE(boot.find("Zurari virtual board demo BIOS 1.00"), std::string::npos);
    size_t blank = 0;
    for (uint8_t b : image) blank += b == 0xFF;
    EXPECT_GT(blank, 0x1000u);
    EXPECT_LT(blank, image.size() / 4);
    EXPECT_EQ(Board{BoardConfig{}}.flashContents(), image);
}

}  // namespace
}  // namespace sim
