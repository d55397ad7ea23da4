#include <gtest/gtest.h>

#include "board/flat_access.h"
#include "support/fake_platform.h"

namespace {

using Trace = std::vector<std::string>;

struct FlatAccessTest : ::testing::Test {
    fake::FakePlatform platform;
    fake::FakeMachine& machine = platform.machine;

    size_t count(const std::string& entry) const {
        size_t n = 0;
        for (const auto& e : machine.trace) n += e == entry;
        return n;
    }
};

TEST_F(FlatAccessTest, EnableA20WithAReadyController) {
    EXPECT_TRUE(enableA20());
    EXPECT_EQ(machine.trace, (Trace{"cli", "in8 64=0", "out8 64 d1", "delay", "in8 64=0",
                                    "out8 60 df", "delay", "in8 64=0"}));
}

struct KbcCase {
    const char* what;
    std::function<uint8_t(fake::FakeMachine&)> status;
    bool result;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    uint64_t statusReads;
};

TEST_F(FlatAccessTest, EnableA20WithABusyController) {
    using Writes = std::vector<std::pair<uint16_t, uint8_t>>;
    const KbcCase cases[] = {
        {"never ready", [](fake::FakeMachine&) { return uint8_t{0x02}; }, false, Writes{{0x64, 0xD1}},
         65536},
        {"ready for the command only",
         [](fake::FakeMachine& m) { return uint8_t(m.kbcWrites.empty() ? 0 : 0x02); }, false,
         Writes{{0x64, 0xD1}}, 1 + 65536},
        {"busy after the data byte",
         [](fake::FakeMachine& m) { return uint8_t(m.kbcWrites.size() == 2 ? 0x02 : 0); }, true,
         Writes{{0x64, 0xD1}, {0x60, 0xDF}}, 2 + 65536},
        {"the output-full bit does not count",
         [](fake::FakeMachine&) { return uint8_t{0x01}; }, true,
         Writes{{0x64, 0xD1}, {0x60, 0xDF}}, 3},
    };
    for (const KbcCase& c : cases) {
        SCOPED_TRACE(c.what);
        machine.kbcWrites.clear();
        machine.kbcStatusReads = 0;
        machine.kbcStatus = c.status;
        EXPECT_EQ(enableA20(), c.result);
        EXPECT_EQ(machine.kbcWrites, c.writes);
        EXPECT_EQ(machine.kbcStatusReads, c.statusReads);
    }
}

TEST_F(FlatAccessTest, PciConfigAddressCarriesBits24To30And0To1) {
    machine.pciAddress = 0x7F00FF03;
    pciConfigAddress(7, 0, 0x4C);
    EXPECT_EQ(machine.trace, (Trace{"in32 cf8=7f00ff03", "delay", "out32 cf8 ff00384f", "delay"}));
    machine.trace.clear();
    machine.pciAddress = 0;
    pciConfigAddress(8, 5, 0xFC);
    EXPECT_EQ(machine.trace, (Trace{"in32 cf8=0", "delay", "out32 cf8 800045fc", "delay"}));
}

TEST_F(FlatAccessTest, BiosWindowOpensWithBits2And6AndClosesWithTheByteFound) {
    for (uint8_t found : {uint8_t{0x81}, uint8_t{0x44}}) {
        machine.trace.clear();
        machine.setPci(7, 0x4C, 0x12005678u | uint32_t(found) << 16);
        EXPECT_EQ(openBiosWindow(), found);
        EXPECT_EQ(machine.pci(7, 0x4C) >> 16 & 0xFF, uint8_t(found | 0x44));
        closeBiosWindow(found);
        EXPECT_EQ(machine.pci(7, 0x4C), 0x12005678u | uint32_t(found) << 16);
        char in[32], out[32], back[32];
        std::snprintf(in, sizeof in, "in8 cfe=%x", found);
        std::snprintf(out, sizeof out, "out8 cfe %x", found | 0x44);
        std::snprintf(back, sizeof back, "out8 cfe %x", found);
        EXPECT_EQ(machine.trace, (Trace{"in32 cf8=0", "delay", "out32 cf8 8000384c", "delay", in,
                                        "delay", out, "delay", back, "delay"}));
        machine.pciAddress = 0;
    }
}

TEST_F(FlatAccessTest, FlashAccessOrderOpensA20TwiceThenFlatThenWindow) {
    machine.interrupts = true;
    openFlashAccess();
    EXPECT_EQ(count("out8 64 d1"), 2u);
    EXPECT_EQ(count("out8 60 df"), 2u);
    auto fromFlat = machine.traceFrom("flat");
    ASSERT_FALSE(fromFlat.empty());
    EXPECT_EQ(fromFlat[1], "in32 cf8=0");
    EXPECT_EQ(machine.trace.back(), "delay");
    EXPECT_FALSE(machine.interrupts);
    EXPECT_EQ(count("sti"), 0u);
    const uint8_t table[16] = {0x0F, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0x93, 0x8F, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(machine.descriptorTable[i], table[i]) << i;
}

TEST_F(FlatAccessTest, FlushCachesIsOnlyTheWriteBack) {
    flushCaches();
    EXPECT_EQ(machine.trace, Trace{"wbinvd"});
}

}  // namespace
