// SPDX-License-Identifier: GPL-2.0-or-later
// What the tool's command line asks for: the run on the board and the tool's
// own work around it (outputs, board folder, preflight, floppies).
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim/run/run.h"

namespace flashsim {

struct ToolOptions {
    sim::RunOptions run;
    std::optional<std::string> keys;
    std::optional<std::filesystem::path> keysFile;
    std::optional<std::filesystem::path> flashFile;
    std::optional<std::filesystem::path> flashOut;
    std::optional<std::filesystem::path> boardDir;
    std::optional<std::filesystem::path> screen;
    std::optional<std::filesystem::path> attrs;
    std::optional<std::filesystem::path> report;
    std::optional<std::filesystem::path> trace;
    std::optional<std::filesystem::path> screenshot;
    bool screenshotStatus = false;  // the picture also shows the status line
    std::optional<std::filesystem::path> demoDisk;
    bool replaceDemoFiles = false;  // --replace: the demo files may overwrite their own names
    std::optional<std::filesystem::path> preflight;  // the image to judge
    // --make-floppy OUT.IMG IMAGE, with a boot floppy to copy or a format.
    std::optional<std::vector<std::filesystem::path>> makeFloppy;
    std::optional<std::filesystem::path> bootFloppy;
    std::optional<int> floppyFormat;  // kilobytes: 1440, 1200, 720 or 360
    std::optional<std::filesystem::path> floppy;  // the image that is drive A:
    // --check-floppy FLOPPY [IMAGE]: a floppy read back and judged.
    std::optional<std::vector<std::filesystem::path>> checkFloppy;
    bool diskGiven = false;  // --disk: a drive C: beside the floppy
    bool timingGiven = false;  // interactive runs default to typical timing
    bool help = false;
    bool version = false;
    std::string helpText;
};

}  // namespace flashsim
