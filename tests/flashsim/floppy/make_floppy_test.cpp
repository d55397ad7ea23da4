// SPDX-License-Identifier: GPL-2.0-or-later
// flashsim --make-floppy as a user meets it: the floppy it writes (read back
// with mtools), the verdicts on fresh floppies and on copies of boot floppies,
// and the floppies it refuses to write.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/floppies.h"
#include "support/temp_folder.h"
#include "support/two_targets.h"
#include "support/host_files.h"

namespace fs = std::filesystem;
using floppies::Bytes;

namespace {

using support::builtTool;

// Outcome of one run of the tool. make() and check() fill it by position, so the order of the
// fields matters. The status stays -1 when there is no exit code to take.
struct Made {
    int status = -1;
    std::string text;  // standard output
    std::string error;
};

using support::slurp;

// The iterators do not convert to char, so the braces pick the string's range constructor. The
// result can go to has(), zero bytes included.
std::string slurpBytes(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

class MakeFloppy : public ::testing::Test {
protected:
    // Gives each test a folder demo with the images it works on. The assertion is fatal, and gtest
    // skips a test's body when SetUp fails that way, so no test runs without its inputs.
    void SetUp() override {
        ASSERT_EQ(std::system((builtTool.string() + " --demo-disk " + (dir / "demo").string() +
                               " >/dev/null").c_str()),
                  0);
    }

    // Runs the tool inside the test's folder, so args can name files relative to it. The shell
    // reads args as they stand: a caller with spaces or an empty value must bring its own quotes.
    // Each call overwrites stdout.txt and stderr.txt, but the texts returned are copies.
    Made make(const std::string& args) const {
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        // The cd takes effect before the tool starts and the redirections open, so the tool's path
        // and dir must be absolute. Input from /dev/null keeps a run that asks for something from
        // waiting at a terminal.
        const int status = std::system(("cd " + dir.string() + " && " + builtTool.string() +
                                        " --make-floppy " + args + " </dev/null >" + out.string() +
                                        " 2>" + err.string())
                                           .c_str());
        // std::system gives a wait status, not an exit code: exit 3 arrives as 0x0300, and
        // WEXITSTATUS takes the 3 out of it. A shell killed by a signal has no exit code and
        // becomes -1, which no test expects.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }
    // Must stay declared before dir: members are initialised in the order of declaration, and dir
    // asks temp for its path.
    support::TempFolder temp{"make-floppy"};
    fs::path dir = temp.path();
};

// Splits at each newline and drops the newlines. Text after the last newline is left out and blank
// lines stay as empty strings: "a\n\nb" gives "a" and "". Text without a newline gives no lines,
// so callers assert the size before they index or take back().
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The step to end + 1 runs after the body, so the body still sees the start of its own line.
    // After a final newline start equals the size, find returns npos and the loop ends.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// An empty part is found in any text, which lets a table of cases leave its expected words empty.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every warning comes before the first line that is not one.
void expectWarningsFirst(const std::string& text) {
    bool pastWarnings = false;
    for (const std::string& line : linesOf(text)) {
        // rfind with position 0 can match only at the start, so this is a prefix test that does
        // not search the rest of the line. Errors count as warnings here and may stand among them.
        const bool warning = line.rfind("warning: ", 0) == 0 || line.rfind("error: ", 0) == 0;
        EXPECT_FALSE(warning && pastWarnings) << text;
        // Set after the check and never cleared: for the lines warning, floppy, warning the flag
        // turns true at the second, and the third fails.
        pastWarnings |= !warning;
    }
}


// The demo files on a fresh 1.44 MB floppy: the program, the image and the
// README, byte for byte; it does not boot, and there is room for two backups.
TEST_F(MakeFloppy, DemoFilesOnAFreshFloppy) {
    const Made made = make("floppy.img demo/NEWBIOS.BIN");
    // Exit 3 means written, but with warnings; 0 means nothing warns, 1 that the floppy was judged
    // and not written, and 2 that the request itself was refused.
    EXPECT_EQ(made.status, 3) << made.text << made.error;
    expectWarningsFirst(made.text);
    const std::vector<std::string> lines = linesOf(made.text);
    // Fatal, because lines[0] and lines.back() below would be undefined on an empty vector.
    ASSERT_GE(lines.size(), 2u);
    // Compared as a whole line: the two reasons, no boot code and no system files, are joined in
    // one warning, which is why the verdict at the end counts 1 and not 2.
    EXPECT_EQ(lines[0],
              "warning: the floppy does not boot DOS: its boot sector holds no DOS boot code: the "
              "code names no system files to load (a formatter's stub that prints a message or "
              "starts the next drive); it holds no system files (IO.SYS and MSDOS.SYS, or "
              "IBMBIO.COM and IBMDOS.COM): boot DOS from another floppy first, then put this one "
              "in drive A:");
    EXPECT_TRUE(has(made.text, "floppy: floppy.img, a fresh 1.44 MB FAT12 image, label FLASHLDR, "
                               "serial number "))
        << made.text;
    // The image is 131,072 bytes and a cluster of this format is 512 bytes, hence 131,072 / 512 =
    // 256 clusters. Replacing a backup takes as many again, since the old copy stays until the new
    // one is complete.
    EXPECT_TRUE(has(made.text, "; a backup takes 256 clusters, replacing it 256 more\n")) << made.text;
    EXPECT_EQ(lines.back(), "verdict: floppy.img written, with 1 warning (exit 3)");

    const auto files = floppies::files(dir / "floppy.img");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files.at("FLASHLDR.EXE"), floppies::readHost(scenario::flashldrExe()));
    EXPECT_EQ(files.at("NEWBIOS.BIN"), floppies::readHost(dir / "demo" / "NEWBIOS.BIN"));
    const Bytes& readme = files.at("README.TXT");
    // DOS shows bytes from 0x80 up by its code page, and its text lines end in CR LF. So the
    // README must be plain ASCII, and each line feed must follow a carriage return.
    for (size_t i = 0; i < readme.size(); ++i) {
        EXPECT_LT(readme[i], 0x80) << "at " << i;
        if (readme[i] == '\n') {
            // The test of i comes first, so a line feed as the very first byte fails the
            // expectation and does not read before the start.
            EXPECT_TRUE(i > 0 && readme[i - 1] == '\r') << "at " << i;
        }
    }
    const std::string text(readme.begin(), readme.end());
    EXPECT_TRUE(has(text, "A:\\BACKUP.BIN")) << text;
    EXPECT_TRUE(has(text, "A:\\NEWBIOS.BIN")) << text;
    // 80 tracks, 2 sides, 18 sectors of 512 bytes: 2,880 * 512 = 1,474,560, the whole disk and not
    // just the part in use.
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
    // Taken after both put() calls, so that the comparison after the run shows only what the tool
    // itself did to the boot floppy.
    const Bytes before = floppies::readHost(boot);

    const Made made = make("floppy.img demo/NEWBIOS.BIN --boot-floppy dosboot.img --flash demo/NEWBIOS.BIN");
    EXPECT_EQ(made.status, 3) << made.text << made.error;
    expectWarningsFirst(made.text);
    // In the order of output: CONFIG.SYS before AUTOEXEC.BAT, each by line number. The line
    // numbers count remarks and harmless lines too, and the quoted text keeps the user's own
    // spelling.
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
    // At least as many, not exactly: the lines on the floppy, the start-up and the preflight
    // follow the warnings. Fatal, because the loop indexes lines.
    ASSERT_GE(lines.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(lines[i], expected[i]);
    // The newline in front ties the match to the start of a line, so the same words inside a
    // warning would not do.
    EXPECT_TRUE(has(made.text, "\nboots: DOS, from its boot sector and IO.SYS, MSDOS.SYS\n")) << made.text;
    EXPECT_TRUE(has(made.text, "\npreflight: rehearsal, native program: the success panel")) << made.text;
    // Six is four lines of CONFIG.SYS and two of AUTOEXEC.BAT. The floppy boots and has room for
    // its backups, so nothing else may add to the count.
    EXPECT_EQ(lines.back(), "verdict: floppy.img written, with 6 warnings (exit 3)");

    EXPECT_EQ(floppies::readHost(boot), before);
    const auto files = floppies::files(dir / "floppy.img");
    // Eight files: CONFIG.SYS and AUTOEXEC.BAT, the program, the image and README.TXT that the
    // tool adds, and three that makeBootFloppy puts there.
    EXPECT_EQ(files.size(), 8u);
    // The lines warned about are still in the copy: the tool advises taking them out but does not
    // edit the user's start-up files.
    EXPECT_EQ(files.at("CONFIG.SYS"), floppies::files(boot).at("CONFIG.SYS"));
    EXPECT_EQ(files.at("NEWBIOS.BIN"), floppies::readHost(dir / "demo" / "NEWBIOS.BIN"));
}

// A boot floppy that loads nothing, with room for a backup and its
// replacement: nothing warns.
TEST_F(MakeFloppy, CleanBootFloppyGivesNoWarning) {
    floppies::makeBootFloppy(dir / "dosboot.img", 1440, 40 * 1024, 38 * 1024, 54 * 1024);
    floppies::put(dir / "dosboot.img", "AUTOEXEC.BAT", "@ECHO OFF\r\nPROMPT $P$G\r\n");
    const Made made = make("floppy.img demo/TOPHALF.BIN --boot-floppy dosboot.img");
    // Exit 0 needs each source of warnings silent at once: the boot test, the start-up files and
    // the room for a backup with its replacement.
    EXPECT_EQ(made.status, 0) << made.text << made.error;
    EXPECT_TRUE(has(made.text, "start-up: AUTOEXEC.BAT loads nothing resident\n")) << made.text;
    EXPECT_TRUE(has(made.text, "verdict: floppy.img written, and nothing warns (exit 0)\n")) << made.text;
}

// The room a backup and its replacement need, in whole clusters: a 360 KB
// floppy holds one backup beside the program and a 128 KiB image; with MS-DOS
// 6's system files (about 136 KiB) on it, not even one, and nothing is written.
TEST_F(MakeFloppy, RoomForBackupsInWholeClusters) {
    // Here a cluster is 1,024 bytes, so the 131,072-byte image takes 128. Of the 209 free clusters
    // a first backup leaves 209 - 128 = 81, too few for the second copy: a warning, but the floppy
    // is still written.
    Made made = make("fresh.img demo/NEWBIOS.BIN --format 360");
    EXPECT_EQ(made.status, 3) << made.text << made.error;
    EXPECT_TRUE(has(made.text,
                    "warning: room for one backup only: replacing it needs a second complete copy "
                    "(128 more clusters) while the old one is moved aside, and the floppy has "
                    "214,016 bytes free (209 clusters of 1,024 bytes)"))
        << made.text;
    EXPECT_TRUE(fs::exists(dir / "fresh.img"));
    // Measured on the image itself, so the number in the warning is checked against the floppy and
    // not only against the tool's own sum: 209 * 1,024 = 214,016.
    EXPECT_EQ(floppies::freeBytes(dir / "fresh.img"), 214016u);

    // Rounded up to whole clusters, the three files take 40 + 38 + 54 = 132. Taken from the 209
    // that were free on the fresh floppy, about 77 are left, short of the 128 one backup needs.
    floppies::makeBootFloppy(dir / "dos6.img", 360, 40566, 38138, 54645);
    made = make("full.img demo/NEWBIOS.BIN --boot-floppy dos6.img");
    EXPECT_EQ(made.status, 1) << made.text << made.error;
    EXPECT_TRUE(has(made.text, "error: no room for a backup: it takes 131,072 bytes (128 clusters "
                               "of 1,024 bytes), the floppy has "))
        << made.text;
    EXPECT_TRUE(has(made.text, "verdict: full.img not written: no room for a backup (exit 1)\n"))
        << made.text;
    // Having no room for even one backup is an error and not a warning, so the run must leave no
    // image behind.
    EXPECT_FALSE(fs::exists(dir / "full.img"));
}

// What stops the floppy: files that do not fit at all, an image the program
// would refuse, preflight refusing; an existing floppy is never replaced and
// no temporary file is left behind.
TEST_F(MakeFloppy, RefusalsWriteNothing) {
    // The three system files alone come to 304 KiB, and the image adds 128 KiB, so they exceed a
    // 360 KB floppy before any backup is counted. That keeps this case apart from the one about
    // room for a backup.
    floppies::makeBootFloppy(dir / "tiny.img", 360, 150 * 1024, 100 * 1024, 54 * 1024);
    floppies::writeHost(dir / "odd.bin", Bytes(100000, 0x11));
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file, so its contents are on disk before the tool runs.
    std::ofstream(dir / "taken.img") << "keep me";
    // Status 1 is a floppy judged and turned down, with the reason on standard output. Status 2 is
    // a request refused, told on standard error, so those rows leave says empty. out is the file
    // that must not appear or, for taken.img, must not change.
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
        // With says empty the check above passes on any text, so for these rows the words on
        // standard error are what shows that the user was told something.
        if (c.status == 2) {
            EXPECT_FALSE(made.error.empty());
        }
        // The one output that exists before the run: what counts is that its contents survive, not
        // that it is absent.
        if (std::string(c.out) == "taken.img") {
            EXPECT_EQ(slurp(dir / c.out), "keep me");
        } else {
            EXPECT_FALSE(fs::exists(dir / c.out));
        }
    }
    // Runs once after all the cases, so a leftover of any of them shows up. A directory_iterator
    // skips the entries . and .., so a leading dot can only belong to a real file.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    // --boot-floppy without --make-floppy is refused as well. A normal exit keeps its code above
    // the low eight bits of the wait status, so 0x0200 >> 8 is 2.
    EXPECT_EQ(std::system(("cd " + dir.string() + " && " + builtTool.string() +
                           " --boot-floppy x.img --keys o >/dev/null 2>&1").c_str()) >> 8, 2);
}

// A host name the floppy cannot hold goes on it under a DOS name.
TEST_F(MakeFloppy, ImageUnderADosName) {
    // Two rules in one name: the spaces go, leaving the nine letters mynewbios, which are cut to
    // eight as MYNEWBIO, and the extension rom2 is cut to ROM.
    fs::copy_file(dir / "demo" / "NEWBIOS.BIN", dir / "my new bios.rom2");
    // The single quotes are for the shell in make(); without them the name would fall apart into
    // three arguments.
    const Made made = make("'floppy.img' 'my new bios.rom2'");
    EXPECT_EQ(made.status, 3) << made.text << made.error;
    EXPECT_TRUE(has(made.text, "MYNEWBIO.ROM 131,072 bytes")) << made.text;
    EXPECT_EQ(floppies::files(dir / "floppy.img").count("MYNEWBIO.ROM"), 1u);
}


// What a command run in the test's folder prints.
std::string outputOf(const fs::path& dir, const std::string& command) {
    // The parentheses let the redirection collect the output of the whole command, even one with
    // || in it. The command must end in 0, so a caller who expects the tool to exit with 1 or 3
    // adds "|| true". Standard error is mixed in unless the command redirects it itself.
    const fs::path out = dir / "command.txt";
    EXPECT_EQ(std::system(("cd " + dir.string() + " && (" + command + ") >" + out.string() + " 2>&1").c_str()), 0)
        << command;
    return slurp(out);
}

// Without a newline find returns npos, and substr then gives the whole text.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The image's floppy name is one DOS opens as that file: device names, the
// steps' backup name and the floppy's own files are refused, with the advice
// to rename, and nothing is written; a name with no 8.3 form is cut and said.
TEST_F(MakeFloppy, ImageNamesDosOpensAsFiles) {
    // DOS knows a device by the name before the dot, whatever the extension, so lpt3.x is refused
    // just like com4 and nul, which have none. The mixed case of FlashLdr.exe shows that names are
    // compared as they would stand on the floppy, in capitals.
    const struct {
        const char* host;
        const char* says;
    } refused[] = {
        {"con.bin", "con.bin would be CON.BIN on the floppy, which DOS opens as its device CON"},
        {"aux.rom", "device AUX"},   {"com1.bin", "device COM1"}, {"com4", "device COM4"},
        {"lpt3.x", "device LPT3"},   {"clock$.bin", "device CLOCK$"}, {"nul", "device NUL"},
        {"prn.bin", "device PRN"},
        {"backup.bin", "BACKUP.BIN on the floppy, the name the steps give the backup"},
        {"readme.txt", "README.TXT on the floppy, the name of a file of the floppy's own"},
        {"FlashLdr.exe", "FLASHLDR.EXE on the floppy, the name of a file of the floppy's own"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.host);
        fs::copy_file(dir / "demo" / "NEWBIOS.BIN", dir / c.host, fs::copy_options::overwrite_existing);
        // Quoted so that the shell takes the dollar sign in clock$.bin as it stands. All the rows
        // ask for the same out.img, which works because each refusal leaves that name free for the
        // next row and for the successful run after the loop.
        const Made made = make(std::string("out.img '") + c.host + "'");
        EXPECT_EQ(made.status, 2) << made.text;
        EXPECT_TRUE(has(made.error, c.says)) << made.error;
        EXPECT_TRUE(has(made.error, ": rename the file")) << made.error;
        EXPECT_FALSE(fs::exists(dir / "out.img"));
    }
    // Nine letters before the dot, one too many: the name is cut to LONGNAME.BIN and accepted,
    // where the names above are refused. The status 3 comes with any fresh floppy, since it does
    // not boot.
    fs::copy_file(dir / "demo" / "NEWBIOS.BIN", dir / "longname1.bin");
    const Made made = make("out.img longname1.bin");
    EXPECT_EQ(made.status, 3) << made.text << made.error;
    EXPECT_TRUE(has(made.text, "\nname: longname1.bin has no 8.3 form; on the floppy it is "
                               "LONGNAME.BIN: type that name at the machine\n"))
        << made.text;
    // The README must give the shortened name, because that is what the user has to type at the
    // machine.
    const std::string readme = slurpBytes(floppies::files(dir / "out.img").at("README.TXT"));
    EXPECT_TRUE(has(readme, "A:\\LONGNAME.BIN")) << readme;
}

// The boot test as DOS boots: the boot sector's code loads the system files,
// and they are the first two root entries. The fixtures model the features
// judged (floppies::putBootCode); mformat's own boot sector is a stub that
// starts the next drive.
TEST_F(MakeFloppy, BootsDosOnlyAsDosBoots) {
    using floppies::BootCode;
    // Which system files go on the floppy and where they land in the root directory. It varies
    // apart from the boot code, so a row can pair a loader with the wrong files, or the right
    // files with no loader.
    enum class Files { msDosFirst, pcDosFirst, msDosThirdAndFourth, none };
    const struct {
        const char* name;
        std::optional<BootCode> code;  // none: mformat's stub
        Files files;
        // True wipes the boot signature after everything else is in place. The trailing underscore
        // is there because unsigned is a keyword.
        bool unsigned_;
        // Looked for in the output of both --make-floppy and --check-floppy, so it holds only
        // words the two share. It also decides the exit status expected below.
        const char* says;
    } cases[] = {
        {"MsDos", BootCode::msDos, Files::msDosFirst, false, "boots: DOS, from its boot sector and IO.SYS, MSDOS.SYS"},
        {"PcDos", BootCode::pcDos, Files::pcDosFirst, false, "boots: DOS, from its boot sector and IBMBIO.COM, IBMDOS.COM"},
        {"MformatStubFilesThirdAndFourth", std::nullopt, Files::msDosThirdAndFourth, false,
         "does not boot DOS: its boot sector holds no DOS boot code: the code names no system files "
         "to load (a formatter's stub that prints a message or starts the next drive); IO.SYS and "
         "MSDOS.SYS are entries 3 and 4 of its root directory, where DOS's boot code loads only the "
         "first two: "},
        {"LoaderFilesThirdAndFourth", BootCode::msDos, Files::msDosThirdAndFourth, false,
         "does not boot DOS: IO.SYS and MSDOS.SYS are entries 3 and 4 of its root directory"},
        {"MessageStub", BootCode::messageStub, Files::msDosFirst, false,
         "does not boot DOS: its boot sector holds no DOS boot code: the code names no system files to load ("},
        {"LoaderWithoutFiles", BootCode::msDos, Files::none, false,
         "does not boot DOS: it holds no system files IO.SYS and MSDOS.SYS: "},
        {"LoaderOfTheOtherPair", BootCode::msDos, Files::pcDosFirst, false,
         "does not boot DOS: it holds no system files IO.SYS and MSDOS.SYS: "},
        {"NoSignature", BootCode::msDos, Files::msDosFirst, true,
         "does not boot DOS: its boot sector has no boot signature (0x55 0xAA at byte 510): "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path boot = dir / (std::string(c.name) + ".img");
        floppies::format(boot, 1440);
        // A row without a code keeps the boot sector that format() wrote.
        if (c.code) floppies::putBootCode(boot, *c.code);
        if (c.files == Files::msDosThirdAndFourth) {
            // These two take root entries 1 and 2, so the system files put after them land on 3
            // and 4. Put in the other order, the row would boot.
            floppies::put(boot, "COMMAND.COM", Bytes(100, 0x90));
            floppies::put(boot, "AUTOEXEC.BAT", std::string("PROMPT $P$G\r\n"));
        }
        // The pair follows the files column and not the boot code: LoaderOfTheOtherPair has MS-DOS
        // code but gets the IBM names, and the tool must then miss IO.SYS and MSDOS.SYS.
        const char* pair[2] = {c.files == Files::pcDosFirst ? "IBMBIO.COM" : "IO.SYS",
                               c.files == Files::pcDosFirst ? "IBMDOS.COM" : "MSDOS.SYS"};
        if (c.files != Files::none)
            for (const char* file : pair) floppies::put(boot, file, Bytes(30000, 0x90));
        if (c.unsigned_) {
            Bytes bytes = floppies::readHost(boot);
            // The second byte of the signature, 0xAA. Nothing else changes, so the disk's layout
            // can still be read and the signature is the one thing wrong.
            bytes[511] = 0;
            floppies::writeHost(boot, bytes);
        }
        const std::string out = std::string(c.name) + "-out.img";
        const Made made = make(out + " demo/NEWBIOS.BIN --boot-floppy " + boot.string());
        EXPECT_TRUE(has(made.text, c.says)) << made.text << made.error;
        // The refusals read "does not boot DOS", which does not contain "boots: DOS", so the
        // expected words alone tell the two kinds of row apart. A floppy that does not boot is
        // still written, with exit 3.
        const bool boots = has(c.says, "boots: DOS");
        EXPECT_EQ(made.status, boots ? 0 : 3) << made.text;
        // The check of the floppy written says the same.
        const std::string check = outputOf(dir, builtTool.string() + " --check-floppy " + out + " || true");
        EXPECT_TRUE(has(check, c.says)) << check;
    }
}

// The sums, as sha256sum prints them: of the image, and of the part the
// upload leaves (a 64 KiB image with 0xFF below), in --make-floppy's lines,
// README.TXT, --check-floppy and the preflight's, and in each one's --report.
TEST_F(MakeFloppy, SumsAsSha256sumPrintsThem) {
    // The whole line, sum and path: --make-floppy prints the path as the user gave it, so the line
    // must match to the last character. The sum alone is the first 64 characters, since 256 bits
    // are 64 hex digits.
    const std::string imageSum = firstLine(outputOf(dir, "sha256sum demo/TOPHALF.BIN"));
    // The upload leaves 131,072 bytes: 65,536 of 0xFF, then the image in the upper half. The order
    // matters, since the image in front would give another sum.
    Bytes part(65536, 0xFF);
    const Bytes top = floppies::readHost(dir / "demo" / "TOPHALF.BIN");
    part.insert(part.end(), top.begin(), top.end());
    floppies::writeHost(dir / "part.bin", part);
    // Cut to the sum, because part.bin exists only in this test and the tool cannot name it.
    const std::string partSum = firstLine(outputOf(dir, "sha256sum part.bin")).substr(0, 64);
    const std::string imageHex = imageSum.substr(0, 64);

    const Made made = make("out.img demo/TOPHALF.BIN --flash demo/NEWBIOS.BIN");
    EXPECT_TRUE(has(made.text, "\nimage SHA-256: " + imageSum + "\n")) << made.text;
    EXPECT_TRUE(has(made.text, "\npart SHA-256: " + partSum + "  (")) << made.text;
    const std::string readme = slurpBytes(floppies::files(dir / "out.img").at("README.TXT"));
    EXPECT_TRUE(has(readme, "  " + imageHex + "  TOPHALF.BIN\r\n")) << readme;
    EXPECT_TRUE(has(readme, "  " + partSum + "  the part after the upload")) << readme;
    const std::string check = outputOf(dir, builtTool.string() + " --check-floppy out.img || true");
    // The check reads the image off the floppy, so the name beside the sum is TOPHALF.BIN, without
    // the demo/ that --make-floppy prints.
    EXPECT_TRUE(has(check, "\nimage SHA-256: " + imageHex + "  TOPHALF.BIN\n")) << check;
    EXPECT_TRUE(has(check, "\npart SHA-256: " + partSum + "  (")) << check;

    // json.img is a new name on purpose: out.img exists by now, and --make-floppy never replaces a
    // floppy.
    for (const std::string& mode : {std::string("--make-floppy json.img demo/TOPHALF.BIN"),
                                    std::string("--check-floppy out.img")}) {
        SCOPED_TRACE(mode);
        // The report goes to standard output. The command's own 2>/dev/null wins over the one
        // outputOf() adds, so no messages get mixed into the JSON.
        const std::string json =
            outputOf(dir, builtTool.string() + " " + mode + " --report - 2>/dev/null || true");
        EXPECT_TRUE(has(json, "\"imageSha256\": \"" + imageHex + "\"")) << json;
        EXPECT_TRUE(has(json, "\"partSha256\": \"" + partSum + "\"")) << json;
        EXPECT_TRUE(has(json, "\"verdict\": \"verdict: ")) << json;
    }
    const std::string pre = outputOf(dir, builtTool.string() +
                                              " --preflight demo/TOPHALF.BIN --report - 2>/dev/null || true");
    EXPECT_TRUE(has(pre, "\"imageSha256\": \"" + imageHex + "\"")) << pre;
    EXPECT_TRUE(has(pre, "\"partSha256\": \"" + partSum + "\"")) << pre;
    const std::string preText = outputOf(dir, builtTool.string() + " --preflight demo/TOPHALF.BIN || true");
    EXPECT_TRUE(has(preText, "\nimage SHA-256: " + imageSum + "\n")) << preText;
}

// Each floppy its own serial number, never the old fixed 1995-0000, and the
// label FLASHLDR, on a fresh floppy and on a copy of a boot floppy.
TEST_F(MakeFloppy, EachFloppyItsOwnSerialAndLabel) {
    floppies::makeBootFloppy(dir / "dosboot.img", 1440, 40 * 1024, 38 * 1024, 54 * 1024);
    // The fresh floppies warn that they do not boot and give 3, the copy of a boot floppy gives 0.
    // Fatal, because the loop below reads all three images.
    ASSERT_EQ(make("a.img demo/NEWBIOS.BIN").status, 3);
    ASSERT_EQ(make("b.img demo/NEWBIOS.BIN").status, 3);
    ASSERT_EQ(make("c.img demo/NEWBIOS.BIN --boot-floppy dosboot.img").status, 0);
    std::vector<std::string> serials;
    for (const char* image : {"a.img", "b.img", "c.img", "dosboot.img"}) {
        SCOPED_TRACE(image);
        // MTOOLSRC=/dev/null keeps the settings of whoever runs the test out of the result; -i
        // names the image, and :: is the drive it stands for.
        const std::string info = outputOf(dir, std::string("MTOOLSRC=/dev/null minfo -i ") + image + " ::");
        const size_t at = info.find("serial number: ");
        ASSERT_NE(at, std::string::npos) << info;
        // "serial number: " is 15 characters long, and the eight hex digits follow it without a
        // dash, so 1995-0000 would read 19950000.
        serials.push_back(info.substr(at + 15, 8));
        // The boot floppy is the source of c.img and not written by the tool, so its label is not
        // checked. Its serial number is still collected, which makes the loop below prove that the
        // copy got a new one.
        if (std::string(image) != "dosboot.img") {
            EXPECT_TRUE(has(info, "disk type=\"FAT12   \"") || has(info, "FAT12")) << info;
            EXPECT_TRUE(has(outputOf(dir, std::string("MTOOLSRC=/dev/null mlabel -s -i ") + image + " ::"),
                            "Volume label is FLASHLDR"));
        }
    }
    for (size_t i = 0; i < serials.size(); ++i) {
        EXPECT_NE(serials[i], "19950000");
        // Starting j at i + 1 compares each pair once: four floppies, six pairs.
        for (size_t j = i + 1; j < serials.size(); ++j) EXPECT_NE(serials[i], serials[j]) << i << " " << j;
    }
}

// Inputs the user gets wrong, told in words about the user's own files.
TEST_F(MakeFloppy, BadInputsNameTheUsersFiles) {
    std::ofstream(dir / "empty.img").flush();
    floppies::format(dir / "whole.img", 1440);
    Bytes whole = floppies::readHost(dir / "whole.img");
    // 316 sectors of 512 bytes. The boot sector is among them and still gives the full size, so
    // the tool can tell that the rest was cut off.
    whole.resize(161792);
    floppies::writeHost(dir / "cut.img", whole);
    Bytes differing = floppies::readHost(dir / "whole.img");
    // The first FAT starts at byte 512, after the boot sector. Its first two entries are reserved
    // and take 3 bytes at 12 bits each, so this changes the entry of the first data cluster. The
    // XOR makes sure the byte really differs.
    differing[512 + 3] ^= 0xFF;  // the first FAT no longer equals the second
    floppies::writeHost(dir / "fats.img", differing);
    // Longer than the 255 bytes Linux file systems commonly allow for one name, so the system
    // itself refuses it and its own words must reach the user.
    const std::string longName(300, 'x');
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {"a.img demo/NEWBIOS.BIN --boot-floppy empty.img", "--boot-floppy empty.img is empty: no floppy image"},
        {"a.img demo/NEWBIOS.BIN --boot-floppy cut.img",
         "--boot-floppy cut.img is no whole floppy image: its boot sector gives 1,474,560 bytes, the file holds 161,792"},
        {"a.img demo/NEWBIOS.BIN --boot-floppy fats.img",
         "the floppy image fats.img is not a sound FAT12 floppy: fsck.fat -n finds"},
        {"'' demo/NEWBIOS.BIN", "--make-floppy: missing value"},
        {"a.img ''", "--make-floppy: missing value"},
        {longName + ".img demo/NEWBIOS.BIN", "File name too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Made made = make(c.args);
        EXPECT_EQ(made.status, 2);
        EXPECT_TRUE(has(made.error, c.says)) << made.error;
        // The cause named must be the real one: none of these outputs exists beforehand, so an
        // error in looking at the path must not be reported as a floppy in the way.
        EXPECT_FALSE(has(made.error, "is there already")) << made.error;
        EXPECT_FALSE(has(made.error, "/.")) << made.error;  // no temporary copy named
        EXPECT_FALSE(fs::exists(dir / "a.img"));
    }
}

// Builds on MakeFloppy, so a test can write a floppy with make() and then judge it, or a changed
// copy of it, with check() in the same folder.
class CheckFloppy : public MakeFloppy {
protected:
    // Works as make() does and reuses the same two output files, so the same rules hold for
    // quoting and for absolute paths.
    Made check(const std::string& args) const {
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        const int status = std::system(("cd " + dir.string() + " && " + builtTool.string() +
                                        " --check-floppy " + args + " </dev/null >" + out.string() +
                                        " 2>" + err.string())
                                           .c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }
};

// A floppy written into a larger file (a device read past its end, a USB
// stick) is judged by its own sectors: the same verdict as when it was made,
// the program known as this flashsim's own, the image equal to IMAGE; one
// byte changed in the image on the floppy is exit 1. Nothing is written.
TEST_F(CheckFloppy, FloppyInALargerFile) {
    floppies::makeBootFloppy(dir / "dosboot.img", 1440, 40 * 1024, 38 * 1024, 54 * 1024);
    ASSERT_EQ(make("made.img demo/NEWBIOS.BIN --boot-floppy dosboot.img").status, 0);
    Bytes device = floppies::readHost(dir / "made.img");
    // 1,474,560 + 300,000 = 1,774,560 bytes, the two sizes the check must report. The filler lies
    // wholly behind the floppy, so it may not affect the verdict.
    device.resize(device.size() + 300000, 0xF6);
    floppies::writeHost(dir / "device.img", device);

    Made checked = check("device.img demo/NEWBIOS.BIN --flash demo/NEWBIOS.BIN");
    EXPECT_EQ(checked.status, 0) << checked.text << checked.error;
    EXPECT_TRUE(has(checked.text, "floppy: device.img, 1,474,560 bytes of FAT12 at the start of a file of "
                                  "1,774,560 bytes (the rest not judged), label FLASHLDR, serial number "))
        << checked.text;
    EXPECT_TRUE(has(checked.text, "\nboots: DOS, from its boot sector and IO.SYS, MSDOS.SYS\n"));
    EXPECT_TRUE(has(checked.text, "\nprogram: FLASHLDR.EXE 11,")) << checked.text;
    EXPECT_TRUE(has(checked.text, ", this flashsim's own (")) << checked.text;
    EXPECT_TRUE(has(checked.text, "\nimage: NEWBIOS.BIN equals demo/NEWBIOS.BIN byte for byte\n"));
    EXPECT_TRUE(has(checked.text, "\npreflight: rehearsal, emulated 386: the success panel")) << checked.text;
    EXPECT_TRUE(has(checked.text, "\nverdict: device.img is ready, and nothing warns (exit 0)\n"));
    // The whole file is compared, filler included, so a check that wrote anywhere in it would
    // show.
    EXPECT_EQ(floppies::readHost(dir / "device.img"), device);
    // The report names the user's floppy, never the copy the check read.
    checked = check("device.img --flash demo/NEWBIOS.BIN --report -");
    EXPECT_TRUE(has(checked.text, "\"exe\": \"FLASHLDR.EXE on device.img\"")) << checked.text;
    EXPECT_FALSE(has(checked.text + checked.error, "flashsim-floppy-")) << checked.text << checked.error;

    Bytes changed = floppies::readHost(dir / "demo" / "NEWBIOS.BIN");
    // One flipped bit and an unchanged length, so the check has to compare contents. The message
    // must count 1 byte and give just this offset.
    changed[0x1234] ^= 0x01;
    floppies::put(dir / "made.img", "NEWBIOS.BIN", changed);
    checked = check("made.img demo/NEWBIOS.BIN");
    // Exit 1 and not 3: an image that differs from the one named makes the floppy not ready, where
    // a warning would still leave it usable.
    EXPECT_EQ(checked.status, 1) << checked.text << checked.error;
    EXPECT_TRUE(has(checked.text, "error: NEWBIOS.BIN on the floppy is not demo/NEWBIOS.BIN: 1 byte "
                                  "differs, the first at offset 0x01234\n"))
        << checked.text;
    EXPECT_TRUE(has(checked.text, "verdict: made.img is not ready: NEWBIOS.BIN is not demo/NEWBIOS.BIN (exit 1)"));
}

// What --check-floppy finds wrong: another program under the name, no
// program, no README.TXT of this tool, a damaged floppy, and files that are
// no floppy.
TEST_F(CheckFloppy, WhatItFindsWrong) {
    ASSERT_EQ(make("made.img demo/NEWBIOS.BIN").status, 3);
    // The changes go into a copy, because made.img is needed intact for the damaged floppy and for
    // the last check below.
    fs::copy_file(dir / "made.img", dir / "other.img");
    floppies::put(dir / "other.img", "FLASHLDR.EXE", Bytes(2000, 0x4D));
    Made checked = check("other.img");
    // A different program under the right name only warns; no program at all, further down, is an
    // error with exit 1.
    EXPECT_EQ(checked.status, 3) << checked.text << checked.error;
    EXPECT_TRUE(has(checked.text, "warning: FLASHLDR.EXE (2,000 bytes) is not this flashsim's own ("));

    // Deletes the program and the README together. With both gone, a check that names no image has
    // none to judge and says so; once the user names the image, it is compared and the README is
    // only a warning.
    ASSERT_EQ(std::system(("MTOOLSRC=/dev/null mdel -i " + (dir / "other.img").string() +
                           " ::/FLASHLDR.EXE ::/README.TXT").c_str()), 0);
    checked = check("other.img");
    EXPECT_EQ(checked.status, 1) << checked.text;
    EXPECT_TRUE(has(checked.text, "error: no FLASHLDR.EXE on the floppy\n")) << checked.text;
    EXPECT_TRUE(has(checked.text, "error: no image named: name the image")) << checked.text;
    checked = check("other.img demo/NEWBIOS.BIN");
    EXPECT_TRUE(has(checked.text, "warning: no README.TXT on the floppy")) << checked.text;
    EXPECT_TRUE(has(checked.text, "image: NEWBIOS.BIN equals demo/NEWBIOS.BIN byte for byte")) << checked.text;

    // A floppy damaged on its way to the disk: not ready, and told why.
    Bytes damaged = floppies::readHost(dir / "made.img");
    // The same damage to the first FAT as in BadInputsNameTheUsersFiles, judged differently: there
    // an unsound boot floppy is bad input, with exit 2 and words on standard error; here the
    // floppy is what is being judged, so it is an error on standard output with exit 1.
    damaged[512 + 3] ^= 0xFF;
    floppies::writeHost(dir / "damaged.img", damaged);
    checked = check("damaged.img demo/NEWBIOS.BIN");
    EXPECT_EQ(checked.status, 1) << checked.text << checked.error;
    EXPECT_TRUE(has(checked.text, "error: the floppy image damaged.img is not a sound FAT12 floppy: "
                                  "fsck.fat -n finds "))
        << checked.text;
    // The check may find faults but not repair them: the damaged floppy must be left byte for byte
    // as it was.
    EXPECT_EQ(floppies::readHost(dir / "damaged.img"), damaged);

    // A file that is no floppy, a folder and a path that does not exist. All three give 2, since
    // there is no floppy to pass a verdict on.
    for (const char* bad : {"demo/NEWBIOS.BIN", "demo", "missing.img"}) {
        SCOPED_TRACE(bad);
        checked = check(bad);
        EXPECT_EQ(checked.status, 2);
        EXPECT_TRUE(has(checked.error, std::string("cannot read the floppy ") + bad)) << checked.error;
    }
    // made.img is still the sound floppy made at the start, so the 2 can only come from the
    // options.
    EXPECT_EQ(check("made.img --keys o").status, 2);
}

}  // namespace
