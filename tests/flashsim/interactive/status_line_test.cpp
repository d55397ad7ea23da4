// The status line below an interactive run's screen, as a headless run stopped
// by --max-steps in the middle of each kind of work leaves it: the same on the
// native program and on FLASHLDR.EXE under the emulated 386.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "sim/board/demo_image.h"
#include "support/two_targets.h"
#include "flashsim/report/status_line.h"

namespace {

struct StatusCase {
    const char* name;
    const char* keys;  // after the warning is accepted
    std::vector<sim::FlashFault> faults;
    uint64_t maxSteps;
    const char* shown;  // what runs, as a pattern
    bool progress;      // then a bar and the bytes done
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

const char* const upload = " 3 Enter \"NEWBIOS.BIN\" Enter y";

using sim::FlashFaultKind;
const sim::FlashFault firstEraseFails{FlashFaultKind::eraseError, 0x0};
const sim::FlashFault firstByteFails{FlashFaultKind::programError, 0x0};
const char* const bytesDone = R"(\[#*\.*\] [0-9]{1,3}(,[0-9]{3})? bytes +)";

const StatusCase statusCases[] = {
    {"AtTheMenu", "", {}, 1000000, "", false},
    {"Backup", " 1 Enter \"B.BIN\" Enter y", {}, 16000, "Backup: reading the part", true},
    {"Verify", " 2 Enter \"BACKUP.BIN\" Enter y", {}, 16000, "Verify: reading the part", true},
    {"UploadSavesThePart", upload, {}, 16000, "Upload: saving the part", true},
    {"UploadErases", upload, {}, 400000, "Upload: erasing 00000", false},
    {"UploadPrograms", upload, {}, 2800000, "Upload: programming", true},
    {"RestorationAfterAFailedErase", upload, {firstEraseFails}, 3200000, "Restoration, pass 1",
     true},
    {"UploadChecks", upload, {}, 3450000, "Upload: checking", true},
    {"RestorationErases", upload, {firstByteFails}, 2500000, "Restoration: erasing [0-9A-F]{5}", false},
    {"RestorationSecondPass", upload, {firstByteFails}, 8000000, "Restoration, pass 2", true},
};

class StatusLine : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusLine, TellsWhichWorkRuns) {
    const StatusCase& c = GetParam();
    scenario::Scenario s;
    s.board.timing = sim::TimingProfile::typical;
    s.board.flashFaults = c.faults;
    s.board.flash = scenario::patternImage(5);
    s.files = {{"NEWBIOS.BIN", scenario::patternImage(3)}, {"BACKUP.BIN", s.board.flash}};
    s.keys = std::string(scenario::acceptRiskKeys) + c.keys;
    s.maxSteps = c.maxSteps;
    std::string lines[2];
    for (const scenario::Target target : {scenario::Target::native, scenario::Target::emulated}) {
        if (target == scenario::Target::emulated && !scenario::emulatedTargetAvailable()) continue;
        const scenario::Outcome outcome = scenario::runScenario(s, target);
        const sim::RunResult& r = outcome.result;
        lines[target == scenario::Target::emulated] =
            flashsim::statusLine(r.counts, r.microseconds, flashsim::operationOnScreen(r.screenText()));
    }
    const std::string& line = lines[0];
    EXPECT_EQ(line.size(), 80u) << line;
    // The label in its 30 columns, the progress in 28, then the time.
    const std::string pattern = "^" + std::string(c.shown) + " +" + (c.progress ? bytesDone : "") +
                                R"([0-9]+\.[0-9]{3} s +F12 leaves$)";
    EXPECT_TRUE(std::regex_search(line, std::regex(pattern)))
        << "[" << line << "]";
    if (!lines[1].empty()) {
        EXPECT_EQ(lines[1], line) << "the targets disagree";
    }
}

INSTANTIATE_TEST_SUITE_P(Work, StatusLine, ::testing::ValuesIn(statusCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
