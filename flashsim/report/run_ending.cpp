// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/report/run_ending.h"

#include <algorithm>
#include <cstdint>

#include "ops/upload.h"
#include "sim/board/flash_part.h"
#include "flashsim/report/part_blocks.h"
#include "flashsim/report/start_up.h"
#include "flashsim/report/status_line.h"
#include "flashsim/report/text_figures.h"

namespace flashsim {

namespace {

using Doing = PartWork::Doing;

// One row of waitingPlaces: leftWhileWaiting searches the whole screen for `shown` and answers
// with `words`.
struct Place {
    const char* shown;  // a text of the program's own screen there
    // A trailing blank is a marker: leftWhileWaiting then appends the operation's name, so "left
    // at the result of the " becomes "left at the result of the backup". No row may be empty,
    // since its last character is read.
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

// An operation's menu name as a sentence names it.
std::string workName(const std::string& operation) {
    // The names compared here are the ones operationOnScreen returns. An empty name, when the
    // screen shows no operation, ends as the general word "operation".
    if (operation == "Backup") return "backup";
    if (operation == "Verify") return "verification";
    if (operation == "Upload") return "upload";
    return "operation";
}

std::string leftWhileWaiting(const std::string& screen, const std::string& operation) {
    // One screen can show several of these texts at once, so the order of the rows decides which
    // place is told.
    for (const Place& place : waitingPlaces) {
        if (screen.find(place.shown) == std::string::npos) continue;
        std::string words = place.words;
        if (words.back() == ' ') words += workName(operation);
        return words;
    }
    return "left while the program waited for a key";
}

// The part's own activity outranks the operation's name: the name is consulted only when no
// rewrite is under way, which is why an Upload that gets past the first test can be told as not
// having erased anything.
std::string leftWhileBusy(const PartWork& work, const std::string& operation) {
    if (work.rewriting())
        return work.restoring() ? "left during the restoration" : "left during the upload";
    if (operation == "Upload") return "left during the upload, before anything was erased";
    if (!operation.empty()) return "left during the " + workName(operation);
    return "left while the program worked";
}

// Compares position by position over the shorter length; bytes that only the longer vector has are
// not counted. Of lengths 4 and 3, three positions are compared.
uint64_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    uint64_t count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) count += a[i] != b[i];
    return count;
}

// Whether the part would start the machine, for a part that is one whole image.
std::string startUpOfAnImage(const std::vector<uint8_t>& part) {
    // With 0 as the image's lowest offset no jump target can lie below the image, so only the
    // other faults remain possible. checkStartUp indexes the top 16 bytes without a size test, so
    // the part must be whole.
    const StartUpCheck check = checkStartUp(part, 0);
    // The fault is a clause such as "its near jump at ...", without a full stop, so it fits after
    // the colon and the stop is added here.
    return check.fault ? "It would not start the machine: " + *check.fault + "."
                       : "Its start-up jump leads into code.";
}

// A part that is neither image is never called one that starts the machine:
// where its first jumps lead says nothing of the code they run into.
std::string startUpOfAMix(const std::vector<uint8_t>& part) {
    const StartUpCheck check = checkStartUp(part, 0);
    return check.fault ? "It would not start the machine: " + *check.fault + "."
                       : "Treat it as a part that will not start the machine: its start-up "
                         "jump still leads into code, but what that code runs into is neither "
                         "image.";
}

// The part holds neither image: by how much, and how much of it is blank.
// opening: what the part holds, as a sentence begins it.
std::vector<std::string> mixLines(const std::vector<uint8_t>& part,
                                  const std::vector<uint8_t>& before,
                                  const std::vector<uint8_t>& newImage, const std::string& opening) {
    // This counts 0xFF anywhere in the part, also where an image itself has 0xFF. The figures in
    // the sentence therefore overlap and need not add up to the part's size.
    const auto blank = static_cast<uint64_t>(std::count(part.begin(), part.end(), uint8_t{0xFF}));
    const uint64_t fromBefore = differing(part, before);
    std::string figures = "Of its " + withCommas(part.size()) + " bytes, " + withCommas(fromBefore) +
                          (fromBefore == 1 ? " differs" : " differ") +
                          " from the image it started with, ";
    // An empty newImage means there is no new image to compare with. differing would return 0 for
    // it, which would read as a perfect match, so the phrase is left out.
    if (!newImage.empty()) figures += withCommas(differing(part, newImage)) + " from the new one, ";
    figures += "and " + withCommas(blank) + (blank == 1 ? " is" : " are") + " blank (0xFF).";
    return {opening, figures, startUpOfAMix(part)};
}

}  // namespace

std::string endingWords(const sim::RunResult& result, const Leaving& leaving) {
    const std::string screen = result.screenText();
    const std::string operation = operationOnScreen(screen);
    // Leaving outranks result.end. A run left at a prompt is told from the screen, one left at
    // work from what was being done to the part.
    if (leaving.left)
        return leaving.whileWaiting ? leftWhileWaiting(screen, operation)
                                    : leftWhileBusy(partWork(result.counts.part), operation);
    switch (result.end) {
    case sim::RunEnd::exit:
        return "the program ended (exit code " + std::to_string(result.exitCode) + ")";
    case sim::RunEnd::reset: return "the machine was reset";
    case sim::RunEnd::halt: return "the machine halted";
    case sim::RunEnd::violation: return "the board caught what a real machine would punish";
    case sim::RunEnd::limit: return "the run passed --max-steps";
    // These two have no sentence of their own and go on to the general one below, which names the
    // end through runEndName.
    case sim::RunEnd::waitingKey:
    case sim::RunEnd::running: break;
    }
    return "the run ended (" + std::string(sim::runEndName(result.end)) + ")";
}

// A run left at a prompt does not count as midway, even if the part's activity still reads as a
// rewrite.
bool leftInTheMiddleOfARewrite(const sim::RunResult& result, const Leaving& leaving) {
    return leaving.left && !leaving.whileWaiting && partWork(result.counts.part).rewriting();
}

std::vector<uint8_t> newImageOf(const sim::RunResult& result) {
    const sim::FilesRead::File* file =
        result.counts.filesRead.lastBeforeChange(result.counts.partChanges());
    // The order of the tests matters: the pointer is checked before it is used, and the upper
    // bound comes before the cast, so that the size cannot be cut to 32 bits and pass as a smaller
    // one.
    if (!file || file->bytes.size() > sim::flash::partBytes ||
        !imageSizeAcceptable(static_cast<uint32_t>(file->bytes.size())))
        return {};
    return partAfterUpload(file->bytes);
}

std::vector<std::string> partLines(const sim::RunResult& result, const Leaving& leaving,
                                   const std::vector<uint8_t>& before) {
    const std::vector<uint8_t>& part = result.flash;
    const bool midway = leftInTheMiddleOfARewrite(result, leaving);
    // Being midway overrides both reasons for silence: a run left during a rewrite gets its lines
    // even when the part is unchanged.
    if (!midway && (part == before || result.end == sim::RunEnd::reset)) return {};
    const std::vector<uint8_t> newImage = newImageOf(result);
    // Only a midway run gets here with an unchanged part. When the file uploaded is the image the
    // part already held, both comparisons would match, and this one wins.
    if (part == before)
        return {"The part holds the same bytes as when the run started.", startUpOfAnImage(part)};
    // An empty newImage equals no part that holds bytes, so it needs no test of its own here.
    if (part == newImage)
        return {"The part holds the new image, as a successful upload leaves it.",
                startUpOfAnImage(part)};
    // Written to follow "The part holds " or a colon. The wording for an empty newImage fits only
    // after the colon, so the case that is not midway has its own sentence for it.
    const std::string neither = newImage.empty()
                                    ? "not the image it started with."
                                    : "neither the image it started with nor the new one.";
    if (!midway)
        return mixLines(part, before, newImage,
                        newImage.empty() ? "The part no longer holds the image it started with."
                                         : "The part holds " + neither);
    const char* work = partWork(result.counts.part).restoring() ? "the restoration" : "the upload";
    return mixLines(part, before, newImage,
                    std::string("The part holds what ") + work + " left when it stopped: " + neither);
}

// Fills each line greedily. `line` is kept without its indent, which is counted in the width test
// and put in front only when the line is stored.
std::vector<std::string> wrapped(const std::string& message, size_t width, size_t indent) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    for (;;) {
        // When only blanks remain the loop ends, so blanks at the end of the message are dropped.
        const size_t start = message.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        // After the last word find returns npos, the largest size_t, and min turns it into the
        // message's end.
        const size_t end = std::min(message.find(' ', start), message.size());
        std::string gap = message.substr(at, start - at);  // blanks as the message has them
        const size_t lead = lines.empty() ? 0 : indent;
        // With width 10 and indent 2, "alpha beta gamma" first gives 5 + 1 + 4 = 10, which fits;
        // adding "gamma" gives 16, so "alpha beta" is stored and "  gamma" follows. The test for
        // an empty line keeps a word that is too long from causing a break before itself.
        if (!line.empty() && lead + line.size() + gap.size() + (end - start) > width) {
            lines.push_back(std::string(lead, ' ') + line);
            line.clear();
            // The blanks at a break are dropped, or the new line would start further in than its
            // indent.
            gap.clear();
        }
        line += gap + message.substr(start, end - start);
        at = end;
    }
    // The last line is stored without a test, so an empty or all-blank message gives one empty
    // line and the result is never empty.
    lines.push_back(std::string(lines.empty() ? 0 : indent, ' ') + line);
    return lines;
}

}  // namespace flashsim
