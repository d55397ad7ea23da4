// SPDX-License-Identifier: GPL-2.0-or-later
// Each figure of the bench, measured by its own runner in a file of its own;
// each adds its rows to the table and its keys to the JSON.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "bench/table.h"

namespace bench {

// modelled_time.cpp: the upload's modelled time on the real machine against
// the part's own time and the algorithm's floor.
void modelledUploadFigures(Figures& f);

// accesses.cpp: the board accesses per programmed byte against the floor of
// each timing.
void accessFigures(Figures& f);

// wall_time.cpp: the wall time of an upload natively and on the emulated 386.
// emulatedGap: why the emulated target is missing, empty when it is there.
void wallTimeFigures(Figures& f, const std::string& emulatedGap);

// native_loops.cpp: the core's flash primitives on the host, one call each.
// The loops run first, on their own; their figures are added later.
void runNativeLoops();
void nativeLoopFigures(Figures& f);

// executable.cpp: what FLASHLDR.EXE needs, its file and memory and stack.
struct ExeFigures {
    uint64_t fileBytes = 0;
    uint64_t loadImageBytes = 0;
    uint64_t memoryNeeded = 0;  // conventional memory to pass the memory check
    uint16_t sp = 0;
};
std::optional<ExeFigures> exeFigures(const std::filesystem::path& exe);
void executableFigures(Figures& f, const std::optional<ExeFigures>& exe);
void stackFigure(Figures& f, const std::optional<ExeFigures>& exe, bool emulated);

}  // namespace bench
