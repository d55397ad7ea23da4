// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/board/flash_part.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/board/board.h"

namespace sim {
namespace {

using namespace flash;

// A part filled with a known pattern, driven with a clock that advances one
// microsecond per access as the board's does.
struct Part {
    explicit Part(std::vector<FlashFault> faults = {}, uint16_t id = 0x9489,
                  TimingProfile timing = TimingProfile::instant, uint8_t fill = 0x00)
        : part(std::vector<uint8_t>(partBytes, fill), id, timing, std::move(faults), counts) {}

    void w(uint32_t offset, uint8_t value) { part.write(offset, value, ++now); }
    uint8_t r(uint32_t offset) { return static_cast<uint8_t>(part.read(offset, 1, ++now)); }
    uint8_t cell(uint32_t offset) const { return part.contents()[offset]; }
    uint8_t erase(uint32_t offset) {
        w(offset, cmdClearStatus);
        w(offset, cmdEraseSetup);
        w(offset, cmdEraseConfirm);
        return r(offset);
    }
    uint8_t program(uint32_t offset, uint8_t data) {
        w(offset, cmdProgramSetup);
        w(offset, data);
        return r(offset);
    }

    BoardCounts counts;
    FlashPart part;
    uint64_t now = 0;
};

struct Step {
    bool write;
    uint32_t offset;
    uint8_t value;  // written, or expected read
};
Step W(uint32_t o, uint8_t v) { return {true, o, v}; }
Step R(uint32_t o, uint8_t v) { return {false, o, v}; }

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
};

class CommandSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(CommandSequence, ReadsAsTheDataSheetSays) {
    Part p({}, 0x9489, TimingProfile::instant, 0x5A);
    int i = 0;
    for (const Step& s : GetParam().steps) {
        if (s.write) p.w(s.offset, s.value);
        else EXPECT_EQ(p.r(s.offset), s.value) << "step " << i;
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flash, CommandSequence,
    ::testing::Values(
        SequenceCase{"PowerOnReadsArray", {R(0, 0x5A), R(0x1FFFF, 0x5A)}},
        SequenceCase{"Identifier", {W(0, 0x90), R(0, 0x89), R(1, 0x94), R(0x100, 0x89),
                                    W(0, 0xFF), R(0, 0x5A)}},
        SequenceCase{"ReadStatusWhenIdle", {W(0, 0x70), R(0, 0x80), R(0x1234, 0x80)}},
        SequenceCase{"StatusStaysUntilReadArray",
                     {W(0, 0x40), W(7, 0x0F), R(7, 0x80), R(0, 0x80), W(0, 0xFF), R(7, 0x0A)}},
        SequenceCase{"EraseSetupShowsStatus", {W(0, 0x20), R(0, 0x80), W(0, 0xD0), R(0, 0x80),
                                               W(0, 0xFF), R(0, 0xFF)}},
        SequenceCase{"BrokenEraseSequence", {W(0, 0x20), W(0, 0xFF), R(0, 0xB0), W(0, 0xFF),
                                             R(0, 0x5A)}},
        SequenceCase{"UnknownCommand", {W(0, 0x33), R(0, 0xB0), W(0, 0x50), R(0, 0x80)}},
        SequenceCase{"ClearStatusKeepsMode", {W(0, 0x33), W(0, 0x50), R(0, 0x80), W(0, 0x90),
                                              W(0, 0x50), R(0, 0x89)}},
        SequenceCase{"AltProgramSetup", {W(3, 0x10), W(3, 0x01), R(3, 0x80), W(0, 0xFF),
                                         R(3, 0x00)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlashPart, IdentifierComesFromThePartId) {
    Part p({}, 0x9589);
    p.w(0x40, cmdIdentifier);
    EXPECT_EQ(p.r(0), 0x89);
    EXPECT_EQ(p.r(1), 0x95);
}

struct LayoutCase {
    uint16_t id;
    std::vector<Block> blocks;
};

class EraseLayout : public ::testing::TestWithParam<LayoutCase> {};

// An erase at the first, a middle and the last address of a block blanks
// exactly that block.
TEST_P(EraseLayout, EraseBlanksExactlyTheBlockHoldingTheAddress) {
    for (const Block& b : GetParam().blocks) {
        for (uint32_t at : {b.start, b.start + b.size / 2 + 1, b.start + b.size - 1}) {
            Part p({}, GetParam().id);
            EXPECT_EQ(p.erase(at), statusReady);
            for (uint32_t i = 0; i < partBytes; ++i) {
                const bool inside = i >= b.start && i < b.start + b.size;
                ASSERT_EQ(p.cell(i), inside ? 0xFF : 0x00)
                    << std::hex << "erase at 0x" << at << ", byte 0x" << i;
            }
            EXPECT_EQ(p.counts.eraseAddresses, std::vector<uint32_t>{windowBase + at});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Flash, EraseLayout,
                         ::testing::Values(LayoutCase{0x9489,
                                                      {{0x00000, 0x1C000, BlockKind::main},
                                                       {0x1C000, 0x1000, BlockKind::parameter},
                                                       {0x1D000, 0x1000, BlockKind::parameter},
                                                       {0x1E000, 0x2000, BlockKind::boot}}},
                                           LayoutCase{0x9589,
                                                      {{0x00000, 0x2000, BlockKind::boot},
                                                       {0x02000, 0x1000, BlockKind::parameter},
                                                       {0x03000, 0x1000, BlockKind::parameter},
                                                       {0x04000, 0x1C000, BlockKind::main}}}),
                         [](const auto& info) {
                             char name[8];
                             std::snprintf(name, sizeof name, "Id%04X", info.param.id);
                             return std::string(name);
                         });

TEST(FlashPart, ProgrammingOnlyClearsBits) {
    Part p({}, 0x9489, TimingProfile::instant, 0xF0);
    EXPECT_EQ(p.program(0x10, 0x3C), statusReady);
    EXPECT_EQ(p.cell(0x10), 0x30);
    p.program(0x10, 0xFF);
    EXPECT_EQ(p.cell(0x10), 0x30);
    EXPECT_EQ(p.counts.programmed, 2u);
    EXPECT_EQ(p.counts.statusReads, 2u);
}

TEST(FlashPart, TypicalTimingKeepsTheStateMachineBusy) {
    Part p({}, 0x9489, TimingProfile::typical);
    p.w(0x100, cmdProgramSetup);
    p.w(0x100, 0x00);  // starts at t=2, ready at t=12
    int busyReads = 0;
    while (!(p.r(0x100) & statusReady)) ++busyReads;
    EXPECT_EQ(busyReads, 9);

    // While busy, commands are ignored and reads give the status.
    Part q({}, 0x9489, TimingProfile::typical, 0x55);
    q.w(0x1C000, cmdEraseSetup);
    q.w(0x1C000, cmdEraseConfirm);
    q.w(0, cmdReadArray);
    EXPECT_EQ(q.r(0), 0x00);  // status, bit 7 clear
    q.now += 300'000;
    EXPECT_EQ(q.r(0), statusReady);
    q.w(0, cmdReadArray);
    EXPECT_EQ(q.r(0x1C000), 0xFF);

    // The main block takes twice as long.
    Part m({}, 0x9489, TimingProfile::typical);
    m.w(0, cmdEraseSetup);
    m.w(0, cmdEraseConfirm);
    m.now += 300'000;
    EXPECT_EQ(m.r(0), 0x00);
    m.now += 300'000;
    EXPECT_EQ(m.r(0), statusReady);
}

FlashFault fault(FlashFaultKind kind, uint32_t offset = 0, uint8_t bit = 0, bool once = false) {
    FlashFault f;
    f.kind = kind;
    f.offset = offset;
    f.bit = bit;
    f.once = once;
    return f;
}

// Each fault applied twice to the same place: an always fault strikes both
// times, a once fault only the first.
struct FaultCase {
    const char* name;
    FlashFault fault;
    bool isErase;
    uint32_t at;
    uint8_t status;   // status of a struck operation (after Clear Status before it)
    int stored;       // the byte at `at` after a struck operation; -1: as before
};

constexpr int unchanged = -1;

class FlashFaults : public ::testing::TestWithParam<FaultCase> {};

uint8_t operate(Part& p, const FaultCase& c) {
    if (c.isErase) return p.erase(c.at);
    p.w(c.at, cmdClearStatus);
    return p.program(c.at, 0x0F);
}

TEST_P(FlashFaults, StrikesAlwaysOrOnce) {
    const FaultCase& c = GetParam();
    for (bool once : {false, true}) {
        FlashFault f = c.fault;
        f.once = once;
        Part p({f}, 0x9489, TimingProfile::instant, 0x5B);
        for (int round = 0; round < 2; ++round) {
            const bool struck = round == 0 || !once;
            const uint8_t before = p.cell(c.at);
            EXPECT_EQ(operate(p, c), struck ? c.status : uint8_t{statusReady})
                << (once ? "once" : "always") << " round " << round;
            const int strikes = c.stored == unchanged ? before : c.stored;
            EXPECT_EQ(p.cell(c.at), struck ? strikes : (c.isErase ? 0xFF : before & 0x0F))
                << (once ? "once" : "always") << " round " << round;
            // Put the byte back for the next round (a struck always fault may
            // refuse, but then it changed nothing either).
            p.erase(c.at);
            p.w(c.at, cmdProgramSetup);
            p.w(c.at, 0x5B);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flash, FlashFaults,
    ::testing::Values(
        FaultCase{"EraseError", fault(FlashFaultKind::eraseError, 0x1C800), true, 0x1C004, 0xA0,
                  unchanged},
        FaultCase{"ProgramError", fault(FlashFaultKind::programError, 0x123), false, 0x123, 0x90,
                  unchanged},
        FaultCase{"VppLowErase", fault(FlashFaultKind::vppLow), true, 0x500, 0x88, unchanged},
        FaultCase{"VppLowProgram", fault(FlashFaultKind::vppLow), false, 0x500, 0x88, unchanged},
        FaultCase{"BootLockedErase", fault(FlashFaultKind::bootLocked), true, 0x1F000, 0xA0,
                  unchanged},
        FaultCase{"BootLockedProgram", fault(FlashFaultKind::bootLocked), false, 0x1FFFF, 0x90,
                  unchanged},
        FaultCase{"ProgramWrong", fault(FlashFaultKind::programWrong, 0x40), false, 0x40, 0x80,
                  0x0A},
        FaultCase{"Weak0", fault(FlashFaultKind::weak0, 0x1D010, 6), true, 0x1D010, 0x80, 0xBF},
        // The erase algorithm begun and stopped: zeros, or the first half erased.
        FaultCase{"EraseBroken", fault(FlashFaultKind::eraseBroken, 0x1C800), true, 0x1C004, 0xA0,
                  0x00},
        FaultCase{"EraseHalfFirstHalf", fault(FlashFaultKind::eraseHalf, 0x1C000), true, 0x1C7FF,
                  0xA0, 0xFF},
        FaultCase{"EraseHalfSecondHalf", fault(FlashFaultKind::eraseHalf, 0x1C000), true,
                  0x1C800, 0xA0, 0x00}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlashFaultsPlace, ErrorFaultsMissOtherBlocksAndBytes) {
    Part p({fault(FlashFaultKind::eraseError, 0x1C800), fault(FlashFaultKind::programError, 0x123),
            fault(FlashFaultKind::bootLocked)});
    EXPECT_EQ(p.erase(0x1D000), statusReady);
    EXPECT_EQ(p.program(0x124, 0x00), statusReady);
    EXPECT_EQ(p.erase(0x1BFFC), statusReady);  // main block, next to the boot and parameter ones
}

TEST(FlashFaultsPlace, BootLockedFollowsTheBottomBootLayout) {
    Part p({fault(FlashFaultKind::bootLocked)}, 0x9589, TimingProfile::instant, 0x5A);
    EXPECT_EQ(p.erase(0x1FFFC), statusReady);
    EXPECT_EQ(p.erase(0x0004), 0xA0);
    EXPECT_EQ(p.cell(0x0004), 0x5A);
}

TEST(FlashFaultsPlace, NthEraseFails) {
    FlashFault f = fault(FlashFaultKind::eraseError);
    f.nth = 2;
    Part p({f}, 0x9489, TimingProfile::instant, 0x5A);
    EXPECT_EQ(p.erase(0x1C000), statusReady);
    EXPECT_EQ(p.erase(0x1D000), 0xA0);
    EXPECT_EQ(p.cell(0x1D000), 0x5A);
    EXPECT_EQ(p.erase(0x1D000), statusReady);
}

TEST(FlashFaultsPlace, StuckBitsOverrideWhatIsStored) {
    Part p({fault(FlashFaultKind::stuck0, 0x10, 7), fault(FlashFaultKind::stuck1, 0x11, 0)},
           0x9489, TimingProfile::instant, 0xF0);
    EXPECT_EQ(p.r(0x10), 0x70);
    EXPECT_EQ(p.r(0x11), 0xF1);
    p.erase(0x10);
    p.w(0, cmdReadArray);
    EXPECT_EQ(p.r(0x10), 0x7F);
    p.program(0x11, 0x00);
    p.w(0, cmdReadArray);
    EXPECT_EQ(p.r(0x11), 0x01);
    EXPECT_EQ(p.cell(0x11), 0x00);
    EXPECT_EQ(p.part.read(0x10, 4, ++p.now), 0xFFFF017Fu);  // a 32-bit read sees it too

    Part once({fault(FlashFaultKind::stuck0, 0x10, 7, true)}, 0x9489, TimingProfile::instant,
              0xF0);
    EXPECT_EQ(once.r(0x10), 0x70);
    EXPECT_EQ(once.r(0x10), 0xF0);
}

// Wrong at the first read and every other one after: no two reads in a row agree.
TEST(FlashFaultsPlace, FlakyBitAlternates) {
    Part p({fault(FlashFaultKind::flaky, 0x10, 7)}, 0x9489, TimingProfile::instant, 0xF0);
    EXPECT_EQ(p.r(0x10), 0x70);
    EXPECT_EQ(p.r(0x10), 0xF0);
    EXPECT_EQ(p.r(0x11), 0xF0);  // other bytes do not count as its reads
    EXPECT_EQ(p.part.read(0x10, 4, ++p.now), 0xF0F0F070u);
    EXPECT_EQ(p.r(0x10), 0xF0);
    EXPECT_EQ(p.cell(0x10), 0xF0);

    Part once({fault(FlashFaultKind::flaky, 0x10, 0, true)}, 0x9489, TimingProfile::instant,
              0xF0);
    EXPECT_EQ(once.r(0x10), 0xF1);
    EXPECT_EQ(once.r(0x10), 0xF0);
    EXPECT_EQ(once.r(0x10), 0xF0);
}

TEST(FlashFaultsPlace, WeakBitReadsAsStoredUntilTheFirstErase) {
    Part p({fault(FlashFaultKind::weak0, 0x20, 1)}, 0x9489, TimingProfile::instant, 0xFF);
    EXPECT_EQ(p.r(0x20), 0xFF);
    p.erase(0x1000);  // same (main) block
    p.w(0, cmdReadArray);
    EXPECT_EQ(p.r(0x20), 0xFD);
    EXPECT_EQ(p.r(0x21), 0xFF);
}

// A timed-out operation stays busy under any number of polls, and a busy part
// answers Read Status and ignores every other command: nothing the program
// writes afterwards reaches the array or the status.
struct TimeoutCase {
    const char* name;
    FlashFault fault;
    bool isErase;
    uint32_t at;
    uint8_t left;  // the byte at `at` once the operation has hung
};

class TimedOutPart : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(TimedOutPart, AnswersOnlyReadStatus) {
    const TimeoutCase& c = GetParam();
    for (bool once : {false, true}) {
        SCOPED_TRACE(once ? "once" : "always");
        FlashFault f = c.fault;
        f.once = once;
        Part p({f}, 0x9489, TimingProfile::instant, 0x5A);
        EXPECT_EQ(c.isErase ? p.erase(c.at) : p.program(c.at, 0x00), 0x00);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(p.r(c.at), 0x00);
        const std::vector<uint8_t> hung = p.part.contents();
        EXPECT_EQ(hung[c.at], c.left);
        const uint64_t programmed = p.counts.programmed;
        const size_t erases = p.counts.eraseAddresses.size();
        for (uint8_t command : {cmdReadArray, cmdClearStatus, cmdIdentifier, cmdReadStatus}) {
            p.w(0x10, command);
            EXPECT_EQ(p.r(0x10), 0x00) << std::hex << int(command);
        }
        EXPECT_EQ(p.erase(0x1C000), 0x00);  // another block: not taken
        EXPECT_EQ(p.program(0x10, 0x00), 0x00);
        EXPECT_EQ(p.counts.programmed, programmed);
        EXPECT_EQ(p.counts.eraseAddresses.size(), erases);
        EXPECT_TRUE(p.part.contents() == hung);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flash, TimedOutPart,
    ::testing::Values(
        // The erase algorithm had begun: the block was programmed to zeros.
        TimeoutCase{"Erase", fault(FlashFaultKind::eraseTimeout, 0x1E000), true, 0x1FFF0, 0x00},
        TimeoutCase{"Program", fault(FlashFaultKind::programTimeout, 0x77), false, 0x77, 0x5A}),
    [](const auto& info) { return std::string(info.param.name); });

// A part still erasing under typical timing takes no command either: the
// Read Array written meanwhile is lost, and the part reads its status after.
TEST(FlashPart, ABusyPartIgnoresEveryCommandButReadStatus) {
    Part p({}, 0x9489, TimingProfile::typical, 0x55);
    p.w(0x1C000, cmdEraseSetup);
    p.w(0x1C000, cmdEraseConfirm);
    const std::vector<uint8_t> commands = {cmdReadArray,    cmdIdentifier,   cmdClearStatus,
                                           cmdEraseSetup,   cmdEraseConfirm, cmdProgramSetup,
                                           0x00};
    for (uint8_t command : commands) p.w(0x10, command);
    p.now += 300'000;
    EXPECT_EQ(p.r(0), statusReady);
    EXPECT_EQ(p.counts.eraseAddresses.size(), 1u);
    EXPECT_EQ(p.counts.programmed, 0u);
    EXPECT_EQ(p.cell(0x10), 0x55);
    p.w(0, cmdReadArray);
    EXPECT_EQ(p.r(0x1C000), 0xFF);
}

// Bits 3, 4 and 5 stay set through later operations that succeed, until
// Clear Status Register.
TEST(FlashFaultsPlace, ErrorBitsStayUntilClearStatus) {
    Part p({fault(FlashFaultKind::vppLow, 0, 0, true),
            fault(FlashFaultKind::eraseBroken, 0x1C000, 0, true)},
           0x9489, TimingProfile::instant, 0x5A);
    EXPECT_EQ(p.program(0x10, 0x00), 0x88);
    EXPECT_EQ(p.program(0x10, 0x00), 0x88);  // programmed, bit 3 still set
    EXPECT_EQ(p.cell(0x10), 0x00);
    p.w(0x1C000, cmdEraseSetup);
    p.w(0x1C000, cmdEraseConfirm);
    EXPECT_EQ(p.r(0), 0xA8);
    p.w(0, cmdClearStatus);
    EXPECT_EQ(p.r(0), statusReady);
}

TEST(FlashFaultsPlace, ClearStatusClearsTheErrorBits) {
    Part p({fault(FlashFaultKind::vppLow)});
    p.erase(0);
    p.w(0, 0x33);
    EXPECT_EQ(p.r(0), 0xB8);
    p.w(0, cmdClearStatus);
    EXPECT_EQ(p.r(0), statusReady);
}

}  // namespace
}  // namespace sim
