// SPDX-License-Identifier: GPL-2.0-or-later
// An interactive run through a real terminal (tmux): what the terminal shows
// after real key sequences, the name field's Insert and Ctrl+End included; a
// busy upload that stays live, with its status line, and a key typed while it
// works; a terminal that goes away.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/host_files.h"
#include "support/temp_folder.h"
#include "support/tmux.h"

namespace {

namespace fs = std::filesystem;

const std::string flashsim = support::builtTool.string();
const std::string flashldrExe = std::string(FLASHLDR_BINARY_DIR) + "/FLASHLDR.EXE";

using support::haveTmux;
using support::pollFor;
using support::Tmux;

// From the warning to the menu.
void acceptRisk(Tmux& tmux) {
    ASSERT_TRUE(tmux.waitFor("Type \"Ok\" to accept risk"));
    tmux.keys("o k Enter");
    ASSERT_TRUE(tmux.waitFor("Press <Enter> when the cursor is on the desired entry"));
}

// A fresh folder under the temporary directory, removed at the end.
struct TempDir : support::TempFolder {
    explicit TempDir(const std::string& what) : TempFolder("flashldr-interactive-" + what) {}
};

class Interactive : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!haveTmux()) GTEST_SKIP() << "tmux is missing";
        if (GetParam() && ::access(flashldrExe.c_str(), R_OK) != 0)
            GTEST_SKIP() << "FLASHLDR.EXE not built";
    }
    std::string target() const { return GetParam() ? " --exe " + flashldrExe : std::string(); }
};

// The same with the native program and with FLASHLDR.EXE on the emulated 386.
TEST_P(Interactive, TheTerminalIsTheBoardsScreenAndKeyboard) {
    Tmux tmux;
    ASSERT_TRUE(tmux.start(flashsim + " --disk /tmp" + target()));
    ASSERT_NO_FATAL_FAILURE(acceptRisk(tmux));

    tmux.keys("Enter");
    ASSERT_TRUE(tmux.waitFor("Filename:"));
    tmux.keys("abcdef Home Right Right C-End");
    EXPECT_TRUE(tmux.waitFor("Filename:  ab\n")) << tmux.screen();
    tmux.keys("Home Insert XY");  // overtype replaces
    EXPECT_TRUE(tmux.waitFor("Filename:  XY\n")) << tmux.screen();
    tmux.keys("Insert Home Q");   // insert again pushes along
    EXPECT_TRUE(tmux.waitFor("Filename:  QXY\n")) << tmux.screen();

    tmux.keys("Escape");
    EXPECT_TRUE(tmux.waitFor("Press <Enter> when the cursor is on the desired entry"));
    tmux.keys("F12");
    EXPECT_TRUE(tmux.waitFor("flashsim: left at the menu.")) << tmux.screen();
}

const char* const statusMark = "F12 leaves";

// The row below the board's screen.
std::string statusRow(const std::string& screen) {
    const size_t mark = screen.find(statusMark);
    if (mark == std::string::npos) return {};
    const size_t start = screen.rfind('\n', mark);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return screen.substr(from, screen.find('\n', mark) - from);
}

// What the status row shows of the work under way, empty when it shows none.
std::string busyPart(const std::string& screen, const std::regex& busy) {
    std::smatch found;
    const std::string row = statusRow(screen);
    return std::regex_search(row, found, busy) ? found.str() : std::string();
}

INSTANTIATE_TEST_SUITE_P(Targets, Interactive, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "emulated" : "native"; });

// A program run in a tmux pane that the test stops and lets go on by signal,
// so that what the test sees does not hang on how fast either of them is
// scheduled: started as `command()`, which leaves its process id in a file.
class HeldProgram {
public:
    explicit HeldProgram(fs::path pidFile) : pidFile_(std::move(pidFile)) {}

    // The pane's command: a shell that writes its id, then becomes the program.
    std::string command(const std::string& program) const {
        return "sh -c \"echo \\$\\$ > " + pidFile_.string() + "; exec " + program + "\"";
    }

    bool stop() { return signal(SIGSTOP) && pollFor([&] { return state() == 'T'; }); }

    // Waits (bounded) until the program waits for a key from the terminal:
    // asleep in a read of standard input. A key typed before that could come
    // while it is still busy, as typed ahead, and be discarded by the wait.
    // Where the system does not show another process's call, it can only
    // wait a moment.
    bool waitsForKey() {
        if (!signal(0)) return false;
        return pollFor([&] {
            const std::string task = "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_);
            std::ifstream call(task + "/syscall");
            std::string number, fd;
            if (!(call >> number >> fd)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                return true;
            }
            return number == "0" && fd == "0x0" && state(task) == 'S';
        });
    }
    bool resume() { return signal(SIGCONT); }

    // Lets the program run for one slice of time and stops it again: the
    // screen then read is one it showed, whole, and it has not moved on since.
    bool step(std::chrono::milliseconds slice) {
        if (!resume()) return false;
        std::this_thread::sleep_for(slice);
        return stop();
    }

private:
    bool signal(int number) {
        if (pid_ <= 0) {
            pollFor([&] {
                std::ifstream(pidFile_) >> pid_;
                return pid_ > 0;
            });
        }
        return pid_ > 0 && ::kill(pid_, number) == 0;
    }

    // The state letter of the process, or of one of its threads, in /proc
    // (T: stopped, S: asleep).
    char state() const { return state("/proc/" + std::to_string(pid_)); }
    static char state(const std::string& folder) {
        std::ifstream stat(folder + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), {});
        const size_t name = text.rfind(')');
        return name != std::string::npos && name + 2 < text.size() ? text[name + 2] : '?';
    }

    fs::path pidFile_;
    pid_t pid_ = 0;
};

// A flashsim held by the test, on a fresh demo disk, for a case with a name,
// a target and options; skipped where tmux or FLASHLDR.EXE is missing.
template <typename Case>
class HeldRun : public ::testing::TestWithParam<Case> {
    std::optional<TempDir> disk_, run_;
    std::optional<HeldProgram> program_;

protected:
    void SetUp() override {
        const Case& c = this->GetParam();
        if (!haveTmux()) GTEST_SKIP() << "tmux is missing";
        if (c.emulated && ::access(flashldrExe.c_str(), R_OK) != 0)
            GTEST_SKIP() << "FLASHLDR.EXE not built";
        disk_.emplace(c.name);
        run_.emplace(std::string(c.name) + "-pid");
        ASSERT_EQ(std::system((flashsim + " --demo-disk " + disk().string()).c_str()), 0);
        program_.emplace(run_->path() / "flashsim.pid");
    }

    const fs::path& disk() const { return disk_->path(); }
    HeldProgram& program() { return *program_; }

    // Starts the held flashsim on the disk, with `more` options before the
    // case's target and options.
    bool start(const std::string& more, int rows, int columns = 80) {
        const Case& c = this->GetParam();
        return tmux.start(program().command(flashsim + " --disk " + disk().string() + more +
                                            (c.emulated ? " --exe " + flashldrExe : std::string()) +
                                            " " + c.options),
                          rows, columns);
    }

    Tmux tmux;  // last, so that its server goes first
};

// From the warning to the upload's question, NEWBIOS.BIN named: each key
// sequence typed once the program shows its prompt and waits.
void askToUpload(Tmux& tmux, HeldProgram& program) {
    auto atPrompt = [&](const std::string& prompt) {
        return tmux.waitFor(prompt) && program.waitsForKey();
    };
    ASSERT_TRUE(atPrompt("Type \"Ok\" to accept risk")) << tmux.screen();
    tmux.keys("o k Enter");
    ASSERT_TRUE(atPrompt("Press <Enter> when the cursor is on the desired entry")) << tmux.screen();
    tmux.keys("3 Enter");
    ASSERT_TRUE(atPrompt("Filename:")) << tmux.screen();
    tmux.keys("NEWBIOS.BIN Enter");
    ASSERT_TRUE(atPrompt("Press Y to commence")) << tmux.screen();
}

// A busy upload, typed as a user would: o, k, Enter, 3, Enter, NEWBIOS.BIN,
// Enter, y, then Space while the program works. Space reaches the board at
// once (the 8042 while interrupts are off, the BIOS buffer once they are on);
// the result panel's own wait discards it, so the panel stays until the next
// key. Meanwhile "Please Wait..." shows and the status line follows the work.
struct BusyCase {
    const char* name;
    bool emulated;
    const char* options;
    const char* busy;   // on the status line, changing while the program works
    const char* panel;  // the result
    const char* part;   // what the summary then says the part holds; none: nothing
};

const char* const unchanged = "Not installed.  Original bios image unchanged.";
const char* const neither = "The part holds neither the image it started with nor the new one.";

const BusyCase busyCases[] = {
    // The first erase fails and the saved image goes back: one sweep of
    // typical timing, about two and a half seconds paced to the wall clock.
    {"EraseFailsNative", false, "--fault erase-error@0x0", R"(Restoration, pass 1 +\[#+\.+\])",
     unchanged, nullptr},
    {"EraseFailsEmulated", true, "--fault erase-error@0x0", R"(Restoration, pass 1 +\[#+\.+\])",
     unchanged, nullptr},
    // An erase that never ends: 88 million status polls before the program
    // gives it up (instant timing: at one modelled microsecond an access they
    // would take three minutes paced); a part still busy takes no command,
    // so nothing can be restored.
    {"EraseNeverReadyNative", false, "--fault erase-timeout@0x1E000 --timing instant",
     R"(Upload: erasing 0x1E000 \(boot block\) .* modelled [0-9]+\.[0-9] s)",
     "Not installed.  Flash NOT restored - do not reboot!", neither},
    // The first byte never programs: the upload and four restoration passes,
    // the bar starting again at each; leaving at the menu then tells what the
    // part holds.
    {"FirstByteFailsNative", false, "--fault program-error@0x0",
     R"(Restoration, pass [1-4] +\[#+\.+\])", "Not installed.  Flash NOT restored - do not reboot!",
     neither},
    {"FirstByteFailsEmulated", true, "--fault program-error@0x0",
     R"(Restoration, pass [1-4] +\[#+\.+\])", "Not installed.  Flash NOT restored - do not reboot!",
     neither},
};

void PrintTo(const BusyCase& c, std::ostream* out) { *out << c.name; }

class BusyUpload : public HeldRun<BusyCase> {};

// The slice of time the held program runs between two looks at its screen,
// and how many slices the work may take (the longest case takes some 70).
constexpr std::chrono::milliseconds workSlice{200};
enum { workSliceLimit = 1500 };

TEST_P(BusyUpload, StaysLiveAndTheResultPanelOutlastsAKeyTypedAhead) {
    const BusyCase& c = GetParam();
    HeldProgram& program = this->program();
    ASSERT_TRUE(start("", 26));
    EXPECT_TRUE(tmux.waitFor(statusMark)) << tmux.screen();
    ASSERT_NO_FATAL_FAILURE(askToUpload(tmux, program));

    // Y and then Space, typed while the program stands still: it takes the Y
    // at its prompt and finds the Space only once at work, typed ahead.
    // From here it runs a slice at a time and each look is at a screen it
    // showed, so neither a slow host nor a slow test can miss the work.
    ASSERT_TRUE(program.stop());
    tmux.keys("y");
    tmux.keys("Space");
    const std::regex busy(c.busy);
    std::vector<std::string> readings;  // the status line's, each unlike the one before
    std::string screen;
    for (int slice = 0; slice < workSliceLimit; ++slice) {
        ASSERT_TRUE(program.step(workSlice));
        screen = tmux.settledScreen();
        if (slice == 0) {
            EXPECT_NE(screen.find("commence, any other key to abort Y"), std::string::npos)
                << "the echo shows at once\n" << screen;
        }
        if (screen.find(c.panel) != std::string::npos) break;
        const std::string now = busyPart(screen, busy);
        if (now.empty()) continue;
        EXPECT_NE(screen.find("Please Wait..."), std::string::npos) << "during the work\n" << screen;
        if (readings.empty() || readings.back() != now) readings.push_back(now);
    }
    ASSERT_TRUE(program.resume());
    ASSERT_NE(screen.find(c.panel), std::string::npos) << screen;
    ASSERT_FALSE(readings.empty()) << "the status line never showed the work\n" << screen;
    EXPECT_GE(readings.size(), 2u) << "the status line stays at " << readings.front();

    // The modelled clock stands still once the program waits for a key.
    std::string before = statusRow(tmux.screen());
    ASSERT_TRUE(pollFor([&] {
        const std::string now = statusRow(tmux.screen());
        const bool still = now == before;
        before = now;
        return still;
    }));
    EXPECT_NE(tmux.screen().find(c.panel), std::string::npos) << tmux.screen();

    tmux.keys("Enter");
    EXPECT_TRUE(pollFor([&] { return tmux.screen().find(c.panel) == std::string::npos; }))
        << tmux.screen();
    tmux.keys("F12");
    EXPECT_TRUE(tmux.waitFor("flashsim: left at the menu.")) << tmux.screen();
    if (c.part) {
        EXPECT_TRUE(tmux.waitFor(c.part)) << tmux.screen();
        EXPECT_TRUE(tmux.waitFor("not start the machine")) << tmux.screen();
    } else {
        EXPECT_EQ(tmux.screen().find("The part holds"), std::string::npos) << tmux.screen();
    }
}

INSTANTIATE_TEST_SUITE_P(Uploads, BusyUpload, ::testing::ValuesIn(busyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// F12 in the middle of rewriting the part: the ending says what the part now
// holds and that the board folder keeps it, as a machine switched off then
// would, and how to put a backup back. F12 goes once the status line shows the
// work, which then runs on for seconds: an erase that never ends (88 million
// polls, minutes paced), or four restoration passes of over a second each.
struct LeaveCase {
    const char* name;
    bool emulated;
    const char* options;
    const char* working;  // on the status line
    const char* ending;
    const char* part;     // the first line about the part
};

// The upload's case is the main block and the parameter blocks erased, the
// boot block caught in an erase that never ends: the part holds neither image.
const LeaveCase leaveCases[] = {
    {"DuringTheUploadNative", false, "--fault erase-timeout@0x1E000",
     "Upload: erasing 0x1E000 (boot block)", "flashsim: left during the upload.",
     "The part holds what the upload left when it stopped: neither the image it started with nor "
     "the new one."},
    {"DuringTheUploadEmulated", true, "--fault erase-timeout@0x1E000",
     "Upload: erasing 0x1E000 (boot block)", "flashsim: left during the upload.",
     "The part holds what the upload left when it stopped: neither the image it started with nor "
     "the new one."},
    {"DuringTheRestorationNative", false, "--fault program-error@0x0", "Restoration, pass ",
     "flashsim: left during the restoration.",
     "The part holds what the restoration left when it stopped: neither the image it started "
     "with nor the new one."},
    {"DuringTheRestorationEmulated", true, "--fault program-error@0x0", "Restoration, pass ",
     "flashsim: left during the restoration.",
     "The part holds what the restoration left when it stopped: neither the image it started "
     "with nor the new one."},
};

void PrintTo(const LeaveCase& c, std::ostream* out) { *out << c.name; }

// The screen's text with every run of blanks and line ends as one blank: a
// message the tool broke between words reads whole again, one the terminal
// broke inside a word does not.
std::string joined(const std::string& screen) {
    std::string out;
    for (char c : screen) {
        const bool blank = c == ' ' || c == '\n';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

class Leaving : public HeldRun<LeaveCase> {};

// From the Y on the program runs a slice at a time, and F12 is typed while
// it stands still in the work the status line shows.
void leaveDuring(Tmux& tmux, HeldProgram& program, const std::string& working) {
    ASSERT_TRUE(program.stop());
    tmux.keys("y");
    bool found = false;
    for (int slice = 0; slice < workSliceLimit && !found; ++slice) {
        ASSERT_TRUE(program.step(std::chrono::milliseconds(50)));
        found = statusRow(tmux.screen()).find(working) != std::string::npos;
    }
    ASSERT_TRUE(found) << tmux.screen();
    tmux.keys("F12");
    ASSERT_TRUE(program.resume());
}

TEST_P(Leaving, TellsWhatThePartHoldsAndThatTheBoardKeepsIt) {
    const LeaveCase& c = GetParam();
    HeldProgram& program = this->program();
    const std::string board = (disk() / "board").string();
    // A wide terminal keeps each line of the ending on one row.
    ASSERT_TRUE(start(" --board " + board, 26, 200));
    ASSERT_NO_FATAL_FAILURE(askToUpload(tmux, program));
    ASSERT_NO_FATAL_FAILURE(leaveDuring(tmux, program, c.working));
    ASSERT_TRUE(tmux.waitFor(c.ending)) << tmux.screen();
    const std::string told = joined(tmux.screen());
    EXPECT_NE(told.find(c.part), std::string::npos) << told;
    EXPECT_NE(told.find("The board in " + board + " keeps the part so, as a machine switched off "
                        "now would."),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find("leads into code."), std::string::npos) << "called startable\n" << told;
    // No file of the disk holds the demo image the run started from.
    EXPECT_NE(told.find("To put a backup back: flashsim --board " + board +
                        " --flash FILE, FILE being a backup of this part (131,072 bytes); no file "
                        "on the run's drives holds the part as it was at the start."),
              std::string::npos)
        << told;
    EXPECT_EQ(fs::file_size(fs::path(board) / "flash.bin"), 131072u);
}

INSTANTIATE_TEST_SUITE_P(Midway, Leaving, ::testing::ValuesIn(leaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same leaving on a run from a floppy that holds the owner's backup, at 90
// columns: every message is broken between words, and the way back takes the
// backup out of the floppy image first; typed as it stands (with a key script
// added, as no terminal runs it), it puts the part back.
class LeavingAFloppyRun : public HeldRun<LeaveCase> {};

TEST_P(LeavingAFloppyRun, TheWayBackWorksAsGiven) {
    const LeaveCase& c = GetParam();
    if (std::system("command -v mcopy >/dev/null 2>&1") != 0) GTEST_SKIP() << "mtools is missing";
    TempDir work(std::string(c.name) + "-work");
    const std::string board = (work.path() / "board").string();
    const std::string floppy = (work.path() / "A.IMG").string();
    const std::string part = (work.path() / "part.bin").string();
    ASSERT_EQ(std::system((flashsim + " --keys '' --flash-out " + part + " >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((flashsim + " --make-floppy " + floppy + " " +
                           (disk() / "NEWBIOS.BIN").string() + " >/dev/null").c_str()) >> 8,
              3);  // the demo image warns
    ASSERT_EQ(std::system(("mcopy -i " + floppy + " " + part + " ::BACKUP.BIN").c_str()), 0);
    fs::remove(part);
    HeldProgram& program = this->program();
    ASSERT_TRUE(start(" --floppy " + floppy + " --board " + board, 26, 90));
    ASSERT_NO_FATAL_FAILURE(askToUpload(tmux, program));
    ASSERT_NO_FATAL_FAILURE(leaveDuring(tmux, program, c.working));
    ASSERT_TRUE(tmux.waitFor("folder keeps it).")) << tmux.screen();
    const std::string told = joined(tmux.screen());
    EXPECT_NE(told.find(c.part), std::string::npos) << tmux.screen();
    const std::string first = "take it out of the floppy image first: ";
    const size_t from = told.find(first);
    const size_t to = told.find(" (the part then holds it");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << tmux.screen();
    const std::string way = told.substr(from + first.size(), to - from - first.size());
    EXPECT_EQ(way, "mcopy -i " + floppy + " ::BACKUP.BIN . && flashsim --board " + board +
                       " --flash BACKUP.BIN");

    TempDir here(std::string(c.name) + "-here");
    const std::string path = fs::path(flashsim).parent_path().string();
    ASSERT_EQ(std::system(("cd " + here.path().string() + " && export PATH=" + path + ":$PATH && " + way +
                           " --keys '' >/dev/null").c_str()),
              0);
    std::ifstream kept(fs::path(board) / "flash.bin", std::ios::binary);
    const std::vector<char> back{std::istreambuf_iterator<char>(kept), {}};
    std::ifstream original(here.path() / "BACKUP.BIN", std::ios::binary);
    const std::vector<char> backup{std::istreambuf_iterator<char>(original), {}};
    EXPECT_EQ(back.size(), 131072u);
    EXPECT_EQ(back, backup);
}

INSTANTIATE_TEST_SUITE_P(Midway, LeavingAFloppyRun,
                         ::testing::Values(leaveCases[0], leaveCases[1]),
                         [](const auto& info) { return std::string(info.param.name); });

// A run waiting at the risk warning holds its board folder: meanwhile a second
// run on the folder is refused; once the first has left, the folder serves again.
TEST(BoardFolder, ServesOneRunAtATime) {
    if (!haveTmux()) GTEST_SKIP() << "tmux is missing";
    TempDir dir("one-run");
    const std::string board = (dir.path() / "board").string();
    const std::string headless = flashsim + " --disk " + dir.path().string() + " --board " + board +
                                 " --keys 'o +k +Enter'";
    const std::string quietly = " >/dev/null 2>" + (dir.path() / "error.txt").string();
    Tmux tmux;
    ASSERT_TRUE(tmux.start(flashsim + " --disk " + dir.path().string() + " --board " + board));
    ASSERT_TRUE(tmux.waitFor("Type \"Ok\" to accept risk")) << tmux.screen();

    const int second = std::system((headless + quietly).c_str());
    EXPECT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 2) << second;
    std::ifstream error(dir.path() / "error.txt");
    const std::string told(std::istreambuf_iterator<char>(error), {});
    EXPECT_NE(told.find("board folder " + board + " is in use"), std::string::npos) << told;

    tmux.keys("F12");
    ASSERT_TRUE(tmux.waitFor("flashsim: left at the warning.")) << tmux.screen();
    EXPECT_EQ(fs::file_size(fs::path(board) / "flash.bin"), 131072u);
    EXPECT_EQ(std::system((headless + quietly).c_str()), 0);
}

TEST(SmallTerminal, IsToldSo) {
    if (!haveTmux()) GTEST_SKIP() << "tmux is missing";
    Tmux tmux;
    ASSERT_TRUE(tmux.start("stty cols 60 rows 20; " + flashsim + " --disk /tmp"));
    EXPECT_TRUE(tmux.waitFor("flashsim needs a terminal of at least 80x25")) << tmux.screen();
    tmux.keys("F12");
    EXPECT_TRUE(tmux.waitFor("flashsim: left at the warning.")) << tmux.screen();
}

// After an upload and its reset the summary tells that the board folder keeps
// the new contents only when the save succeeded: a file-size limit standing
// for a full disk makes it fail.
class InteractiveSummary : public ::testing::TestWithParam<bool> {};

TEST_P(InteractiveSummary, TellsOfTheBoardOnlyOnceSaved) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
    std::string exe = std::string(FLASHLDR_BINARY_DIR) + "/FLASHLDR.EXE";
    if (GetParam() && ::access(exe.c_str(), R_OK) != 0) GTEST_SKIP() << "FLASHLDR.EXE not built";
    const std::string target = GetParam() ? " --exe " + exe : "";
    const support::TempFolder temp("flashldr-sum");  // short: the summary's line holds its path
    const std::string folder = temp.path().string();
    const std::string tool = std::string(FLASHLDR_BINARY_DIR) + "/flashsim";
    ASSERT_EQ(std::system((tool + " --demo-disk " + folder + "/disk").c_str()), 0);
    for (bool full : {false, true}) {
        std::system(("rm -rf " + folder + "/board").c_str());
        Tmux tmux;
        ASSERT_TRUE(tmux.start(std::string(full ? "trap \"\" XFSZ; ulimit -f 100; " : "") + tool +
                               target + " --timing instant --disk " + folder + "/disk --board " +
                               folder + "/board"));
        ASSERT_TRUE(tmux.waitFor("Type \"Ok\" to accept risk"));
        tmux.keys("o k Enter");
        ASSERT_TRUE(tmux.waitFor("Press <Enter> when the cursor is on the desired entry"));
        tmux.keys("3 Enter");
        ASSERT_TRUE(tmux.waitFor("Filename:"));
        tmux.keys("NEWBIOS.BIN Enter");
        ASSERT_TRUE(tmux.waitFor("Press Y to commence")) << tmux.screen();
        tmux.keys("y");
        ASSERT_TRUE(tmux.waitFor("Press any key to restart your computer")) << tmux.screen();
        tmux.keys("Space");
        ASSERT_TRUE(tmux.waitFor("flashsim: the machine was reset.")) << tmux.screen();
        const std::string keeps = "keeps the new contents";
        if (full) {
            EXPECT_TRUE(tmux.waitFor("cannot write " + folder + "/board/flash.bin"))
                << tmux.screen();
            EXPECT_EQ(tmux.screen().find(keeps), std::string::npos) << tmux.screen();
        } else {
            EXPECT_TRUE(tmux.waitFor(keeps)) << tmux.screen();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, InteractiveSummary, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "emulated" : "native"; });

// The terminal goes away while the program waits for a key: the run ends as
// if F12 had been pressed, whether the hang-up signal comes through or was
// ignored (then the terminal's input is gone), and the board is saved.
struct GoneCase {
    const char* name;
    const char* hangUpTrap;  // the shell's, before it starts the tool
};

class TerminalGone : public ::testing::TestWithParam<GoneCase> {};

TEST_P(TerminalGone, EndsTheRun) {
    if (!haveTmux()) GTEST_SKIP() << "tmux is missing";
    TempDir dir(GetParam().name);
    const fs::path marker = dir.path() / "status";
    const fs::path script = dir.path() / "run.sh";
    std::ofstream(script) << GetParam().hangUpTrap << "\n"
                          << flashsim << " --disk " << dir.path().string() << " --board "
                          << (dir.path() / "board").string() << "\n"
                          << "echo $? > " << marker.string() << "\n";
    Tmux tmux;
    ASSERT_TRUE(tmux.start("sh " + script.string()));
    ASSERT_TRUE(tmux.waitFor("Type \"Ok\" to accept risk"));
    tmux.kill();
    ASSERT_TRUE(pollFor([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }));
    std::ifstream in(marker);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "0\n");
    EXPECT_TRUE(fs::exists(dir.path() / "board" / "flash.bin"));
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalGone,
    ::testing::Values(GoneCase{"HangUp", "trap 'echo hung up' HUP"},
                      GoneCase{"HangUpIgnored", "trap '' HUP"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
