#include "flashsim/report/run_ending.h"

#include <algorithm>
#include <cstdint>

#include "sim/board/flash_part.h"
#include "flashsim/report/start_up.h"
#include "flashsim/report/status_line.h"
#include "flashsim/report/text_figures.h"

namespace flashsim {

namespace {

using Doing = sim::PartWork::Doing;

struct Place {
    const char* shown;  // a text of the program's own screen there
    const char* words;  // where the person was
};

// Where the program waited, by what its screen asks; the first that shows wins.
const Place waitingPlaces[] = {
    {"Press any key to restart your computer", "left before the restart"},
    {"Press any key to acknowledge.", "left at the result of the "},
    {"Press Y to commence", "left at the question whether to start the "},
    {"Filename:", "left at the file name"},
    {"Press <Enter> when the cursor is on the desired entry", "left at the menu"},
    {"to accept risk", "left at the warning"},
};

bool rewriting(const sim::PartWork& work) { return work.erases > 0 || work.sweeps > 0; }

bool restoring(const sim::PartWork& work) {
    return work.restorationPasses > 0 || (work.doing == Doing::erasing && work.recoveryErase);
}

// An operation's menu name as a sentence names it.
std::string workName(const std::string& operation) {
    if (operation == "Backup") return "backup";
    if (operation == "Verify") return "verification";
    if (operation == "Upload") return "upload";
    return "operation";
}

std::string leftWhileWaiting(const std::string& screen, const std::string& operation) {
    for (const Place& place : waitingPlaces) {
        if (screen.find(place.shown) == std::string::npos) continue;
        std::string words = place.words;
        if (words.back() == ' ') words += workName(operation);
        return words;
    }
    return "left while the program waited for a key";
}

std::string leftWhileBusy(const sim::PartWork& work, const std::string& operation) {
    if (rewriting(work)) return restoring(work) ? "left during the restoration" : "left during the upload";
    if (operation == "Upload") return "left during the upload, before anything was erased";
    if (!operation.empty()) return "left during the " + workName(operation);
    return "left while the program worked";
}

}  // namespace

std::string endingWords(const sim::RunResult& result, const Leaving& leaving) {
    const std::string screen = result.screenText();
    const std::string operation = operationOnScreen(screen);
    if (leaving.left)
        return leaving.whileWaiting ? leftWhileWaiting(screen, operation)
                                    : leftWhileBusy(result.counts.work, operation);
    switch (result.end) {
    case sim::RunEnd::exit:
        return "the program ended (exit code " + std::to_string(result.exitCode) + ")";
    case sim::RunEnd::reset: return "the machine was reset";
    case sim::RunEnd::halt: return "the machine halted";
    case sim::RunEnd::violation: return "the board caught what a real machine would punish";
    case sim::RunEnd::limit: return "the run passed --max-steps";
    case sim::RunEnd::waitingKey:
    case sim::RunEnd::running: break;
    }
    return "the run ended (" + std::string(sim::runEndName(result.end)) + ")";
}

bool leftInTheMiddleOfARewrite(const sim::RunResult& result, const Leaving& leaving) {
    return leaving.left && !leaving.whileWaiting && rewriting(result.counts.work);
}

std::vector<std::string> partLeftLines(const sim::RunResult& result,
                                       const std::vector<uint8_t>& before) {
    const std::vector<uint8_t>& part = result.flash;
    const StartUpCheck check = checkStartUp(part, 0);
    const std::string startUp =
        check.fault ? "it would not start the machine: " + *check.fault + "."
                    : "its start-up jump leads into code.";
    if (part == before)
        return {"The part holds the same bytes as when the run started;", startUp};
    uint64_t differ = 0;
    for (size_t i = 0; i < part.size() && i < before.size(); ++i) differ += part[i] != before[i];
    const auto blank = static_cast<uint64_t>(std::count(part.begin(), part.end(), uint8_t{0xFF}));
    const char* work = restoring(result.counts.work) ? "the restoration" : "the upload";
    return {std::string("The part holds what ") + work + " left when it stopped: " +
                withCommas(differ) + " of its " + withCommas(part.size()) +
                " bytes differ from the part at the start of the run, " + withCommas(blank) +
                " are blank (0xFF);",
            startUp};
}

}  // namespace flashsim
