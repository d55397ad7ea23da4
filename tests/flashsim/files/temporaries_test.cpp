// SPDX-License-Identifier: GPL-2.0-or-later
// The tool's temporaries when a signal ends it: a child process makes a
// staged file and a temporary folder (with a read-only file and a folder in
// it), then gets the signal; afterwards nothing of them is left, the target
// the staged file was for is untouched, and the child ended by the signal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "flashsim/files/tool_files.h"
#include "support/host_files.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace temporaries {

struct Ending {
    int signal;
    const char* name;
};

class SignalEnding : public ::testing::TestWithParam<Ending> {
protected:
    void SetUp() override {
        fs::create_directories(dir / "tmp");
        std::ofstream(dir / "target") << "old";
    }
    support::TempFolder temp{"temporaries"};
    fs::path dir = temp.path();
};

// What the child does: the temporaries, then the signal, as a kill would
// bring it mid-work. Exits 3 should it live on.
[[noreturn]] void childWork(const fs::path& dir, int signal) {
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    flashsim::StagedFile staged(dir / "target");
    flashsim::writeAllAndSync(staged.fd(), "new", "target");
    flashsim::TemporaryFolder folder("flashsim-test");
    fs::create_directories(folder.path() / "SUB");
    std::ofstream(folder.path() / "SUB" / "FILE.BIN") << "x";
    fs::permissions(folder.path() / "SUB" / "FILE.BIN", fs::perms::owner_read);
    ::raise(signal);
    ::_exit(3);
}

TEST_P(SignalEnding, LeavesNoTemporaryBehind) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) childWork(dir, GetParam().signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
    std::vector<std::string> left;
    for (const fs::path& folder : {dir, dir / "tmp"})
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path() != dir / "tmp") left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"target"});
    EXPECT_EQ(support::slurp(dir / "target"), "old");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalEnding,
                         ::testing::Values(Ending{SIGINT, "SIGINT"}, Ending{SIGTERM, "SIGTERM"},
                                           Ending{SIGHUP, "SIGHUP"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A watched child (an mtools command the tool waits for) is ended before
// the temporaries go, so that it writes nothing into them after.
TEST(WatchedChild, EndsBeforeTheTemporaries) {
    const fs::path dir = fs::temp_directory_path() / ("temporaries-child-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const pid_t worker = ::fork();
        if (worker == 0) {
            ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::ofstream(dir / "worker") << worker;
        const flashsim::WatchedChild watched(worker);
        ::raise(SIGTERM);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    const pid_t worker = static_cast<pid_t>(std::stol(support::slurp(dir / "worker")));
    const bool gone = ::kill(worker, 0) != 0;
    if (!gone) ::kill(worker, SIGKILL);
    EXPECT_TRUE(gone) << "the watched child outlived the tool";
    fs::remove_all(dir);
}

// A signal the tool found ignored (nohup) stays ignored: the work goes on
// and the owners remove their temporaries as ever.
TEST(IgnoredSignal, StaysIgnored) {
    const support::TempFolder temp("temporaries-ignored");
    const fs::path dir = temp.path();
    fs::create_directories(dir / "tmp");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGHUP, SIG_IGN);
        ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        {
            flashsim::TemporaryFolder folder("flashsim-test");
            ::raise(SIGHUP);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

}  // namespace temporaries
