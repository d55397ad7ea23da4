// SPDX-License-Identifier: GPL-2.0-or-later
// The row below the board's screen in an interactive run (and in a screenshot
// with --status-line): which work the program does on the part, how far it
// has come, the modelled time, and the way out.
#pragma once
#include <cstdint>
#include <string>

#include "sim/board/board.h"

namespace flashsim {

// What the program does to the part, told from the part's accesses since the
// program last waited for a key (sim::PartActivity). The first programming
// run is the upload's unless the part reported a failure before it; every
// later one is a pass of the restoration, which follows only a failure. An
// erase after programming is one of the restoration's; before, the upload's,
// a failed block's tries again included. Reads after an erase, before
// anything is programmed, are the scans between erases and belong to the
// erasing.
struct PartWork {
    enum class Doing { nothing, reading, erasing, programming };
    Doing doing = Doing::nothing;
    uint64_t erases = 0;
    uint32_t erasing = 0;          // part offset of the latest erase
    bool recoveryErase = false;    // that erase came after programming
    uint32_t sweeps = 0;           // programming runs
    uint32_t restorationPasses = 0;
    uint64_t bytes = 0;            // done in the current read or programming run

    bool rewriting() const { return erases > 0 || sweeps > 0; }
    bool restoring() const {
        return restorationPasses > 0 || (doing == Doing::erasing && recoveryErase);
    }
};

PartWork partWork(const sim::PartActivity& part);

// The operation the screen shows under way: "Backup", "Verify", "Upload",
// or empty. Its label stands before the question the program asked.
std::string operationOnScreen(const std::string& screen);

// A part offset as the reports write it, with its block: "0x1E000 (boot block)".
std::string partPlace(uint32_t offset);

// The modelled time as the reports write it: "modelled 3.5 s".
std::string modelledTime(uint64_t microseconds);

// operation: as operationOnScreen gives it. 80 characters.
std::string statusLine(const sim::BoardCounts& counts, uint64_t microseconds,
                       const std::string& operation);

}  // namespace flashsim
