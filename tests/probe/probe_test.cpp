// SPDX-License-Identifier: GPL-2.0-or-later
// The probe on the board's two runners, over the disk folder the DOSBox
// comparison uses: both runners log every call alike, and the calls give the
// answers MS-DOS gives (the ones DOSBox gave, with its known differences
// taken back), so a wrong simulated answer fails here too, DOSBox or not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "support/host_files.h"

namespace {

namespace fs = std::filesystem;

const std::string source = FLASHLDR_SOURCE_DIR;
using support::buildFolder;

// The log without its machine lines and carriage returns.
std::string comparable(const fs::path& log) {
    std::ifstream in(log, std::ios::binary);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("machine ", 0) != 0) out += line + "\n";
    }
    return out;
}

// Runs the probe natively or as PROBE.EXE on a fresh disk folder of the
// running test's own; "" when it did not end through DOS or left no log.
std::string probeLog(bool emulated, bool mono, const std::string& board = "") {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const fs::path disk = fs::path(buildFolder) / "probe-test" / (test + (emulated ? "-emulated" : "-native") +
                                                             (mono ? "-mono" : "") + (board.empty() ? "" : "-board"));
    const std::string prepare = "cd '" + source + "' && bash scripts/dosbox-probe.sh --prepare '" + disk.string() + "' '" +
                                buildFolder + "/PROBE.EXE'";
    if (std::system(prepare.c_str()) != 0) return "";
    const std::string options = " --disk '" + disk.string() + "'" + (mono ? " --mono" : "") + board;
    const std::string run = emulated ? buildFolder + "/flashsim --exe " + buildFolder + "/PROBE.EXE --keys ''" + options +
                                           " --report '" + disk.string() + ".json' >/dev/null"
                                     : buildFolder + "/probe-native" + options;
    if (std::system(run.c_str()) != 0) return "";
    return comparable(disk / "PROBE.LOG");
}

TEST(Probe, BothRunnersGiveTheSameAnswers) {
    for (bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "monochrome" : "colour");
        const std::string native = probeLog(false, mono);
        ASSERT_NE(native, "");
        EXPECT_EQ(probeLog(true, mono), native);
    }
}

// Lines (or runs of lines) the board's log must hold, as MS-DOS and a PC BIOS answer.
TEST(Probe, TheAnswersAreThoseOfMsDosAndAPcBios) {
    const std::string log = probeLog(false, false);
    ASSERT_NE(log, "");
    const char* const expected[] = {
        "dos createFile \"NEW.TXT\" -> ok 5\ndos seekEnd 5 -> ok 0\n",  // cut to 0 bytes
        "dos createFile \"READONLY.TXT\" -> error 5\n",
        "dos createFile \"NOSUCH\\NEW.TXT\" -> error 3\n",
        "dos openRead \"MISSING.TXT\" -> error 2\n",
        "dos openRead \"NOSUCH\\DATA.TXT\" -> error 3\n",
        "dos openRead \"SUB\" -> error 5\n",
        ("dos openWrite \"DATA.TXT\" -> ok 5\ndos closeFile 5 -> ok\ndos openWrite \"READONLY.TXT\" -> error 5\n"
         "dos openWrite \"MISSING.TXT\" -> error 2\ndos openWrite \"SUB\" -> error 5\n"),
        "dos readFile 5 100 -> ok 100 sum 0x857F\ndos readFile 5 50 -> ok 0 sum 0x0000\n",
        "dos readFile 5 150 -> ok 100 sum 0x857F\ndos seekEnd 5 -> ok 100\n",
        "dos deleteFile \"READONLY.TXT\" -> -\ndos openRead \"READONLY.TXT\" -> ok 5\n",
        "dos renameFile \"OLD.TXT\" \"FREE.TXT\" -> ok\ndos openRead \"OLD.TXT\" -> error 2\n",
        "dos renameFile \"FREE.TXT\" \"DATA.TXT\" -> failed\ndos openRead \"FREE.TXT\" -> ok 5\n",
        "dos renameFile \"FREE.TXT\" \"SUB\\FREE.TXT\" -> ok\n",
        "dos renameFile \"MISSING.TXT\" \"OTHER.TXT\" -> failed\n",
        "dos renameFile \"READONLY.TXT\" \"LOCKED.TXT\" -> ok\ndos openRead \"READONLY.TXT\" -> error 2\n",
        "dos renameFile \"LOCKED.TXT\" \"READONLY.TXT\" -> ok\n",
        "dos createUniqueFile \"\" -> ok 5 folder kept yes appended 9 with a dot no\n",
        "dos createUniqueFile \"SUB\\\" -> ok 5 folder kept yes appended 8 with a dot no\ndos seekEnd 5 -> ok 0\n",
        "dos createUniqueFile \".\\\" -> ok 5 folder kept yes appended 8 with a dot no\n",
        "dos createUniqueFile \"C:.\\\" -> ok 5 folder kept yes appended 8 with a dot no\n",
        "dos seekEnd 5 -> ok 98304\ndos writeFile 5 32768 -> ok 32768\ndos seekEnd 5 -> ok 131072\n",
        "dos readFile 5 32768 -> ok 32768 sum 0x307F\ndos readFile 5 32768 -> ok 0 sum 0x0000\n",
        "dos deviceInformation 5 -> ok device no drive 2\n",
        "dos openRead \"LONGHOST.TXT\" -> error 2\n",
        "dos openRead \"LONGNAME.BIN\" -> ok 5\ndos seekEnd 5 -> ok 20\n",
        "dos createFile \"TWO.DOTS.TXT\" -> error 2\n",
        "dos openRead \"NUL\" -> ok 5\ndos deviceInformation 5 -> ok device yes\ndos readFile 5 100 -> ok 0 sum 0x0000\n",
        "dos openRead \"NOSUCH\\NUL\" -> error 3\n",
        "dos openRead \"LPT2.TXT\" -> ok 5\ndos deviceInformation 5 -> ok device yes\n",
        "dos openRead \"CLOCK$\" -> ok 5\ndos deviceInformation 5 -> ok device yes\n",
        "dos renameFile \"DATA.TXT\" \"NUL\" -> failed\n",
        "bios cursor shape in the crtc after the mode set -> 0x0D 0x0E\n",
        "bios keyWaiting -> no\n",
        "dos psp memory top within the memory the BIOS reports -> yes\n",
        "bios keyWaiting -> yes\nbios readKey -> 0x1E61\nbios keyWaiting -> yes\nbios readKey -> 0x48E0\n"
        "bios keyWaiting -> no\n",
        "bios keyboard flags with Insert set, after 11h and 10h -> Insert kept yes\n",
        "cpu cmos registers 0x3E 0x7E written 0x5A 0xA5 through indexes with bit 7 -> 0x5A 0xA5 put back yes\n",
        "cpu 8042 command 0xD0 -> output full before no ready yes answered yes full after the byte read no\n",
        "cpu dword above 1 MiB with A20 open -> the dword written there\n",
        "cpu dword above 1 MiB with A20 closed -> the dword 1 MiB below\n",
        ("dos openRead \"WRITE.TXT\" -> ok 5\ndos writeFile 5 4 -> error 5\n"),
        ("dos openWrite \"WRITE.TXT\" -> ok 5\ndos writeFile 5 4 -> ok 4\ndos readFile 5 4 -> error 5\n"
         "dos seekEnd 5 -> ok 10\ndos closeFile 5 -> ok\ndos openRead \"WRITE.TXT\" -> ok 5\n"
         "dos readFile 5 20 -> ok 10 sum 0x68FE\n"),
        "dos writeFile 5 12 -> ok 12\ndos seekStart 5 -> ok 0\ndos readFile 5 20 -> ok 12 sum 0xAF9E\n",
        "dos readFile 5 40 -> ok 30 sum 0x9F9D\ndos closeFile 5 -> ok\ndos openRead \"(the unique name)\" -> ok 5\n"
        "dos readFile 5 40 -> ok 30 sum 0x9F9D\n",
        "dos openRead \"(the unique name)\" -> ok 5\ndos readFile 5 40 -> ok 35 sum 0x0252\n",
        ("bios text cell at B800:0000 after the mode set -> 0x0720\n"
         "bios text cell at B800:0000 written 0x0750 -> reads 0x0750\n"),
        ("cpu pci first device answering, register 0 with bit 31 clear -> address reads back yes"
         " dword 0xFFFFFFFF words 0xFFFFFFFF bytes 0xFFFFFFFF\n"),
    };
    for (const char* lines : expected) EXPECT_NE(log.find(lines), std::string::npos) << lines;
}

// DOS's memory control block below the PSP, as MS-DOS builds it at either
// memory top, and the mode's own text memory on the monochrome adapter.
TEST(Probe, TheMemoryChainAtEitherTopAndTheMonochromeScreen) {
    const std::string chain =
        "dos memory control block below the psp -> signature M or Z yes owner the psp yes reaches psp memory top yes"
        " chain goes on after M, ends at Z yes\n";
    for (const char* board : {"", " --memory-top 9FFF"}) {
        SCOPED_TRACE(board);
        for (bool emulated : {false, true}) EXPECT_NE(probeLog(emulated, false, board).find(chain), std::string::npos);
    }
    const std::string mono = probeLog(false, true);
    EXPECT_NE(mono.find("bios text cell at B000:0000 after the mode set -> 0x0720\n"
                        "bios text cell at B000:0000 written 0x0750 -> reads 0x0750\n"),
              std::string::npos);
}

}  // namespace
