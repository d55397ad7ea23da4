#include <gtest/gtest.h>

#include <functional>

#include "board/platform_checks.h"
#include "console/program_state.h"
#include "support/fake_platform.h"

namespace {

using Trace = std::vector<std::string>;

// A board that passes: 0x4001 paragraphs above workImage (base 0x2000).
void passingBoard(fake::FakeMachine& machine) {
    programState.pspSegment = 0x1000;
    machine.poke16(0x10002, 0x6001);
    machine.setPci(7, 0x00, 0x122E8086);
    machine.setPci(7, 0x4C, 0x00810000);
}

struct PlatformChecksTest : ::testing::Test {
    fake::FakePlatform platform;
    fake::FakeMachine& machine = platform.machine;

    void SetUp() override { passingBoard(machine); }
    bool traced(const std::string& prefix) const {
        for (const auto& e : machine.trace)
            if (e.rfind(prefix, 0) == 0) return true;
        return false;
    }
    size_t indexOf(const std::string& entry) const {
        for (size_t i = 0; i < machine.trace.size(); ++i)
            if (machine.trace[i] == entry) return i;
        return machine.trace.size();
    }
};

struct CheckCase {
    const char* what;
    std::function<void(fake::FakeMachine&)> setUp;
    const TextGroup* group;
    bool touchesHardware, commandsFlash, probesDevice8;
};

TEST_F(PlatformChecksTest, TheFirstFailingCheckNamesTheMessage) {
    const CheckCase cases[] = {
        {"pass", [](fake::FakeMachine&) {}, nullptr, true, true, true},
        {"protected mode", [](fake::FakeMachine& m) { m.protectedMode = true; }, &protectedModeGroup,
         false, false, false},
        {"protected mode before memory",
         [](fake::FakeMachine& m) { m.protectedMode = true; m.poke16(0x10002, 0x1000); },
         &protectedModeGroup, false, false, false},
        {"just room for both buffers", [](fake::FakeMachine& m) { m.poke16(0x10002, 0x6000); },
         &lowMemoryGroup, false, false, false},
        {"wrong bridge", [](fake::FakeMachine& m) { m.setPci(7, 0x00, 0x122E8087); },
         &wrongBridgeGroup, true, false, false},
        {"wrong device code", [](fake::FakeMachine& m) { m.flash.device = 0x95; }, &wrongFlashGroup,
         true, true, false},
        {"codes swapped",
         [](fake::FakeMachine& m) { m.flash.manufacturer = 0x94; m.flash.device = 0x89; },
         &wrongFlashGroup, true, true, false},
        {"a device at 8", [](fake::FakeMachine& m) { m.setPci(8, 0x00, 0x70008086); },
         &extraDeviceGroup, true, true, true},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        fake::FakePlatform fresh;
        passingBoard(fresh.machine);
        c.setUp(fresh.machine);
        EXPECT_EQ(runPlatformChecks(), c.group);
        EXPECT_TRUE(fresh.machine.interrupts);
        bool hardware = false, flashCommand = false, device8 = false, window = false;
        for (const auto& e : fresh.machine.trace) {
            hardware |= e.rfind("in", 0) == 0 || e.rfind("out", 0) == 0;
            flashCommand |= e.rfind("wr8 fffe", 0) == 0;
            device8 |= e.rfind("out32 cf8 80004000", 0) == 0;
            window |= e.find("cfe") != std::string::npos;
        }
        EXPECT_EQ(hardware, c.touchesHardware);
        EXPECT_EQ(flashCommand, c.commandsFlash);
        EXPECT_EQ(window, c.commandsFlash);
        EXPECT_EQ(device8, c.probesDevice8);
        EXPECT_EQ(fresh.machine.pci(7, 0x4C), 0x00810000u);
    }
}

TEST_F(PlatformChecksTest, APassingRunInOrder) {
    EXPECT_EQ(runPlatformChecks(), nullptr);
    size_t flat = indexOf("flat");
    size_t bridge = indexOf("in32 cfc=122e8086");
    size_t open = indexOf("out8 cfe c5");
    size_t identify = indexOf("wr8 fffe0000 90");
    size_t readArray = indexOf("wr8 fffe0000 ff");
    size_t close = indexOf("out8 cfe 81");
    ASSERT_LT(close, machine.trace.size());
    EXPECT_TRUE(flat < bridge && bridge < open && open < identify && identify < readArray &&
                readArray < close);
    EXPECT_EQ(machine.trace[close + 2], "sti");
    EXPECT_FALSE(traced("wbinvd"));
    Trace tail(machine.trace.end() - 8, machine.trace.end());
    EXPECT_EQ(tail, (Trace{"cli", "in32 cf8=8000384c", "delay", "out32 cf8 80004000", "delay",
                           "in16 cfc=ffff", "delay", "sti"}));
}

TEST_F(PlatformChecksTest, MemoryNeedsMoreThan0x4000ParagraphsAboveTheBuffers) {
    machine.poke16(0x10002, 0x6000);
    EXPECT_EQ(runPlatformChecks(), &lowMemoryGroup);
    machine.poke16(0x10002, 0x6001);
    EXPECT_EQ(runPlatformChecks(), nullptr);
}

TEST_F(PlatformChecksTest, MessagesStandOnRows17To19) {
    struct { const TextGroup* group; std::vector<std::pair<ScreenPos, std::string>> items; } cases[] = {
        {&protectedModeGroup,
         {{screenPos(17, 17), "This program cannot be run from Protected-Mode."},
          {screenPos(18, 17), "Please disable your Memory Manager (or whatever"},
          {screenPos(19, 17), "enabled P.M.), and then restart this program."}}},
        {&lowMemoryGroup,
         {{screenPos(17, 15), "There is insufficient memory to run this program."},
          {screenPos(18, 15), "Please remove some programs from your AUTOEXEC.BAT"},
          {screenPos(19, 15), "and/or CONFIG.SYS, and then restart this program."}}},
        {&wrongBridgeGroup,
         {{screenPos(17, 12), "This program can only be used with a Zurari motherboard."}}},
        {&wrongFlashGroup,
         {{screenPos(17, 13), "This program can only be used with 28F001 Flash BIOS."}}},
        {&extraDeviceGroup, {{screenPos(17, 15), "There is an unexpected onboard device here."}}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(size_t(c.group->count), c.items.size());
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(c.group->items[i]->pos, c.items[i].first);
            EXPECT_EQ(fake::lpString(c.group->items[i]->text), c.items[i].second);
        }
    }
}

}  // namespace
