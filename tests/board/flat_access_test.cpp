// The A20 gate, PCI configuration addresses, the BIOS window and flat access
// on the board, read from its trace and its devices.
#include <gtest/gtest.h>

#include <cstdio>

#include "board/flat_access.h"
#include "support/core_on_board.h"

namespace {

using Trace = std::vector<std::string>;

struct Machine {
    support::CoreOnBoard core;

    explicit Machine(const sim::BoardConfig& config = {}) : core(config) { core.startTrace(); }
    void run(const std::function<void()>& routine) {
        ASSERT_EQ(core.call(routine), sim::RunEnd::running);
    }
    // Every line but the 8042's status reads.
    Trace withoutKbcStatus() const {
        Trace kept;
        for (const std::string& line : core.trace())
            if (line.rfind("in8 0x64 ", 0) != 0) kept.push_back(line);
        return kept;
    }
};

sim::BoardConfig withKbc(sim::KbcFault fault) {
    sim::BoardConfig config;
    config.kbc = fault;
    return config;
}

struct KbcCase {
    const char* what;
    sim::KbcFault fault;
    bool scanCodeWaiting;
    bool result;
    Trace writes;
    size_t statusReads;
};

// Each wait gives up after 65,536 reads of the status; the command goes out
// even after a failed wait, the data byte only after a good one. The board's
// 8042 shows its input buffer full for two reads after each byte it takes.
TEST(EnableA20, WritesTheOutputPortWhenTheControllerTakesIt) {
    const Trace both = {"out8 0x64 0xD1", "delay", "out8 0x60 0xDF", "delay"};
    const KbcCase cases[] = {
        {"ready controller", sim::KbcFault::none, false, true, both, 1 + 3 + 3},
        {"a scan code waiting does not count", sim::KbcFault::none, true, true, both, 1 + 3 + 3},
        {"never takes a byte", sim::KbcFault::never, false, false, {"out8 0x64 0xD1", "delay"}, 65536},
        {"takes the command only", sim::KbcFault::data, false, false, {"out8 0x64 0xD1", "delay"},
         1 + 65536},
    };
    for (const KbcCase& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m(withKbc(c.fault));
        if (c.scanCodeWaiting) m.core.board.kbcReceiveScanCode(0x1E);
        bool result = !c.result;
        m.run([&] { result = enableA20(); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(m.withoutKbcStatus(), c.writes);
        EXPECT_EQ(m.core.countPrefix("in8 0x64 "), c.statusReads);
        EXPECT_EQ(m.core.board.a20(), c.result);
        EXPECT_FALSE(m.core.board.interrupts());
    }
}

TEST(PciConfigAddress, CarriesBits24To30And0To1) {
    sim::BoardConfig config;
    config.cf8 = 0x7F00FF03;
    Machine reserved(config);
    reserved.run([] { pciConfigAddress(7, 0, 0x4C); });
    EXPECT_EQ(reserved.core.trace(), (Trace{"in32 0xCF8 -> 0x7F00FF03", "delay",
                                            "out32 0xCF8 0xFF00384F", "delay"}));
    Machine clear;
    clear.run([] { pciConfigAddress(8, 5, 0xFC); });
    EXPECT_EQ(clear.core.trace(),
              (Trace{"in32 0xCF8 -> 0x00000000", "delay", "out32 0xCF8 0x800045FC", "delay"}));
}

TEST(BiosWindow, OpensWithBits2And6AndClosesWithTheByteFound) {
    for (uint8_t found : {uint8_t{0x81}, uint8_t{0x44}}) {
        SCOPED_TRACE(int(found));
        sim::BoardConfig config;
        config.xbcs = found;
        Machine m(config);
        uint8_t opened = 0, whileOpen = 0;
        m.run([&] {
            opened = openBiosWindow();
        });
        whileOpen = m.core.board.xbcs();
        m.run([&] { closeBiosWindow(opened); });
        EXPECT_EQ(opened, found);
        EXPECT_EQ(whileOpen, found | 0x44);
        EXPECT_EQ(m.core.board.xbcs(), found);
        char in[32], out[32], back[32];
        std::snprintf(in, sizeof in, "in8 0xCFE -> 0x%02X", found);
        std::snprintf(out, sizeof out, "out8 0xCFE 0x%02X", found | 0x44);
        std::snprintf(back, sizeof back, "out8 0xCFE 0x%02X", found);
        EXPECT_EQ(m.core.trace(), (Trace{"in32 0xCF8 -> 0x00000000", "delay", "out32 0xCF8 0x8000384C",
                                         "delay", in, "delay", out, "delay", back, "delay"}));
    }
}

TEST(FlashAccessOrder, OpensA20TwiceThenFlatAccessThenTheWindow) {
    Machine m;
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

TEST(FlushCaches, IsOnlyTheWriteBack) {
    Machine m;
    m.run([] { flushCaches(); });
    EXPECT_TRUE(m.core.trace().empty());
    EXPECT_EQ(m.core.board.counts().flushCaches, 1u);
}

}  // namespace
