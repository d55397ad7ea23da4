// SPDX-License-Identifier: GPL-2.0-or-later
// The board tool as users and scripts meet it: exit statuses, the board folder
// that survives an upload and its reset, the demo disk, the outputs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/temp_folder.h"
#include "support/two_targets.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

const std::string tool = std::string(FLASHLDR_BINARY_DIR) + "/flashsim";

int run(const std::string& args) {
    int status = std::system((tool + " " + args + " >/dev/null 2>&1 </dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using support::slurp;

class FlashsimCli : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir / "disk"); }
    std::string disk() const { return "--disk " + (dir / "disk").string(); }

    struct Ran {
        int status;
        std::string error;  // standard error
    };
    // shell: words put before the tool in the shell command (limits); out:
    // where standard output goes.
    Ran runTool(const std::string& args, const std::string& shell = "",
                const std::string& out = "/dev/null") const {
        fs::path error = dir / "stderr.txt";
        int status = std::system((shell + " " + tool + " " + args + " </dev/null >" + out +
                                  " 2>" + error.string()).c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(error)};
    }
    support::TempFolder temp{"flashsim-cli"};
    fs::path dir = temp.path();
};

// The two targets, as the words that choose one.
std::vector<std::string> targets() {
    std::vector<std::string> chosen{""};
    if (scenario::emulatedTargetAvailable())
        chosen.push_back("--exe " + scenario::flashldrExe().string() + " ");
    return chosen;
}

// Files past 100 blocks (under 131,072 bytes, in 512- or 1024-byte blocks) meet
// EFBIG as on a full disk; the signal that would end the process is ignored.
const std::string fileSizeLimit = "trap '' XFSZ; ulimit -f 100;";

// Makes a folder's path stand where a row says "@".
std::string placed(std::string text, const fs::path& dir) {
    for (size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, dir.string());
    return text;
}

TEST_F(FlashsimCli, ExitStatusTellsHowTheRunEnded) {
    EXPECT_EQ(run(disk() + " --keys 'o +k +Enter 4 Enter'"), 0);            // exit
    EXPECT_EQ(run(disk() + " --keys 'o +k +Enter'"), 0);                    // waiting-key
    EXPECT_EQ(run(disk() + " --keys 'o +k +Enter' --max-steps 10"), 1);     // limit
    EXPECT_EQ(run(disk() + " --keys 'o' --part-id zz"), 2);
    EXPECT_EQ(run(disk() + " --keys 'NoSuchKey'"), 2);
    EXPECT_EQ(run(disk() + " --keys o --fault 'erase-error@0x20000'"), 2);
    EXPECT_EQ(run(disk() + " --no-such-option"), 2);
    std::ofstream(dir / "short.bin") << "too short";
    EXPECT_EQ(run(disk() + " --keys o --flash " + (dir / "short.bin").string()), 2);
    EXPECT_EQ(run(disk() + " --keys o --flash " + (dir / "missing.bin").string()), 2);
    EXPECT_EQ(run(disk() + " --keys-file " + (dir / "missing.keys").string()), 2);
    EXPECT_EQ(run(disk() + " --keys o --exe " + (dir / "missing.exe").string()), 2);
    EXPECT_EQ(run("--help"), 0);
}

TEST_F(FlashsimCli, HeadlessRunWithoutScriptOrTerminalIsRefused) {
    EXPECT_EQ(run(disk()), 2);
}

// An upload resets the machine; the board folder keeps the new part and the
// cleared CMOS, and the next run's Verify finds the uploaded image.
TEST_F(FlashsimCli, BoardFolderSurvivesAnUploadAndTheReset) {
    ASSERT_EQ(run("--demo-disk " + (dir / "disk").string()), 0);
    ASSERT_TRUE(fs::exists(dir / "disk" / "NEWBIOS.BIN"));
    std::string board = "--board " + (dir / "board").string();
    fs::path report = dir / "report.json";
    ASSERT_EQ(run(disk() + " " + board + " --report " + report.string() +
                  " --keys 'o +k +Enter 3 Enter \"NEWBIOS.BIN\" Enter y Space'"),
              0);
    nlohmann::json first = nlohmann::json::parse(slurp(report));
    EXPECT_EQ(first["end"], "reset");
    EXPECT_EQ(slurp(dir / "board" / "flash.bin"), slurp(dir / "disk" / "NEWBIOS.BIN"));
    std::string cmos = first["cmos"];
    EXPECT_EQ(cmos.substr(0x0E * 2, (0x32 - 0x0E) * 2), std::string((0x32 - 0x0E) * 2, '0'));

    fs::path screen = dir / "screen.txt";
    ASSERT_EQ(run(disk() + " " + board + " --screen " + screen.string() +
                  " --keys 'o +k +Enter 2 Enter \"NEWBIOS.BIN\" Enter y'"),
              0);
    EXPECT_NE(slurp(screen).find("Flash compared OK with backup file."), std::string::npos)
        << slurp(screen);
}

TEST_F(FlashsimCli, WritesScreenAttrsTraceFlashAndPicture) {
    fs::path out = dir / "out";
    fs::create_directories(out);
    ASSERT_EQ(run(disk() + " --keys 'o +k +Enter' --screen " + (out / "s").string() +
                  " --attrs " + (out / "a").string() + " --trace " + (out / "t").string() +
                  " --flash-out " + (out / "f").string() + " --screenshot " +
                  (out / "p.png").string()),
              0);
    std::string attrs = slurp(out / "a");
    EXPECT_EQ(attrs.size(), 25u * 161u);
    EXPECT_EQ(attrs.substr(11 * 161 + 38, 2), "20");  // the selected entry
    EXPECT_EQ(fs::file_size(out / "f"), 131072u);
    EXPECT_NE(slurp(out / "t").find("w8 0xFFFE0000 0x90"), std::string::npos);
    EXPECT_NE(slurp(out / "s").find("Zurari 28F001 Flash Loader Utility"), std::string::npos);
    EXPECT_EQ(slurp(out / "p.png").substr(1, 3), "PNG");
}

// Bad command lines and unusable input files: refused before the run, with a
// message naming what is wrong ("@" is the test's folder).
TEST_F(FlashsimCli, RefusesBadInputsOnBothTargets) {
    struct Row {
        std::string args;
        std::string message;
    };
    const Row rows[] = {
        {"--disk @/nope --keys o", "--disk @/nope names no folder"},
        {"--disk @/file.bin --keys o", "--disk @/file.bin names no folder"},
        {"--disk '' --keys o", "--disk: missing value"},
        {"--disk @/disk --keys o --max-steps ' -1'", "--max-steps: not a number: ' -1'"},
        {"--disk @/disk --keys o --max-steps +5", "--max-steps: not a number: '+5'"},
        {"--disk @/disk --keys o --max-steps ''", "--max-steps: missing value"},
        {"--disk @/disk --keys o --max-steps 18446744073709551616", "--max-steps: out of range"},
        {"--disk @/disk --keys o --part-id 0x0x9589", "--part-id: not a number: '0x0x9589'"},
        {"--disk @/disk --keys o --part-id ' 9589'", "--part-id: not a number: ' 9589'"},
        {"--disk @/disk --keys o --part-id '9589 '", "--part-id: not a number: '9589 '"},
        {"--disk @/disk --keys o --part-id 0x", "--part-id: not a number: '0x'"},
        {"--disk @/disk --keys o --part-id ''", "--part-id: missing value"},
        {"--disk @/disk --keys o --part-id 19589", "--part-id: out of range"},
        {"--disk @/disk --keys o --spare-paras 0x10000", "--spare-paras: out of range"},
        {"--disk @/disk --keys o --memory-top 9FFE", "--memory-top: A000 or 9FFF, not '9FFE'"},
        {"--disk @/disk --keys o --video-mode 0x3g", "--video-mode: not a number"},
        {"--disk @/disk --keys o --kbc ''", "--kbc: missing value"},
        {"--disk @/disk --keys o --timing ''", "--timing: missing value"},
        {"--disk @/disk --keys o --screen ''", "--screen: missing value"},
        {"--disk @/disk --keys o --flash @", "flash file @ is a folder"},
        {"--disk @/disk --keys o --flash /dev/zero", "flash file /dev/zero is not a regular file"},
        {"--disk @/disk --keys o --flash @/big.bin", "flash file @/big.bin is 3221225472 bytes"},
        {"--disk @/disk --keys o --flash @/file.bin", "flash file @/file.bin is 9 bytes, not 131072"},
        {"--disk @/disk --keys-file @", "keystroke script @ is a folder"},
        {"--disk @/disk --keys-file /dev/zero", "keystroke script /dev/zero is not a regular file"},
        {"--disk @/disk --keys o --flash @/one.bin", "flash file @/one.bin is 1 byte, not 131072"},
        {"--disk @/disk --keys o --flash @/nope.bin", "cannot read flash file @/nope.bin: no such file"},
        {"--disk @/disk --keys o --board @/file.bin", "board folder @/file.bin"},
        {"--disk @/disk --keys o --board @/badboard", "board flash @/badboard/flash.bin is 9 bytes"},
        {"--disk @/disk --keys o --status-line", "--status-line goes with --screenshot"},
    };
    std::ofstream(dir / "file.bin") << "too short";
    std::ofstream(dir / "one.bin") << "1";
    fs::create_directories(dir / "badboard");
    std::ofstream(dir / "badboard" / "flash.bin") << "too short";
    std::ofstream(dir / "big.bin").close();
    fs::resize_file(dir / "big.bin", 3ULL << 30);  // sparse: takes no room
    for (const std::string& target : targets())
        for (const Row& row : rows) {
            Ran ran = runTool(target + placed(row.args, dir));
            EXPECT_EQ(ran.status, 2) << target << row.args;
            EXPECT_NE(ran.error.find(placed(row.message, dir)), std::string::npos)
                << target << row.args << "\n" << ran.error;
        }
    // An executable that is a folder or has no end.
    EXPECT_NE(runTool(disk() + " --keys o --exe " + dir.string()).error.find("is a folder"),
              std::string::npos);
    EXPECT_NE(runTool(disk() + " --keys o --exe /dev/zero").error.find("is not a regular file"),
              std::string::npos);
}

// A named pipe that no one writes to would hold the run for ever: every input
// that is no regular file is refused before it is opened, on both targets.
TEST_F(FlashsimCli, InputsThatAreNoRegularFileAreRefused) {
    const fs::path pipe = dir / "input.fifo";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(run("--demo-disk " + (dir / "demo").string()), 0);
    const std::string image = (dir / "demo" / "NEWBIOS.BIN").string();
    const std::pair<std::string, std::string> rows[] = {
        {disk() + " --keys o --flash @", "flash file @ is not a regular file"},
        {disk() + " --keys-file @", "keystroke script @ is not a regular file"},
        {disk() + " --keys o --exe @", "executable @ is not a regular file"},
        {"--preflight @", "image file @ is not a regular file"},
        {"--preflight " + image + " --flash @", "flash file @ is not a regular file"},
        {"--preflight " + image + " --exe @", "executable @ is not a regular file"},
    };
    // Bounded, so that a run that waits for a writer fails instead of hanging.
    const std::string bounded = "timeout 60";
    auto atPipe = [&](std::string text) { return text.replace(text.rfind('@'), 1, pipe.string()); };
    for (const auto& [args, message] : rows) {
        // Preflight rehearses on both targets itself; --exe chooses one.
        const bool once = args.rfind("--preflight", 0) == 0 || args.find("--exe") != std::string::npos;
        for (const std::string& target : once ? std::vector<std::string>{""} : targets()) {
            Ran ran = runTool(target + atPipe(args), bounded);
            EXPECT_EQ(ran.status, 2) << target << atPipe(args);
            EXPECT_NE(ran.error.find(atPipe(message)), std::string::npos)
                << target << atPipe(args) << "\n" << ran.error;
        }
    }
}

// The block ends --spare-paras paragraphs above the first image buffer, which
// each target places where its load image ends; where that passes paragraph
// 0xFFFF, both refuse the same way.
TEST_F(FlashsimCli, SpareParagraphsPastTheLastSegmentAreRefused) {
    for (const std::string& target : targets()) {
        Ran top = runTool(target + disk() + " --keys 'o +k +Enter' --spare-paras 0xFFFF");
        ASSERT_EQ(top.status, 2) << target;
        const std::string told = "first image buffer starts at paragraph 0x";
        size_t at = top.error.find(told);
        ASSERT_NE(at, std::string::npos) << top.error;
        unsigned base = std::stoul(top.error.substr(at + told.size(), 4), nullptr, 16);
        char first[16], last[16];
        std::snprintf(first, sizeof first, "0x%X", 0x10000 - base);
        std::snprintf(last, sizeof last, "0x%X", 0xFFFF - base);
        EXPECT_EQ(runTool(target + disk() + " --keys 'o +k +Enter' --spare-paras " + first).status,
                  2) << target << first;
        EXPECT_EQ(runTool(target + disk() + " --keys 'o +k +Enter' --spare-paras " + last).status,
                  0) << target << last;
    }
}

// The height in a PNG's header.
uint32_t pngHeight(const std::string& png) {
    if (png.size() < 24) return 0;
    uint32_t height = 0;
    for (size_t i = 20; i < 24; ++i) height = height << 8 | static_cast<uint8_t>(png[i]);
    return height;
}

// An upload stopped by --max-steps in its programming sweep, pictured with
// and without the status line below the screen.
TEST_F(FlashsimCli, TheScreenshotCanShowTheStatusLine) {
    ASSERT_EQ(run("--demo-disk " + (dir / "disk").string()), 0);
    const std::string midUpload = disk() + " --timing typical --max-steps 2800000" +
                                  " --keys 'o +k +Enter 3 Enter \"NEWBIOS.BIN\" Enter y'";
    for (const std::string& target : targets()) {
        EXPECT_EQ(run(target + midUpload + " --screenshot " + (dir / "s.png").string()), 1);
        EXPECT_EQ(pngHeight(slurp(dir / "s.png")), 25u * 16u) << target;
        EXPECT_EQ(run(target + midUpload + " --screenshot " + (dir / "s.png").string() +
                      " --status-line"),
                  1);
        EXPECT_EQ(pngHeight(slurp(dir / "s.png")), 26u * 16u) << target;
    }
}

TEST_F(FlashsimCli, VersionIsPrinted) {
    fs::path out = dir / "version.txt";
    ASSERT_EQ(std::system((tool + " --version >" + out.string()).c_str()), 0);
    EXPECT_EQ(slurp(out).rfind("flashsim ", 0), 0u) << slurp(out);
}

// Every output that cannot be written in full makes the status 2 and is named;
// the outputs that can be written still are.
TEST_F(FlashsimCli, OutputsThatCannotBeWrittenAreNamed) {
    struct Row {
        std::string args;
        std::string message;
        std::string shell = "";
        std::string out = "/dev/null";
    };
    const Row rows[] = {
        {"--screen /dev/full", "cannot write /dev/full"},
        {"--attrs /dev/full", "cannot write /dev/full"},
        {"--report /dev/full", "cannot write /dev/full"},
        {"--trace /dev/full", "cannot write /dev/full"},
        {"--screenshot /dev/full", "cannot write /dev/full"},
        {"--flash-out /dev/full", "cannot write /dev/full"},
        {"--report @", "cannot write @"},
        {"--report @/none/r.json", "cannot write @/none/r.json"},
        {"--screen -", "cannot write standard output", "", "/dev/full"},
        // A file-size limit stands for a disk that fills in the middle of a file.
        {"--flash-out @/f.bin", "cannot write @/f.bin", fileSizeLimit},
    };
    fs::path screen = dir / "screen.txt";
    for (const std::string& target : targets())
        for (const Row& row : rows) {
            fs::remove(screen);
            std::string args = target + disk() + " --keys 'o +k +Enter' --screen " +
                               screen.string() + " " + placed(row.args, dir);
            if (row.args.rfind("--screen", 0) == 0)
                args = target + disk() + " --keys 'o +k +Enter' " + placed(row.args, dir);
            Ran ran = runTool(args, row.shell, row.out);
            EXPECT_EQ(ran.status, 2) << target << row.args;
            EXPECT_NE(ran.error.find(placed(row.message, dir)), std::string::npos)
                << target << row.args << "\n" << ran.error;
            if (row.args.rfind("--screen", 0) != 0) {
                EXPECT_NE(slurp(screen).find("Transfer new BIOS into Flash"), std::string::npos)
                    << target << row.args;
            }
        }
}

// Many runs at once on one folder: each one either runs or is refused, and
// the folder holds whole files afterwards.
TEST_F(FlashsimCli, RunsStartedTogetherLeaveWholeFiles) {
    constexpr int runs = 12;
    fs::path board = dir / "board";
    std::string command = tool + " " + disk() + " --board " + board.string() +
                          " --keys 'o +k +Enter' >/dev/null 2>&1";
    std::vector<pid_t> started;
    for (int i = 0; i < runs; ++i) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        started.push_back(child);
    }
    int ran = 0;
    for (pid_t child : started) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2) << WEXITSTATUS(status);
        ran += WEXITSTATUS(status) == 0;
    }
    EXPECT_GE(ran, 1);
    EXPECT_EQ(fs::file_size(board / "flash.bin"), 131072u);
    EXPECT_EQ(fs::file_size(board / "cmos.bin"), 128u);
}

// The demo disk never writes over a file of its names, in any case (DOS would
// see both), unless told to; other files in the folder are not its business.
TEST_F(FlashsimCli, DemoDiskRefusesAFolderHoldingItsFiles) {
    const fs::path demo = dir / "demo";
    ASSERT_EQ(run("--demo-disk " + demo.string()), 0);
    const std::string image = slurp(demo / "NEWBIOS.BIN");
    fs::remove(demo / "NEWBIOS.BIN");
    std::ofstream(demo / "newbios.bin") << "mine";
    std::ofstream(demo / "BACKUP.BIN") << "kept";

    Ran refused = runTool("--demo-disk " + demo.string());
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.error.find("README.TXT, TOPHALF.BIN, WRONG.BIN, newbios.bin"),
              std::string::npos) << refused.error;
    EXPECT_EQ(slurp(demo / "newbios.bin"), "mine");

    EXPECT_EQ(runTool("--demo-disk " + demo.string() + " --replace").status, 0);
    EXPECT_EQ(slurp(demo / "newbios.bin"), image) << "written over under the name it has";
    EXPECT_EQ(std::distance(fs::directory_iterator(demo), {}), 5);
    EXPECT_EQ(slurp(demo / "BACKUP.BIN"), "kept");

    const fs::path other = dir / "other";
    fs::create_directories(other);
    std::ofstream(other / "BACKUP.BIN") << "kept";
    EXPECT_EQ(run("--demo-disk " + other.string()), 0);
    EXPECT_EQ(slurp(other / "BACKUP.BIN"), "kept");
    EXPECT_EQ(run("--replace"), 2) << "--replace goes with --demo-disk only";
}

// A save that cannot be completed (a file-size limit standing for a full disk)
// is exit 2 naming the board, and the folder keeps what it held.
TEST_F(FlashsimCli, FailedBoardSaveKeepsTheLastGoodState) {
    ASSERT_EQ(run("--demo-disk " + (dir / "disk").string()), 0);
    fs::path board = dir / "board";
    std::string upload = " --keys 'o +k +Enter 3 Enter \"NEWBIOS.BIN\" Enter y Space'";
    for (const std::string& target : targets()) {
        fs::remove_all(board);
        Ran first = runTool(target + disk() + " --board " + board.string() + upload,
                            fileSizeLimit);
        EXPECT_EQ(first.status, 2) << target;
        EXPECT_NE(first.error.find("cannot write " + (board / "flash.bin").string()),
                  std::string::npos) << first.error;
        EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(board), {}), std::vector<fs::path>{})
            << "a first save that failed leaves no file";

        ASSERT_EQ(runTool(target + disk() + " --board " + board.string() + " --keys o").status, 0);
        const std::string flash = slurp(board / "flash.bin"), cmos = slurp(board / "cmos.bin");
        Ran again = runTool(target + disk() + " --board " + board.string() + upload,
                            fileSizeLimit);
        EXPECT_EQ(again.status, 2) << target;
        EXPECT_EQ(slurp(board / "flash.bin"), flash);
        EXPECT_EQ(slurp(board / "cmos.bin"), cmos);
        EXPECT_EQ(std::distance(fs::directory_iterator(board), {}), 4)
            << "the two files, the current link and its state folder: no half-saved file";
    }
}

}  // namespace
