// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/preflight/rehearsal.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "console/panels.h"
#include "flashsim/files/tool_files.h"
#include "sim/run/run.h"

namespace flashsim {

namespace fs = std::filesystem;

namespace {

constexpr const char* imageDosName = "BIOS.BIN";

// Accept the warning, Upload, the name: the keys that follow come from the
// waits themselves (see UploadKeys).
std::string scriptToConfirmation() {
    return std::string("o +k +Enter 3 Enter \"") + imageDosName + "\" Enter";
}

// The confirmation gets Y; the next wait is the restart's when it comes with
// interrupts off (every panel waits through the BIOS with them on) and gets a
// key, while a panel's wait ends the run with the panel still on the screen.
// The board's clock at those two waits brackets the upload.
struct UploadKeys {
    int waits = 0;
    uint64_t confirmedAt = 0;
    uint64_t restartAt = 0;
    bool restartReached = false;

    std::optional<sim::KeyToken> next(sim::Board& board) {
        sim::KeyToken token;
        switch (waits++) {
        case 0:
            confirmedAt = board.microseconds();
            token.code = sim::keyCodeOfChar('y');
            return token;
        case 1:
            if (board.interrupts()) return std::nullopt;
            restartAt = board.microseconds();
            restartReached = true;
            token.code = sim::keyCodeOfChar(' ');
            return token;
        default:
            return std::nullopt;
        }
    }
};

// A disk folder of its own for each rehearsal, holding only the image.
class RehearsalDisk {
public:
    explicit RehearsalDisk(const std::vector<uint8_t>& image) {
        static std::atomic<int> counter{0};
        dir_ = fs::temp_directory_path() / ("flashsim-preflight-" + std::to_string(::getpid()) +
                                            "-" + std::to_string(counter++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        watched_.emplace(dir_);
        std::ofstream out(dir_ / imageDosName, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
        out.close();
        if (!out) throw std::runtime_error("cannot lay the rehearsal disk in " + dir_.string());
    }
    ~RehearsalDisk() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    RehearsalDisk(const RehearsalDisk&) = delete;
    RehearsalDisk& operator=(const RehearsalDisk&) = delete;
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_;
    std::optional<TemporaryName> watched_;  // a signal removes the folder too
};

// Every item of the panel stands at its place on the final screen.
bool panelShown(const sim::RunResult& result, const TextGroup& panel) {
    for (int8_t i = 0; i < panel.count; ++i) {
        const TextItem& item = *panel.items[i];
        const int row = item.pos >> 8, column = item.pos & 0xFF;
        for (uint8_t k = 0; k < item.text[0]; ++k)
            if (static_cast<uint8_t>(result.cell(row, column + k)) != item.text[1 + k]) return false;
    }
    return true;
}

// A panel's message: its second item, after "Result:".
std::string panelMessage(const TextGroup& panel) {
    LpString text = panel.items[1]->text;
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::string trimmedRow(const sim::RunResult& result, int row) {
    std::string text = result.row(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    return text;
}

std::string firstDifference(const std::vector<uint8_t>& part, const std::vector<uint8_t>& want) {
    size_t at = 0;
    while (at < part.size() && at < want.size() && part[at] == want[at]) ++at;
    char text[64];
    std::snprintf(text, sizeof text, "the part differs from the plan at 0x%05zX", at);
    return text;
}

// Empty when the run went as planned, else what went otherwise.
std::string judge(const RehearsalPlan& plan, const sim::RunResult& result) {
    const sim::RunEnd wantEnd = plan.accepted ? sim::RunEnd::reset : sim::RunEnd::waitingKey;
    const TextGroup& panel = plan.accepted ? uploadSuccessGroup : uploadSizeWrongGroup;
    const std::vector<uint8_t>& wantPart = plan.accepted ? plan.expectedPart : plan.backup;
    if (!panelShown(result, panel)) {
        const std::string row = trimmedRow(result, 19);
        return std::string("it ended in ") + sim::runEndName(result.end) + " without \"" +
               panelMessage(panel) + "\"" + (row.empty() ? "" : "; row 19 reads \"" + row + "\"");
    }
    if (result.end != wantEnd)
        return std::string("it ended in ") + sim::runEndName(result.end) + ", not " +
               sim::runEndName(wantEnd);
    if (result.flash != wantPart) return firstDifference(result.flash, wantPart);
    return {};
}

}  // namespace

Rehearsal rehearse(const RehearsalPlan& plan, const std::optional<fs::path>& exe) {
    RehearsalDisk disk(plan.image);
    UploadKeys keys;
    sim::RunOptions options;
    options.board.flash = plan.backup;
    options.board.timing = sim::TimingProfile::typical;
    options.disk = disk.path();
    options.keys = scriptToConfirmation();
    options.exe = exe;
    options.liveKeys = [&keys](sim::Board& board) { return keys.next(board); };
    const sim::RunResult result = sim::runProgram(options);

    Rehearsal rehearsal;
    rehearsal.end = result.end;
    rehearsal.eraseAddresses = result.counts.eraseAddresses;
    if (keys.restartReached) rehearsal.uploadMicroseconds = keys.restartAt - keys.confirmedAt;
    const std::string fault = judge(plan, result);
    rehearsal.passed = fault.empty();
    if (!rehearsal.passed)
        rehearsal.outcome = "failed: " + fault;
    else if (plan.accepted)
        rehearsal.outcome = "the success panel, then the reset; the part holds the planned contents";
    else
        rehearsal.outcome = "refused with \"" + panelMessage(uploadSizeWrongGroup) +
                            "\"; the part untouched";
    return rehearsal;
}

}  // namespace flashsim
