// SPDX-License-Identifier: GPL-2.0-or-later
// Preflight: what uploading an image would do to the part that holds a backup,
// told on the host before the floppy is made, with the upload rehearsed on the
// native program and on the real executable under the emulated 386.
#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "flashsim/options/exit_status.h"

namespace flashsim {

enum PreflightStatus : int {
    preflightFits = exitGood,          // the program takes it and nothing warns
    preflightFailed = exitFailed,      // the program would refuse it, or a rehearsal did not pass
    preflightBadInput = exitBadInput,  // a bad command line or an unreadable file
    preflightWarns = exitWarns,        // it fits, with warnings
};

struct ToolOptions;

struct PreflightReport {
    PreflightStatus status = preflightFits;
    std::string text;     // for people: warnings first, one line each, the verdict last
    nlohmann::json json;  // the same, for scripts
    std::string findings;      // text without the verdict line
    std::string verdictWords;  // the verdict line without its exit status

    // The verdict line states exitStatus, the status the tool returns (2 when
    // an output could not be written); at first it states `status`.
    void restate(int exitStatus);
};

// Judges tool.preflight against the part in tool.run.board.flash (empty: the
// demo image), rehearsing with tool.run.exe or else the FLASHLDR.EXE that
// came with this flashsim (bundledExecutable). Throws std::runtime_error when an input cannot be read.
PreflightReport preflight(const ToolOptions& tool);

// The same, the image named shownName in what it says (a file on a floppy).
PreflightReport preflight(const ToolOptions& tool, const std::string& shownName);

// The SHA-256 sums of an image file and of the part an upload of it leaves
// (the file at the top, 0xFF below), as lower-case hex; part is empty for a
// file the program refuses.
struct ImageSums {
    std::string image, part;
};
ImageSums imageSums(const std::vector<uint8_t>& file);
// The report's lines for them, each ending as sha256sum prints a sum.
std::vector<std::string> sumLines(const ImageSums& sums, const std::string& imageName);

// The options that may come with --preflight.
bool preflightTakes(const std::string& option);

}  // namespace flashsim
