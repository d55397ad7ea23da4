// SPDX-License-Identifier: GPL-2.0-or-later
// The flash part's command interface on the board: the traced accesses, the
// part's status and contents, and the board's counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "board/flash.h"
#include "console/program_state.h"
#include "platform/binding.h"
#include "sim/services/fault_option.h"
#include "support/core_on_board.h"
#include "support/traced_board.h"
#include "support/two_targets.h"

namespace {

using Trace = std::vector<std::string>;
constexpr uint32_t mainBlock = 0xFFFE0000;
constexpr uint32_t bootBlock = 0xFFFFE000;

sim::BoardConfig boardWith(const std::vector<std::string>& faults = {},
                           sim::TimingProfile timing = sim::TimingProfile::instant) {
    sim::BoardConfig config;
    config.flash = scenario::patternImage(7);
    config.timing = timing;
    std::vector<sim::DiskFault> diskFaults;
    for (const std::string& fault : faults) sim::addFault(config, diskFaults, fault);
    EXPECT_TRUE(diskFaults.empty()) << "a part's fixture takes the part's faults only";
    return config;
}

// A board on which the flash-access order is open, as the callers of the
// command routines leave it; the trace starts after it.
struct OpenPart {
    support::CoreOnBoard core;

    explicit OpenPart(const sim::BoardConfig& config = boardWith()) : core(config) {
        EXPECT_EQ(core.call([] { openFlashAccess(); }), sim::RunEnd::running);
        core.startTrace();
    }
    void run(const std::function<void()>& routine) {
        ASSERT_EQ(core.call(routine), sim::RunEnd::running);
    }
    uint8_t read(uint32_t address) {
        uint8_t value = 0;
        run([&] { value = machine().memRead8(address); });
        return value;
    }
    uint8_t status(uint32_t address) {
        run([&] { machine().memWrite8(address, 0x70); });
        return read(address);
    }
    uint64_t statusReads() { return core.board.counts().statusReads; }
    bool inReadArray(uint32_t address) {
        return read(address) == core.board.flashContents()[address - mainBlock];
    }
};

TEST(FlashAccessOrder, OpensA20TwiceThenFlatAccessThenTheWindow) {
    support::TracedBoard m;
    m.run([] { openFlashAccess(); });
    EXPECT_EQ(m.withoutKbcStatus(),
              (Trace{"out8 0x64 0xD1", "delay", "out8 0x60 0xDF", "delay", "out8 0x64 0xD1", "delay",
                     "out8 0x60 0xDF", "delay", "in32 0xCF8 -> 0x00000000", "delay",
                     "out32 0xCF8 0x8000384C", "delay", "in8 0xCFE -> 0x03", "delay",
                     "out8 0xCFE 0x47", "delay"}));
    for (const support::TracedAccess& access : m.core.accesses()) EXPECT_FALSE(access.interrupts);
    EXPECT_FALSE(m.core.board.interrupts());
    EXPECT_TRUE(m.core.board.flatAccess());  // the descriptor table gives 4 GiB segments
    EXPECT_TRUE(m.core.board.a20());
}

TEST(Flash, IdentifyReadsBothCodesAndReturnsToReadArray) {
    sim::BoardConfig config = boardWith();
    config.partId = 0x9589;
    OpenPart part(config);
    FlashIdentity identity{};
    part.run([&] { identity = identifyFlash(); });
    EXPECT_EQ(identity.manufacturer, 0x89);
    EXPECT_EQ(identity.device, 0x95);
    EXPECT_EQ(part.core.trace(),
              (Trace{"w8 0xFFFE0000 0x90", "delay", "r8 0xFFFE0000 -> 0x89", "delay",
                     "r8 0xFFFE0001 -> 0x95", "delay", "w8 0xFFFE0000 0xFF", "delay"}));
    EXPECT_TRUE(part.inReadArray(mainBlock + 1));
}

TEST(Flash, EraseBlockAccessSequence) {
    OpenPart part;
    EraseResult result = eraseFailed;
    part.run([&] { result = eraseBlock(bootBlock); });
    EXPECT_EQ(result, blockErased);
    EXPECT_EQ(part.core.trace(),
              (Trace{"w8 0xFFFFE000 0x50", "delay", "w8 0xFFFFE000 0x20", "delay",
                     "w8 0xFFFFE000 0xD0", "delay", "r8 0xFFFFE000 -> 0x80", "delay",
                     "w8 0xFFFFE000 0x50", "delay", "w8 0xFFFFE000 0xFF", "delay", "delay",
                     "r32 0xFFFFE000 -> 0xFFFFFFFF"}));
    for (const support::TracedAccess& access : part.core.accesses()) EXPECT_FALSE(access.interrupts);
}

struct EraseCase {
    const char* what;
    std::vector<std::string> faults;
    sim::TimingProfile timing;
    EraseResult result;
    bool pollsMoreThanOnce;
};

// Whatever the outcome, the part is left in read-array mode with its error
// bits cleared.
TEST(Flash, EraseBlockOutcomes) {
    const EraseCase cases[] = {
        {"ready at once and blank", {}, sim::TimingProfile::instant, blockErased, false},
        {"ready after the erase time", {}, sim::TimingProfile::typical, blockErased, true},
        {"ready but not blank", {"stuck0@0x100:3"}, sim::TimingProfile::instant, eraseFailed, false},
        {"erase error bit", {"erase-error@0x100"}, sim::TimingProfile::instant, eraseFailed, false},
        {"Vpp low", {"vpp-low"}, sim::TimingProfile::instant, eraseFailed, false},
        {"left at zeros", {"erase-broken@0x100"}, sim::TimingProfile::instant, eraseFailed, false},
        // The word tested lies in the erased half: only the status tells.
        {"half erased", {"erase-half@0x100"}, sim::TimingProfile::instant, eraseFailed, false},
    };
    for (const EraseCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenPart part(boardWith(c.faults, c.timing));
        EraseResult result = c.result == blockErased ? eraseFailed : blockErased;
        part.run([&] { result = eraseBlock(mainBlock + 0x100); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(part.statusReads() > 1, c.pollsMoreThanOnce) << part.statusReads();
        EXPECT_TRUE(part.inReadArray(mainBlock + 0x104));
        EXPECT_EQ(part.status(mainBlock) & 0x38, 0);
    }
}

// The part never becomes ready: the cleanup still goes out but is ignored,
// the blank test reads the status, and the part stays busy to every command
// but Read Status.
TEST(Flash, EraseBlockGivesUpAfterThePollLimitOnAPartStillBusy) {
    OpenPart part(boardWith({"erase-timeout@0"}));
    EraseResult result = blockErased;
    part.core.board.setTrace(nullptr);  // tens of millions of reads
    part.run([&] { result = eraseBlock(mainBlock); });
    EXPECT_EQ(result, partStillBusy);
    EXPECT_EQ(part.statusReads(), uint64_t{erasePollLimit} + 1);
    part.run([] { readArrayMode(mainBlock + 0x1C000); });
    EXPECT_EQ(part.read(mainBlock + 0x1C000), 0x00);
    EXPECT_EQ(part.status(mainBlock), 0x00);
    uint8_t status = flashStatusReady;
    part.run([&] { status = programByte(mainBlock + 0x1C000, 0x00); });
    EXPECT_TRUE(programFailed(status));
    EXPECT_EQ(part.core.board.counts().programmed, 0u);
}

TEST(Flash, ProgramBytePollsUntilReadyAndStaysInStatusMode) {
    sim::BoardConfig config = boardWith();
    config.flash[0x1FFFF] = 0xFF;
    OpenPart part(config);
    uint8_t status = 0;
    part.run([&] { status = programByte(0xFFFFFFFF, 0x5A); });
    EXPECT_EQ(status, 0x80);
    EXPECT_EQ(part.core.trace(), (Trace{"w8 0xFFFFFFFF 0x40", "delay", "w8 0xFFFFFFFF 0x5A", "delay",
                                        "r8 0xFFFFFFFF -> 0x80", "delay"}));
    EXPECT_EQ(part.core.board.flashContents()[0x1FFFF], 0x5A);
    EXPECT_EQ(part.read(mainBlock), 0x80);  // status mode: every address reads the status
    part.run([] { readArrayMode(mainBlock); });
    EXPECT_TRUE(part.inReadArray(mainBlock));
}

TEST(Flash, ProgramByteGivesUpAfterThePollLimit) {
    OpenPart part(boardWith({"program-timeout@0"}));
    uint8_t status = 0x80;
    part.run([&] { status = programByte(mainBlock, 0x00); });
    EXPECT_EQ(part.statusReads(), uint64_t{programPollLimit});
    EXPECT_TRUE(programFailed(status));
}

TEST(Flash, ProgramFailedCountsBits7And4And3Only) {
    struct { uint8_t status; bool failed; } cases[] = {
        {0x80, false}, {0xA0, false}, {0xC7, false}, {0x90, true}, {0x88, true}, {0x00, true},
        {0x7F, true},
    };
    for (auto c : cases) EXPECT_EQ(programFailed(c.status), c.failed) << int(c.status);
}

// The whole order: A20 twice (each command and data byte with its delay),
// flat access, the window, a flush, the copy, a flush, the second read, a
// flush, the window closed, interrupts on.
TEST(Flash, ReadFlashPartCopiesTheWholePartAndReadsItAgain) {
    support::CoreOnBoard core(boardWith());
    core.startTrace();
    bool proven = false;
    ASSERT_EQ(core.call([&] { proven = readFlashPart(); }), sim::RunEnd::running);
    EXPECT_TRUE(proven);
    const uint8_t* image = core.board.ram() + programState.workImage;
    EXPECT_TRUE(std::vector<uint8_t>(image, image + 0x20000) == core.board.flashContents());
    EXPECT_EQ(core.board.counts().flushCaches, 3u);
    EXPECT_EQ(core.countPrefix("w8 "), 0u);  // no command reaches the part
    EXPECT_EQ(core.countPrefix("r32 0xFF"), 2u * 32768);
    EXPECT_EQ(core.count("delay"), 2u * 2 + 2 + 2 + 1);
    Trace trace = core.trace();
    Trace tail(trace.end() - 2, trace.end());
    EXPECT_EQ(tail, (Trace{"out8 0xCFE 0x03", "delay"}));
    for (const support::TracedAccess& access : core.accesses()) EXPECT_FALSE(access.interrupts);
    EXPECT_TRUE(core.board.interrupts());
}

// An image whose size is not a multiple of four starts off the part's word
// boundary: the bus sees each misaligned word as the two aligned words it
// touches, and the last one to three bytes as byte reads.
struct CompareCase {
    const char* what;
    uint32_t size;
    int32_t differAt;
    bool equal;
    size_t wordReads;
    size_t byteReads;
    uint32_t firstRead;
};

TEST(Flash, CompareFlashTopComparesTheTopImageSizeBytes) {
    const CompareCase cases[] = {
        {"whole part", 0x20000, -1, true, 32768, 0, 0xFFFE0000},
        {"top half", 0x10000, -1, true, 16384, 0, 0xFFFF0000},
        {"last word differs", 0x10000, 0xFFFC, false, 16384, 0, 0xFFFF0000},
        {"first word differs", 0x20000, 1, false, 1, 0, 0xFFFE0000},
        {"empty", 0, -1, true, 0, 0, 0},
        {"odd size, last byte differs", 0x10001, 0x10000, false, 32768, 1, 0xFFFEFFFC},
        {"odd size, equal", 0x10003, -1, true, 32768, 3, 0xFFFEFFFC},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.what);
        support::CoreOnBoard core(boardWith());
        uint32_t start = 0x20000 - c.size;
        uint8_t* image = core.board.ram() + programState.workImage;
        const std::vector<uint8_t> part = core.board.flashContents();
        for (uint32_t i = 0; i < c.size; ++i) image[i] = part[start + i];
        if (c.differAt >= 0) image[c.differAt] ^= 0x01;
        programState.imageSize = c.size;
        core.startTrace();
        bool equal = !c.equal;
        ASSERT_EQ(core.call([&] { equal = compareFlashTop(); }), sim::RunEnd::running);
        EXPECT_EQ(equal, c.equal);
        EXPECT_EQ(core.countPrefix("r32 0xFF"), c.wordReads);
        EXPECT_EQ(core.countPrefix("r8 0xFF"), c.byteReads);
        if (c.wordReads) {
            char first[32];
            std::snprintf(first, sizeof first, "r32 0x%08X -> ", c.firstRead);
            Trace trace = core.trace();
            auto read = std::find_if(trace.begin(), trace.end(),
                                     [](const std::string& line) { return line.rfind("r32 ", 0) == 0; });
            ASSERT_NE(read, trace.end());
            EXPECT_EQ(read->rfind(first, 0), 0u) << *read;
        }
        EXPECT_EQ(core.board.counts().flushCaches, 1u);
        EXPECT_TRUE(core.board.interrupts());
    }
}

}  // namespace
