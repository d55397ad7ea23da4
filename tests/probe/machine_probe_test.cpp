// SPDX-License-Identifier: GPL-2.0-or-later
// The machine probe (the rows a PC without DOS answers, then the reset): the
// boot floppy carries the very load image the board runs as PROBEPC.EXE, and
// on the board's two runners it logs alike, gives a PC's answers and ends in
// the reset, as scripts/qemu-probe.sh expects of QEMU's PC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "support/host_files.h"

namespace {

namespace fs = std::filesystem;

using support::buildFolder;
constexpr const char* typedKeysFile = FLASHLDR_SOURCE_DIR "/probe/typed-keys.txt";

// The board's keystroke script from probe/typed-keys.txt: each line less its
// first word (QEMU's name for the key).
std::string typedKeys() {
    std::ifstream in(typedKeysFile);
    std::string script;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        script += line.substr(line.find(' ')) + " ";
    }
    return script;
}

std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Runs the machine probe natively or as PROBEPC.EXE on an empty disk folder
// of the running test's own, typed the probe's keys; "" when the run did not
// end in the reset or left no log.
std::string machineProbeLog(bool emulated) {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const fs::path disk = fs::path(buildFolder) / "machine-probe-test" / (test + (emulated ? "-emulated" : "-native"));
    fs::remove_all(disk);
    fs::create_directories(disk);
    const fs::path report = disk.string() + ".json";
    const std::string keys = " --keys '" + typedKeys() + "'";
    const std::string run = emulated ? buildFolder + "/flashsim --exe " + buildFolder + "/PROBEPC.EXE" + keys + " --disk '" +
                                           disk.string() + "' --report '" + report.string() + "' >/dev/null"
                                     : buildFolder + "/probe-native --machine" + keys + " --disk '" + disk.string() + "'";
    const int status = std::system(run.c_str());
    const bool reset = emulated ? support::slurp(report).find("\"end\": \"reset\"") != std::string::npos
                                : status == 0;  // probe-native: 0 only for the reset
    if (!reset) return "";
    return withoutCarriageReturns(support::slurp(disk / "PROBE.LOG"));
}

TEST(BootFloppy, IsAWholeDiskThatBootsTheBoardsLoadImage) {
    const std::string floppy = support::slurp(buildFolder + "/PROBEPC.IMG");
    ASSERT_EQ(floppy.size(), 1474560u);
    EXPECT_EQ(floppy.substr(510, 2), std::string("\x55\xAA", 2));
    const std::string exe = support::slurp(buildFolder + "/PROBEPC.EXE");
    constexpr size_t mzHeaderBytes = 32;
    ASSERT_GT(exe.size(), mzHeaderBytes);
    const std::string image = exe.substr(mzHeaderBytes);
    EXPECT_EQ(floppy.substr(512, image.size()), image);
}

TEST(MachineProbe, BothRunnersLogAlikeAndEndInTheReset) {
    const std::string native = machineProbeLog(false);
    ASSERT_NE(native, "");
    EXPECT_EQ(machineProbeLog(true), native);
}

// Runs of lines the board's log must hold, as any PC with PCI (and one with
// the 82371FB) answers them;
// none of the DOS rows, and nothing after the reset.
TEST(MachineProbe, TheAnswersAreThoseOfAPcAndTheResetEndsTheLog) {
    const std::string log = machineProbeLog(false);
    ASSERT_NE(log, "");
    const char* const expected[] = {
        "cpu pci address 0x80000000 written -> reads back the same yes\n",
        ("cpu pci bus 0 device 31 register 0 -> dword 0xFFFFFFFF words 0xFFFFFFFF bytes 0xFFFFFFFF\n"
         "cpu pci bus 0 device 31 every register as dword, words and bytes -> all ones yes\n"),
        "machine pci first device answering on bus 0 7 identifier",
        "cpu pci first device answering: every register as words and bytes -> its dword yes\n",
        "machine pci 82371FB bridge at device 7 revision",
        "chipset pci 82371FB class 0x060100 header type 0x80\n"
        "chipset pci 82371FB every register as words and bytes -> its dword yes\n",
        "chipset pci 82371FB BIOS window byte with 0x44 ORed in -> reads back yes, put back -> reads back yes\n"
        "chipset pci 82371FB BIOS window byte written with bit 31 clear -> unchanged yes\n",
        ("cpu pci first device answering, register 0 with bit 31 clear -> address reads back yes"
         " dword 0xFFFFFFFF words 0xFFFFFFFF bytes 0xFFFFFFFF\n"),
        "cpu dword above 1 MiB with A20 closed -> the dword 1 MiB below\n",
        // the keys as the board types them: Insert flipped by each Insert
        // key before it is queued, grey keys with 0xE0, Ctrl-Break as 0000
        ("typed waiting for keys\n"
         "typed readKey -> 0x52E0 flags 0x80\ntyped readKey -> 0x52E0 flags 0x00\n"
         "typed readKey -> 0x5200 flags 0x80\ntyped readKey -> 0x48E0 flags 0x80\n"
         "typed readKey -> 0x4800 flags 0x80\ntyped readKey -> 0xE00D flags 0x80\n"
         "typed readKey -> 0x53E0 flags 0x80\ntyped readKey -> 0x5300 flags 0x80\n"
         "typed readKey -> 0x254B flags 0x80\ntyped readKey -> 0x0000 flags 0x84\n"
         "typed readKey -> 0x011B flags 0x80\n"),
    };
    for (const char* lines : expected) EXPECT_NE(log.find(lines), std::string::npos) << lines;
    EXPECT_EQ(log.find("dos "), std::string::npos);
    const std::string last = "cpu reset through port 0xCF9 (0x00, then 0x06) -> the run ends here\n";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

}  // namespace
