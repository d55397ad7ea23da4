// flashsim --make-floppy as a user meets it: the floppy it writes (read back
// with mtools), the verdicts on fresh floppies and on copies of boot floppies,
// and the floppies it refuses to write.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/floppies.h"
#include "support/two_targets.h"
#include "support/host_files.h"

namespace fs = std::filesystem;
using floppies::Bytes;

namespace {

using support::builtTool;

struct Made {
    int status = -1;
    std::string text;  // standard output
    std::string error;
};

using support::slurp;

class MakeFloppy : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("make-floppy-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_EQ(std::system((builtTool.string() + " --demo-disk " + (dir / "demo").string() +
                               " >/dev/null").c_str()),
                  0);
    }
    void TearDown() override { fs::remove_all(dir); }

    Made make(const std::string& args) const {
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        const int status = std::system(("cd " + dir.string() + " && " + builtTool.string() +
                                        " --make-floppy " + args + " </dev/null >" + out.string() +
                                        " 2>" + err.string())
                                           .c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }
    fs::path dir;
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every warning comes before the first line that is not one.
void expectWarningsFirst(const std::string& text) {
    bool pastWarnings = false;
    for (const std::string& line : linesOf(text)) {
        const bool warning = line.rfind("warning: ", 0) == 0 || line.rfind("error: ", 0) == 0;
        EXPECT_FALSE(warning && pastWarnings) << text;
        pastWarnings |= !warning;
    }
}


// The demo files on a fresh 1.44 MB floppy: the program, the image and the
// README, byte for byte; it does not boot, and there is room for two backups.
TEST_F(MakeFloppy, DemoFilesOnAFreshFloppy) {
    const Made made = make("floppy.img demo/NEWBIOS.BIN");
    EXPECT_EQ(made.status, 3) << made.text << made.error;
    expectWarningsFirst(made.text);
    const std::vector<std::string> lines = linesOf(made.text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "warning: the floppy does not boot DOS (no system files IO.SYS and MSDOS.SYS, or "
              "IBMBIO.COM and IBMDOS.COM): boot DOS from another floppy first, then put this one "
              "in drive A:");
    EXPECT_TRUE(has(made.text, "floppy: floppy.img, a fresh 1.44 MB FAT12 image\n")) << made.text;
    EXPECT_TRUE(has(made.text, "; a backup takes 256 clusters, replacing it 256 more\n")) << made.text;
    EXPECT_EQ(lines.back(), "verdict: floppy.img written, with 1 warning (exit 3)");

    const auto files = floppies::files(dir / "floppy.img");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files.at("FLASHLDR.EXE"), floppies::readHost(scenario::flashldrExe()));
    EXPECT_EQ(files.at("NEWBIOS.BIN"), floppies::readHost(dir / "demo" / "NEWBIOS.BIN"));
    const Bytes& readme = files.at("README.TXT");
    for (size_t i = 0; i < readme.size(); ++i) {
        EXPECT_LT(readme[i], 0x80) << "at " << i;
        if (readme[i] == '\n') {
            EXPECT_TRUE(i > 0 && readme[i - 1] == '\r') << "at " << i;
        }
    }
    const std::string text(readme.begin(), readme.end());
    EXPECT_TRUE(has(text, "A:\\BACKUP.BIN")) << text;
    EXPECT_TRUE(has(text, "A:\\NEWBIOS.BIN")) << text;
    EXPECT_EQ(fs::file_size(dir / "floppy.img"), 1474560u);
}

// A copy of a boot floppy whose CONFIG.SYS and AUTOEXEC.BAT load what the
// program cannot live with: one warning a line, the harmless lines left
// alone, the boot floppy itself unchanged, and the backup's preflight joined.
TEST_F(MakeFloppy, BootFloppyWithAMemoryManager) {
    const fs::path boot = dir / "dosboot.img";
    floppies::makeBootFloppy(boot, 1440, 40 * 1024, 38 * 1024, 54 * 1024);
    floppies::put(boot, "CONFIG.SYS",
                  "REM DEVICE=EMM386.EXE\r\nFILES=30\r\nDEVICE=A:\\HIMEM.SYS\r\n"
                  "device = a:\\dos\\emm386.exe noems\r\nDEVICEHIGH /L:1 A:\\ANSI.SYS\r\n"
                  "DOS=HIGH,UMB\r\nINSTALL=A:\\SHARE.EXE\r\n");
    floppies::put(boot, "AUTOEXEC.BAT",
                  "@ECHO OFF\r\nPROMPT $P$G\r\nLH /L:1 A:\\MOUSE.COM\r\nsmartdrv.exe 2048\r\n"
                  ":: QEMM\r\nPATH A:\\\r\n");
    const Bytes before = floppies::readHost(boot);

    const Made made = make("floppy.img demo/NEWBIOS.BIN --boot-floppy dosboot.img --flash demo/NEWBIOS.BIN");
    EXPECT_EQ(made.status, 3) << made.text << made.error;
    expectWarningsFirst(made.text);
    const char* expected[] = {
        "warning: CONFIG.SYS line 3 \"DEVICE=A:\\HIMEM.SYS\" loads the memory manager HIMEM, which "
        "stays resident and takes conventional memory: take it out of this floppy",
        "warning: CONFIG.SYS line 4 \"device = a:\\dos\\emm386.exe noems\" loads the memory manager "
        "EMM386, which switches DOS to virtual-8086 mode: the program refuses to start (\"This "
        "program cannot be run from Protected-Mode.\"): take it out of this floppy",
        "warning: CONFIG.SYS line 5 \"DEVICEHIGH /L:1 A:\\ANSI.SYS\" leaves ANSI resident, taking "
        "conventional memory the program needs: take it out of this floppy",
        "warning: CONFIG.SYS line 7 \"INSTALL=A:\\SHARE.EXE\" leaves SHARE resident, taking "
        "conventional memory the program needs: take it out of this floppy",
        "warning: AUTOEXEC.BAT line 3 \"LH /L:1 A:\\MOUSE.COM\" leaves MOUSE resident, taking "
        "conventional memory the program needs: take it out of this floppy",
        "warning: AUTOEXEC.BAT line 4 \"smartdrv.exe 2048\" leaves SMARTDRV resident, taking "
        "conventional memory the program needs: take it out of this floppy",
    };
    const std::vector<std::string> lines = linesOf(made.text);
    ASSERT_GE(lines.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(lines[i], expected[i]);
    EXPECT_TRUE(has(made.text, "\nboots: DOS, from its boot sector and IO.SYS, MSDOS.SYS\n")) << made.text;
    EXPECT_TRUE(has(made.text, "\npreflight: rehearsal, native program: the success panel")) << made.text;
    EXPECT_EQ(lines.back(), "verdict: floppy.img written, with 6 warnings (exit 3)");

    EXPECT_EQ(floppies::readHost(boot), before);
    const auto files = floppies::files(dir / "floppy.img");
    EXPECT_EQ(files.size(), 8u);
    EXPECT_EQ(files.at("CONFIG.SYS"), floppies::files(boot).at("CONFIG.SYS"));
    EXPECT_EQ(files.at("NEWBIOS.BIN"), floppies::readHost(dir / "demo" / "NEWBIOS.BIN"));
}

// A boot floppy that loads nothing, with room for a backup and its
// replacement: nothing warns.
TEST_F(MakeFloppy, CleanBootFloppyGivesNoWarning) {
    floppies::makeBootFloppy(dir / "dosboot.img", 1440, 40 * 1024, 38 * 1024, 54 * 1024);
    floppies::put(dir / "dosboot.img", "AUTOEXEC.BAT", "@ECHO OFF\r\nPROMPT $P$G\r\n");
    const Made made = make("floppy.img demo/TOPHALF.BIN --boot-floppy dosboot.img");
    EXPECT_EQ(made.status, 0) << made.text << made.error;
    EXPECT_TRUE(has(made.text, "start-up: AUTOEXEC.BAT loads nothing resident\n")) << made.text;
    EXPECT_TRUE(has(made.text, "verdict: floppy.img written, and nothing warns (exit 0)\n")) << made.text;
}

// The room a backup and its replacement need, in whole clusters: a 360 KB
// floppy holds one backup beside the program and a 128 KiB image; with MS-DOS
// 6's system files (about 136 KiB) on it, not even one, and nothing is written.
TEST_F(MakeFloppy, RoomForBackupsInWholeClusters) {
    Made made = make("fresh.img demo/NEWBIOS.BIN --format 360");
    EXPECT_EQ(made.status, 3) << made.text << made.error;
    EXPECT_TRUE(has(made.text,
                    "warning: room for one backup only: replacing it needs a second complete copy "
                    "(128 more clusters) while the old one is moved aside, and the floppy has "
                    "217,088 bytes free (212 clusters of 1,024 bytes)"))
        << made.text;
    EXPECT_TRUE(fs::exists(dir / "fresh.img"));
    EXPECT_EQ(floppies::freeBytes(dir / "fresh.img"), 217088u);

    floppies::makeBootFloppy(dir / "dos6.img", 360, 40566, 38138, 54645);
    made = make("full.img demo/NEWBIOS.BIN --boot-floppy dos6.img");
    EXPECT_EQ(made.status, 1) << made.text << made.error;
    EXPECT_TRUE(has(made.text, "error: no room for a backup: it takes 131,072 bytes (128 clusters "
                               "of 1,024 bytes), the floppy has "))
        << made.text;
    EXPECT_TRUE(has(made.text, "verdict: full.img not written: no room for a backup (exit 1)\n"))
        << made.text;
    EXPECT_FALSE(fs::exists(dir / "full.img"));
}

// What stops the floppy: files that do not fit at all, an image the program
// would refuse, preflight refusing; an existing floppy is never replaced and
// no temporary file is left behind.
TEST_F(MakeFloppy, RefusalsWriteNothing) {
    floppies::makeBootFloppy(dir / "tiny.img", 360, 150 * 1024, 100 * 1024, 54 * 1024);
    floppies::writeHost(dir / "odd.bin", Bytes(100000, 0x11));
    std::ofstream(dir / "taken.img") << "keep me";
    const struct {
        const char* args;
        int status;
        const char* says;
        const char* out;
    } cases[] = {
        {"a.img demo/NEWBIOS.BIN --boot-floppy tiny.img", 1, "error: the files do not fit on the floppy", "a.img"},
        {"b.img odd.bin", 1, "error: the program refuses an image of 100,000 bytes", "b.img"},
        {"c.img demo/WRONG.BIN --flash demo/NEWBIOS.BIN", 1, "verdict: c.img not written: preflight says", "c.img"},
        {"taken.img demo/NEWBIOS.BIN", 2, "", "taken.img"},
        {"d.img demo/NEWBIOS.BIN --format 1000", 2, "", "d.img"},
        {"e.img demo/NEWBIOS.BIN --boot-floppy tiny.img --format 720", 2, "", "e.img"},
        {"f.img demo/NEWBIOS.BIN --keys o", 2, "", "f.img"},
        {"g.img demo/NEWBIOS.BIN --boot-floppy demo/README.TXT", 2, "", "g.img"},
        {"h.img demo/MISSING.BIN", 2, "", "h.img"},
        {"i.img demo/README.TXT", 2, "", "i.img"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Made made = make(c.args);
        EXPECT_EQ(made.status, c.status) << made.text << made.error;
        EXPECT_TRUE(has(made.text, c.says)) << made.text;
        if (c.status == 2) {
            EXPECT_FALSE(made.error.empty());
        }
        if (std::string(c.out) == "taken.img") {
            EXPECT_EQ(slurp(dir / c.out), "keep me");
        } else {
            EXPECT_FALSE(fs::exists(dir / c.out));
        }
    }
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    EXPECT_EQ(std::system(("cd " + dir.string() + " && " + builtTool.string() +
                           " --boot-floppy x.img --keys o >/dev/null 2>&1").c_str()) >> 8, 2);
}

// A host name the floppy cannot hold goes on it under a DOS name.
TEST_F(MakeFloppy, ImageUnderADosName) {
    fs::copy_file(dir / "demo" / "NEWBIOS.BIN", dir / "my new bios.rom2");
    const Made made = make("'floppy.img' 'my new bios.rom2'");
    EXPECT_EQ(made.status, 3) << made.text << made.error;
    EXPECT_TRUE(has(made.text, "MYNEWBIO.ROM 131,072 bytes")) << made.text;
    EXPECT_EQ(floppies::files(dir / "floppy.img").count("MYNEWBIO.ROM"), 1u);
}

}  // namespace
