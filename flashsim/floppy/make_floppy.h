// SPDX-License-Identifier: GPL-2.0-or-later
// The floppy that carries the program to the machine: FLASHLDR.EXE, the image
// under a DOS name and a README.TXT with the steps at the machine, on a fresh
// FAT12 image or a copy of the user's DOS boot floppy, and what the floppy will
// meet there: whether it boots DOS, what CONFIG.SYS and AUTOEXEC.BAT load, the
// room left for a backup, and with a backup the preflight of the image.
#pragma once
#include <string>

#include "flashsim/preflight/preflight.h"

namespace flashsim {

struct ToolOptions;

struct FloppyReport {
    PreflightStatus status = preflightFits;  // the same scale as preflight's
    std::string text;                        // for people: warnings first, one line each
    nlohmann::json json;                     // the same, for scripts

    // The verdict line (the last) and the JSON's state exitStatus, the status
    // the tool returns (2 when the report could not be written).
    void restate(int exitStatus);
};

// The floppy tool.makeFloppy names is written whole (temp file, then a link that
// refuses an existing name) unless the verdict is preflightFailed; an existing
// one is refused. Throws std::invalid_argument or std::runtime_error for a bad
// command line or an input that cannot be read (exit 2).
FloppyReport makeFloppy(const ToolOptions& tool);

// The options that may come with --make-floppy.
bool makeFloppyTakes(const std::string& option);

// The DOS name (8.3, upper case) a host file goes onto the floppy as.
std::string dosNameFor(const std::string& hostName);

}  // namespace flashsim
