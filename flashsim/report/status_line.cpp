#include "flashsim/report/status_line.h"

#include <algorithm>
#include <cstdio>

#include "sim/board/flash_part.h"
#include "sim/services/hex.h"
#include "flashsim/report/text_figures.h"

namespace flashsim {

namespace {

using Doing = sim::PartWork::Doing;

// "Restoration, pass 4: checking", then "[" bar "] 131,072 bytes".
enum : size_t { lineWidth = 80, labelWidth = 30, barCells = 12, progressWidth = barCells + 16 };

const char* const operations[] = {"Backup", "Verify", "Upload"};
const char* const leave = "F12 leaves";

// What runs, for people: "Upload: programming", "Restoration, pass 2".
std::string label(const sim::PartWork& work, const std::string& operation) {
    const bool restoring = work.restorationPasses > 0;
    const std::string pass = "Restoration, pass " + std::to_string(work.restorationPasses);
    switch (work.doing) {
    case Doing::nothing: return "";
    case Doing::erasing:
        return std::string(work.recoveryErase ? "Restoration" : "Upload") + ": erasing " +
               sim::hex(work.erasing, 5);
    case Doing::programming:
        return restoring ? pass : std::string("Upload: programming");
    case Doing::reading:
        if (work.sweeps > 0)
            return restoring ? pass + ": checking" : std::string("Upload: checking");
        if (work.erases > 0) return "Upload: reading";
        if (operation == "Upload") return "Upload: saving the part";
        return (operation.empty() ? std::string("Reading") : operation + ": reading") +
               " the part";
    }
    return "";
}

// Bytes done of the part in the current sweep, as a bar and a figure.
std::string progress(uint64_t bytes) {
    const uint64_t filled = std::min<uint64_t>(bytes * barCells / sim::flash::partBytes, barCells);
    std::string bar = "[";
    bar.append(filled, '#').append(barCells - filled, '.').append("] ");
    return bar + withCommas(bytes) + " bytes";
}

std::string padded(std::string text, size_t width) {
    if (text.size() < width) text += std::string(width - text.size(), ' ');
    return text;
}

}  // namespace

std::string operationOnScreen(const std::string& screen) {
    for (const char* operation : operations)
        if (screen.find(std::string(operation) + ":  ") != std::string::npos) return operation;
    return "";
}

std::string statusLine(const sim::BoardCounts& counts, uint64_t microseconds,
                       const std::string& operation) {
    const sim::PartWork& work = counts.work;
    std::string line = padded(label(work, operation), labelWidth);
    if (work.doing == Doing::reading) line += progress(work.readBytes);
    if (work.doing == Doing::programming) line += progress(work.sweepBytes);
    char time[32];
    std::snprintf(time, sizeof time, "  %llu.%03llu s",
                  static_cast<unsigned long long>(microseconds / 1'000'000),
                  static_cast<unsigned long long>(microseconds / 1000 % 1000));
    line = padded(line, labelWidth + progressWidth) + time;
    const size_t room = line.size() + 1 + std::string(leave).size();
    return (room <= lineWidth ? padded(line, lineWidth - std::string(leave).size()) : line + " ") +
           leave;
}

}  // namespace flashsim
