// SPDX-License-Identifier: GPL-2.0-or-later
// What flashsim says when an interactive run is over: how it ended, what the
// part holds when that is news, where the board keeps it, and how to put a
// backup back with commands that work as given.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "flashsim/options/tool_options.h"
#include "flashsim/report/run_ending.h"

namespace flashsim {

// Where the run's drives hold a copy of `part`: a file of the disk folder, or
// one inside the floppy image.
struct BackupCopy {
    std::filesystem::path hostFile;  // the disk folder's file, or the floppy image
    std::string floppyFile;          // inside that image: "BACKUP.BIN", "OLD/BACKUP.BIN"
};
std::optional<BackupCopy> findBackup(const ToolOptions& tool, const std::vector<uint8_t>& part);

// The way back to the part as it was at the start of the run, as commands
// for a shell; board: the board folder.
std::string putBackHint(const std::optional<BackupCopy>& copy, const std::string& board);

// The summary, a message a line, unwrapped; before: the part at the start of
// the run; boardSaved: the board folder holds this run's contents (never said
// before it does).
std::vector<std::string> runSummary(const sim::RunResult& result, const Leaving& leaving,
                                    const ToolOptions& tool, const std::vector<uint8_t>& before,
                                    bool boardSaved);

// A word as a POSIX shell takes it: quoted when it holds anything but plain
// characters.
std::string shellWord(const std::string& word);

}  // namespace flashsim
