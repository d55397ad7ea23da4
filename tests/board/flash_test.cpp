#include <gtest/gtest.h>

#include "board/flash.h"
#include "console/program_state.h"
#include "support/fake_platform.h"

namespace {

using Trace = std::vector<std::string>;
constexpr uint32_t block = 0xFFFE0000;   // main block
constexpr uint32_t boot = 0xFFFFE000;    // boot block

struct FlashTest : ::testing::Test {
    fake::FakePlatform platform;
    fake::FakeMachine& machine = platform.machine;
    fake::FakeFlash& flash = machine.flash;

    void SetUp() override {
        machine.setPci(7, 0x4C, 0x00000000);
        for (size_t i = 0; i < flash.bytes.size(); ++i) flash.bytes[i] = uint8_t(i * 7 + (i >> 9));
    }
    size_t count(const std::string& entry) const {
        size_t n = 0;
        for (const auto& e : machine.trace) n += e == entry;
        return n;
    }
    size_t countPrefix(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& e : machine.trace) n += e.rfind(prefix, 0) == 0;
        return n;
    }
};

TEST_F(FlashTest, IdentifyFlashReadsBothCodesAndReturnsToReadArray) {
    flash.device = 0x95;
    FlashIdentity identity = identifyFlash();
    EXPECT_EQ(identity.manufacturer, 0x89);
    EXPECT_EQ(identity.device, 0x95);
    EXPECT_EQ(machine.trace, (Trace{"wr8 fffe0000 90", "delay", "rd8 fffe0000=89", "delay",
                                    "rd8 fffe0001=95", "delay", "wr8 fffe0000 ff", "delay"}));
    EXPECT_EQ(flash.mode, fake::FakeFlash::Mode::array);
}

TEST_F(FlashTest, EraseBlockAccessSequence) {
    EXPECT_FALSE(eraseBlock(boot));
    EXPECT_EQ(machine.trace, (Trace{"wr8 ffffe000 50", "delay", "wr8 ffffe000 20", "delay",
                                    "wr8 ffffe000 d0", "delay", "rd8 ffffe000=80", "delay",
                                    "wr8 ffffe000 50", "delay", "wr8 ffffe000 ff", "delay", "delay",
                                    "rd32 ffffe000=ffffffff"}));
}

TEST_F(FlashTest, EraseBlockOutcomes) {
    struct {
        const char* what;
        uint32_t busyReads;
        uint8_t errorBits;
        bool eraseWorks;
        bool failed;
        uint64_t statusReads;
    } cases[] = {
        {"ready at once and blank", 0, 0x00, true, false, 1},
        {"ready after five reads", 5, 0x00, true, false, 6},
        {"ready but not blank", 0, 0x00, false, true, 1},
        {"erase error bit", 0, 0x20, true, true, 1},
        {"Vpp low", 0, 0x08, true, true, 1},
        {"program error does not count", 0, 0x10, true, false, 1},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        flash.busyReads = c.busyReads;
        flash.errorBits = c.errorBits;
        flash.eraseWorks = c.eraseWorks;
        flash.statusReads = 0;
        flash.bytes[0x100] = 0x00;
        EXPECT_EQ(eraseBlock(block + 0x100), c.failed);
        EXPECT_EQ(flash.statusReads, c.statusReads);
        EXPECT_EQ(flash.mode, fake::FakeFlash::Mode::array);
        EXPECT_EQ(flash.latched & 0x38, 0);
    }
}

TEST_F(FlashTest, EraseBlockGivesUpAfterThePollLimitAndStillCleansUp) {
    flash.busyReads = fake::FakeFlash::never;
    machine.tracing = false;
    EXPECT_TRUE(eraseBlock(block));
    EXPECT_EQ(flash.statusReads, 88080384u);
    EXPECT_EQ(machine.writes,
              (Trace{"wr8 fffe0000 50", "wr8 fffe0000 20", "wr8 fffe0000 d0", "wr8 fffe0000 50",
                     "wr8 fffe0000 ff"}));
    EXPECT_EQ(flash.mode, fake::FakeFlash::Mode::array);
}

TEST_F(FlashTest, ProgramBytePollsUntilReadyAndStaysInStatusMode) {
    flash.bytes[0x1FFFF] = 0xFF;
    EXPECT_EQ(programByte(0xFFFFFFFF, 0x5A), 0x80);
    EXPECT_EQ(machine.trace, (Trace{"wr8 ffffffff 40", "delay", "wr8 ffffffff 5a", "delay",
                                    "rd8 ffffffff=80", "delay"}));
    EXPECT_EQ(flash.bytes[0x1FFFF], 0x5A);
    EXPECT_EQ(flash.mode, fake::FakeFlash::Mode::status);

    flash.busyReads = fake::FakeFlash::never;
    flash.statusReads = 0;
    uint8_t status = programByte(block, 0x00);
    EXPECT_EQ(flash.statusReads, 512u);
    EXPECT_TRUE(programFailed(status));
    readArrayMode(block);
    EXPECT_EQ(flash.mode, fake::FakeFlash::Mode::array);
}

TEST_F(FlashTest, ProgramFailedCountsBits7And4And3Only) {
    struct { uint8_t status; bool failed; } cases[] = {
        {0x80, false}, {0xA0, false}, {0xC7, false}, {0x90, true}, {0x88, true}, {0x00, true},
        {0x7F, true},
    };
    for (auto c : cases) EXPECT_EQ(programFailed(c.status), c.failed) << int(c.status);
}

TEST_F(FlashTest, ReadFlashPartCopiesTheWholePartAfterOneFlush) {
    machine.interrupts = true;
    readFlashPart();
    for (uint32_t i = 0; i < 0x20000; ++i)
        ASSERT_EQ(machine.ram[0x20000 + i], flash.bytes[i]) << i;
    auto fromFlush = machine.traceFrom("wbinvd");
    ASSERT_FALSE(fromFlush.empty());
    EXPECT_EQ(fromFlush[1].rfind("rd32 fffe0000=", 0), 0u);
    EXPECT_EQ(fromFlush[2].rfind("wr32 20000 ", 0), 0u);
    Trace tail(machine.trace.end() - 3, machine.trace.end());
    EXPECT_EQ(tail, (Trace{"out8 cfe 0", "delay", "sti"}));
    EXPECT_EQ(count("wbinvd"), 1u);
    EXPECT_EQ(countPrefix("wr8 f"), 0u);  // no command reaches the part
    EXPECT_EQ(countPrefix("rd32 f"), 32768u);
    EXPECT_EQ(count("delay"), 2u * 2 + 2 + 2 + 1);  // A20 twice, address, window, close
}

TEST_F(FlashTest, CompareFlashTopComparesTheTopImageSizeBytes) {
    struct { const char* what; uint32_t size; int32_t differAt; bool equal; size_t wordReads; } cases[] = {
        {"whole part", 0x20000, -1, true, 32768},
        {"top half", 0x10000, -1, true, 16384},
        {"last word differs", 0x10000, 0xFFFC, false, 16384},
        {"first word differs", 0x20000, 1, false, 1},
        {"empty", 0, -1, true, 0},
        {"odd size, last byte differs", 0x10001, 0x10000, false, 16384},
        {"odd size, equal", 0x10003, -1, true, 16384},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        machine.trace.clear();
        uint32_t start = 0x20000 - c.size;
        for (uint32_t i = 0; i < c.size; ++i) machine.ram[0x20000 + i] = flash.bytes[start + i];
        if (c.differAt >= 0) machine.ram[0x20000 + c.differAt] ^= 0x01;
        programState.imageSize = c.size;
        EXPECT_EQ(compareFlashTop(), c.equal);
        EXPECT_EQ(countPrefix("rd32 f"), c.wordReads);
        if (c.size) {
            auto fromFlush = machine.traceFrom("wbinvd");
            char first[32];
            std::snprintf(first, sizeof first, "rd32 %x=", 0xFFFE0000 + start);
            EXPECT_EQ(fromFlush.at(1).rfind(first, 0), 0u);
        }
        EXPECT_EQ(machine.trace.back(), "sti");
    }
}

}  // namespace
