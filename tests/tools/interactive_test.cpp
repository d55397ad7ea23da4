// An interactive run through a real terminal (tmux): what the terminal shows
// after real key sequences, the name field's Insert and Ctrl+End included.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string capture(const std::string& command) {
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

class Tmux {
public:
    Tmux() : socket_("flashldr-test-" + std::to_string(::getpid())) {}
    ~Tmux() { run("kill-server"); }

    bool start(const std::string& program) {
        return run("-f /dev/null new-session -d -x 80 -y 25 -e TERM=tmux-256color '" + program +
                   "; sleep 30'") == 0;
    }
    void keys(const std::string& keys) { run("send-keys " + keys); }
    std::string screen() { return capture("tmux -L " + socket_ + " capture-pane -p"); }

    // Waits (bounded) until the screen shows text.
    bool waitFor(const std::string& text) {
        for (int tries = 0; tries < 100; ++tries) {
            if (screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    int run(const std::string& args) {
        return std::system(("tmux -L " + socket_ + " " + args + " >/dev/null 2>&1").c_str());
    }
    std::string socket_;
};

class Interactive : public ::testing::TestWithParam<bool> {};

// The same with the native program and with FLASHLDR.EXE on the emulated 386.
TEST_P(Interactive, TheTerminalIsTheBoardsScreenAndKeyboard) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
    std::string exe = std::string(FLASHLDR_BINARY_DIR) + "/FLASHLDR.EXE";
    if (GetParam() && ::access(exe.c_str(), R_OK) != 0) GTEST_SKIP() << "FLASHLDR.EXE not built";
    Tmux tmux;
    ASSERT_TRUE(tmux.start(std::string(FLASHLDR_BINARY_DIR) + "/flashsim --disk /tmp" +
                           (GetParam() ? " --exe " + exe : std::string())));
    ASSERT_TRUE(tmux.waitFor("Type \"Ok\" to accept risk"));
    tmux.keys("o k Enter");
    ASSERT_TRUE(tmux.waitFor("Press <Enter> when the cursor is on the desired entry"));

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
    EXPECT_TRUE(tmux.waitFor("flashsim: the run ended")) << tmux.screen();
}

INSTANTIATE_TEST_SUITE_P(Targets, Interactive, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "emulated" : "native"; });

TEST(SmallTerminal, IsToldSo) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
    Tmux tmux;
    ASSERT_TRUE(tmux.start("stty cols 60 rows 20; " + std::string(FLASHLDR_BINARY_DIR) +
                           "/flashsim --disk /tmp"));
    EXPECT_TRUE(tmux.waitFor("flashsim needs a terminal of at least 80x25")) << tmux.screen();
    tmux.keys("F12");
    EXPECT_TRUE(tmux.waitFor("flashsim: the run ended")) << tmux.screen();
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
    const std::string folder = "/tmp/flashldr-sum-" + std::to_string(::getpid());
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
        ASSERT_TRUE(tmux.waitFor("flashsim: the run ended (reset)")) << tmux.screen();
        const std::string keeps = "keeps the new contents";
        if (full) {
            EXPECT_TRUE(tmux.waitFor("cannot write " + folder + "/board/flash.bin"))
                << tmux.screen();
            EXPECT_EQ(tmux.screen().find(keeps), std::string::npos) << tmux.screen();
        } else {
            EXPECT_TRUE(tmux.waitFor(keeps)) << tmux.screen();
        }
    }
    std::system(("rm -rf " + folder).c_str());
}

INSTANTIATE_TEST_SUITE_P(Targets, InteractiveSummary, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "emulated" : "native"; });

}  // namespace
