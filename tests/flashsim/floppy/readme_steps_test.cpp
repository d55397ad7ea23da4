// SPDX-License-Identifier: GPL-2.0-or-later
// README.TXT's steps typed exactly as the floppy's own README.TXT writes them
// (read off a floppy the tool made, never copied here), on that floppy as
// drive A:, natively and as FLASHLDR.EXE on the emulated 386: every result it
// promises shows, and what the part and the floppy hold afterwards is what
// the panels say. The emergency line is typed after a "Flash NOT restored".
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/floppies.h"
#include "support/host_files.h"
#include "support/temp_folder.h"
#include "support/two_targets.h"

namespace fs = std::filesystem;
using floppies::Bytes;

namespace {

using support::builtTool;
using support::slurp;

constexpr const char* notRestoredText = "Not installed.  Flash NOT restored - do not reboot!";

// One "Keys:" line as flashsim tokens, and the "Shows:" result after it.
struct ReadmeStep {
    std::string keys;
    std::string shows;  // empty: none promised
    bool emergency = false;  // typed after a "Flash NOT restored"
};

// A README key as a token: the named keys, one character as itself, and
// anything else typed as it stands.
std::string readmeToken(const std::string& key) {
    if (key == "Enter" || key == "End") return key;
    if (key == "Ctrl+Home") return "C-Home";
    if (key.size() == 1) return key;
    return "\"" + key + "\"";
}

std::string readmeTokens(const std::string& line) {
    std::string tokens;
    for (size_t at = 0; at < line.size();) {
        size_t end = line.find("  ", at);
        if (end == std::string::npos) end = line.size();
        const std::string key = line.substr(at, end - at);
        if (!key.empty()) tokens += (tokens.empty() ? "" : " ") + readmeToken(key);
        at = end == line.size() ? end : end + 2;
    }
    return tokens;
}

std::string readmeLine(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
}

std::vector<ReadmeStep> readmeSteps(const std::string& readme) {
    std::vector<ReadmeStep> steps;
    bool emergency = false;
    std::istringstream lines(readme);
    for (std::string line; std::getline(lines, line);) {
        line = readmeLine(line);
        if (line.find(std::string("\"") + notRestoredText + "\"") != std::string::npos) emergency = true;
        if (line.rfind("Keys:", 0) == 0) steps.push_back({readmeTokens(readmeLine(line.substr(5))), "", emergency});
        if (line.rfind("Shows: \"", 0) == 0 && !steps.empty())
            steps.back().shows = line.substr(8, line.find('"', 8) - 8);
    }
    return steps;
}

struct StepsRun {
    std::vector<std::string> screen;  // the 25 rows
    Bytes part;
    Bytes backup;  // A:\BACKUP.BIN afterwards, empty when none
};

class ReadmeSteps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(tool("--demo-disk demo >/dev/null"), 0);
        ASSERT_EQ(tool("--make-floppy made.img demo/NEWBIOS.BIN >/dev/null"), 3);
        readme = floppies::files(dir / "made.img").at("README.TXT");
        ASSERT_EQ(tool("--keys o --flash-out demo-part.bin >/dev/null"), 0);
    }

    int tool(const std::string& args) const {
        const int status = std::system(("cd " + dir.string() + " && " + builtTool.string() + " " + args).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The keys typed on a fresh copy of the floppy, on one target.
    StepsRun run(const std::string& keys, const std::string& faults, bool emulated) const {
        fs::copy_file(dir / "made.img", dir / "a.img", fs::copy_options::overwrite_existing);
        fs::remove(dir / "part.bin");
        const std::string exe = emulated ? " --exe " + scenario::flashldrExe().string() : "";
        EXPECT_EQ(tool("--floppy a.img" + exe + faults + " --keys '" + keys +
                       "' --screen screen.txt --flash-out part.bin"),
                  0)
            << keys;
        StepsRun ran;
        std::istringstream rows(slurp(dir / "screen.txt"));
        for (std::string row; std::getline(rows, row);) ran.screen.push_back(row);
        ran.part = floppies::readHost(dir / "part.bin");
        const auto files = floppies::files(dir / "a.img");
        if (files.count("BACKUP.BIN")) ran.backup = files.at("BACKUP.BIN");
        return ran;
    }

    // Runs on both targets, which must agree.
    StepsRun runBoth(const std::string& keys, const std::string& faults = "") const {
        const StepsRun native = run(keys, faults, false);
        if (scenario::emulatedTargetAvailable()) {
            const StepsRun emulated = run(keys, faults, true);
            EXPECT_EQ(emulated.screen, native.screen) << keys;
            EXPECT_EQ(emulated.part, native.part) << keys;
            EXPECT_EQ(emulated.backup, native.backup) << keys;
        }
        return native;
    }

    support::TempFolder temp{"readme-steps"};
    fs::path dir = temp.path();
    Bytes readme;
};

std::string resultRowOf(const StepsRun& ran) { return ran.screen.size() > 19 ? ran.screen[19] : ""; }

bool showsResult(const StepsRun& ran, const std::string& message) {
    return resultRowOf(ran).find("Result:  " + message) != std::string::npos;
}

// The steps at the machine, in order: after each "Keys:" line the result it
// promises; the backup is the part, the upload leaves the new image.
TEST_F(ReadmeSteps, TypedAsWrittenEndInTheirResults) {
    const std::vector<ReadmeStep> steps = readmeSteps(std::string(readme.begin(), readme.end()));
    ASSERT_GE(steps.size(), 6u);
    const Bytes demoPart = floppies::readHost(dir / "demo-part.bin");
    std::string keys;
    size_t promised = 0;
    for (const ReadmeStep& step : steps) {
        if (step.emergency) continue;
        keys += (keys.empty() ? "" : " ") + step.keys;
        SCOPED_TRACE(keys);
        const StepsRun ran = runBoth(keys);
        if (step.shows.empty()) {
            EXPECT_EQ(resultRowOf(ran).find("Result:"), std::string::npos) << resultRowOf(ran);
            continue;
        }
        ++promised;
        EXPECT_TRUE(showsResult(ran, step.shows)) << resultRowOf(ran);
        EXPECT_EQ(ran.backup, demoPart);
        const bool installed = step.shows == "Success.  The new BIOS is installed in Flash.";
        EXPECT_EQ(ran.part, installed ? floppies::readHost(dir / "demo" / "NEWBIOS.BIN") : demoPart);
    }
    EXPECT_EQ(promised, 3u);  // Backup, Verify, Upload
}

// An upload whose restoration fails (byte 0 refuses to program five times:
// the upload and every restoration pass) ends in "Flash NOT restored"; the
// README's emergency keys typed next put the backup back, byte for byte.
TEST_F(ReadmeSteps, EmergencyLineAfterFlashNotRestored) {
    const std::vector<ReadmeStep> steps = readmeSteps(std::string(readme.begin(), readme.end()));
    std::string faults;
    for (int strike = 0; strike < 5; ++strike) faults += " --fault program-error@0x0,once";
    std::string keys;
    const ReadmeStep* emergency = nullptr;
    for (const ReadmeStep& step : steps) {
        if (step.emergency) {
            if (!emergency) emergency = &step;
            continue;
        }
        keys += (keys.empty() ? "" : " ") + step.keys;
    }
    ASSERT_NE(emergency, nullptr);
    const Bytes demoPart = floppies::readHost(dir / "demo-part.bin");

    StepsRun ran = runBoth(keys, faults);
    EXPECT_TRUE(showsResult(ran, notRestoredText)) << resultRowOf(ran);
    EXPECT_NE(ran.part, demoPart);

    keys += " " + emergency->keys;
    SCOPED_TRACE(keys);
    ran = runBoth(keys, faults);
    ASSERT_FALSE(emergency->shows.empty());
    EXPECT_TRUE(showsResult(ran, emergency->shows)) << resultRowOf(ran);
    EXPECT_EQ(ran.part, demoPart);
    EXPECT_EQ(ran.backup, demoPart);
}

}  // namespace
