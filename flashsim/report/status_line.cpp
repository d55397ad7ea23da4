// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/report/status_line.h"

#include <algorithm>
#include <cstdio>

#include "sim/board/flash_part.h"
#include "flashsim/report/part_blocks.h"
#include "flashsim/report/text_figures.h"

namespace flashsim {

namespace {

using Doing = PartWork::Doing;

// "Restoration, pass 4: checking", "[" bar "] 131,072 bytes", the time and
// the way out. The bar gives up cells, never below one, where a time of 100 s
// or more would push the line past 80.
constexpr size_t lineWidth = 80, labelWidth = 30, barCells = 6;
constexpr size_t progressText = 16;  // the brackets, the blank and "131,072 bytes"

// The spelling is shared: these names are searched for on the screen, and label and endingWords
// compare against them.
const char* const operations[] = {"Backup", "Verify", "Upload"};
const char* const leave = "F12 leaves";

// What runs, for people: "Upload: programming", "Restoration, pass 2".
std::string label(const PartWork& work, const std::string& operation) {
    const bool restoring = work.restorationPasses > 0;
    const std::string pass = "Restoration, pass " + std::to_string(work.restorationPasses);
    switch (work.doing) {
    case Doing::nothing: return "";
    case Doing::erasing:
        // restorationPasses cannot decide here, because a pass is counted only once its
        // programming starts. During the first erase of a restoration it is still 0, while
        // recoveryErase is already true.
        return std::string(work.recoveryErase ? "Restoration" : "Upload") + ": erasing " +
               partPlace(work.erasing);
    case Doing::programming:
        return restoring ? pass : std::string("Upload: programming");
    case Doing::reading:
        // sweeps counts programming runs, so once there has been one, reading means checking what
        // was written.
        if (work.sweeps > 0)
            return restoring ? pass + ": checking" : std::string("Upload: checking");
        if (work.erases > 0) return "Upload: reading";
        if (operation == "Upload") return "Upload: saving the part";
        return (operation.empty() ? std::string("Reading") : operation + ": reading") +
               " the part";
    }
    return "";
}

// Bytes done of the part in the current run, as a bar and a figure.
std::string progress(uint64_t bytes, size_t cells) {
    // Half the part, 65,536 bytes, fills 3 of 6 cells. The limit keeps a run that reads more than
    // the part's size from making `cells - filled` wrap around; the figure beside the bar still
    // shows the full count.
    const uint64_t filled = std::min<uint64_t>(bytes * cells / sim::flash::partBytes, cells);
    std::string bar = "[";
    bar.append(filled, '#').append(cells - filled, '.').append("] ");
    return bar + withCommas(bytes) + " bytes";
}

std::string padded(std::string text, size_t width) {
    if (text.size() < width) text += std::string(width - text.size(), ' ');
    return text;
}

// A stamp of 0 means that the event never happened, so it comes before nothing.
bool before(uint64_t stamp, uint64_t than) { return stamp != 0 && stamp < than; }

Doing doing(const sim::PartActivity& part) {
    const uint64_t erased = part.erases.lastStamp, programmed = part.programs.lastStamp;
    if (erased == 0 && programmed == 0) return part.reads.count ? Doing::reading : Doing::nothing;
    // While the last erase is newer than the last programming, reads do not change the answer.
    // Otherwise the newer of reading and programming wins: programmed at 9 and read at 12 is
    // reading, read at 8 is programming.
    if (erased > programmed) return Doing::erasing;
    return part.reads.lastStamp > programmed ? Doing::reading : Doing::programming;
}

}  // namespace

PartWork partWork(const sim::PartActivity& part) {
    PartWork work;
    const sim::PartActivity::Accesses& erases = part.erases;
    const sim::PartActivity::Accesses& programs = part.programs;
    work.doing = doing(part);
    work.erases = erases.count;
    work.erasing = erases.last;
    // An erase after the first programming cannot be the upload's opening erase, so it belongs to
    // a restoration.
    work.recoveryErase = erases.count > 0 && before(programs.firstStamp, erases.lastStamp);
    work.sweeps = programs.runs;
    // The first programming run is the upload's own unless a failure came before it. Three runs
    // are thus two restoration passes, but three if the first failure has stamp 4 and the first
    // programming stamp 7.
    const bool uploadRun = programs.runs > 0 && !before(part.firstFailureStamp, programs.firstStamp);
    work.restorationPasses = programs.runs - (uploadRun ? 1 : 0);
    if (work.doing == Doing::reading) work.bytes = part.reads.inRun;
    if (work.doing == Doing::programming) work.bytes = programs.inRun;
    return work;
}

std::string operationOnScreen(const std::string& screen) {
    for (const char* operation : operations)
        if (screen.find(std::string(operation) + ":  ") != std::string::npos) return operation;
    return "";
}

std::string partPlace(uint32_t offset) {
    // An offset for which blockHolding gives no block is told by its figure alone.
    const sim::flash::Block* block = blockHolding(offset);
    return hexFigure(offset, 5) +
           (block ? std::string(" (") + blockKindName(block->kind) + " block)" : std::string());
}

std::string modelledTime(uint64_t microseconds) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(microseconds) / 1e6);
    return std::string("modelled ") + seconds + " s";
}

std::string statusLine(const sim::BoardCounts& counts, uint64_t microseconds,
                       const std::string& operation) {
    const PartWork work = partWork(counts.part);
    const std::string right = modelledTime(microseconds) + "  " + leave;
    std::string line = padded(label(work, operation), labelWidth);
    if (work.doing == Doing::reading || work.doing == Doing::programming) {
        // With "modelled 12.3 s" the right side takes 27 columns, leaving 80 - (30 + 16 + 1 + 27)
        // = 6 cells; at 100.0 s it takes 28 and leaves 5. The inner min keeps the unsigned
        // subtraction from wrapping when nothing is left.
        const size_t room = lineWidth - std::min(lineWidth, labelWidth + progressText + 1 + right.size());
        line += progress(work.bytes, std::clamp<size_t>(room, 1, barCells));
    }
    // The added blank keeps the two sides apart even when no padding is needed; the padding then
    // makes the right side end at column 80.
    return padded(line + " ", lineWidth - std::min(lineWidth, right.size())) + right;
}

}  // namespace flashsim
