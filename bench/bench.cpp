// SPDX-License-Identifier: GPL-2.0-or-later
// The figures of FLASHLDR, all measured in one run: the modelled time of a
// full upload on the real machine against the part's own time and the
// algorithm's floor, the board accesses per programmed byte against the
// floor of each timing, the wall time of an upload natively and on the
// emulated 386, and what FLASHLDR.EXE needs. Each figure and its runner is a
// file of its own (figures.h names them). Prints a table and writes it as
// JSON (bench-results.json in the build folder unless --json PATH says
// otherwise). --uploads-only measures the native and emulated uploads alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "sim/scenario/scenario.h"

namespace fs = std::filesystem;

namespace {

// Takes --json PATH and --uploads-only; hands the rest to the benchmark library. False: an
// argument neither knows.
bool parseArguments(int argc, char** argv, fs::path& jsonPath, bool& uploadsOnly) {
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0 && i + 1 < argc) jsonPath = argv[++i];
        else if (std::strcmp(argv[i], "--uploads-only") == 0) uploadsOnly = true;
        else rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    return !benchmark::ReportUnrecognizedArguments(restCount, rest.data());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bench;
    fs::path jsonPath = fs::path(FLASHLDR_BINARY_DIR) / "bench-results.json";
    bool uploadsOnly = false;
    if (!parseArguments(argc, argv, jsonPath, uploadsOnly)) return 2;

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const std::string emulatedGap = scenario::emulatedTargetMissing();
    const bool emulated = emulatedGap.empty();
    Figures figures;
    figures.out["date"] = today();
    figures.table.add("figure", "measured", "against", "ratio");
    if (uploadsOnly) {
        wallTimeFigures(figures, emulatedGap);
        writeFigures(figures, jsonPath, elapsed());
        return 0;
    }
    runNativeLoops();
    modelledUploadFigures(figures);
    accessFigures(figures);
    wallTimeFigures(figures, emulatedGap);
    nativeLoopFigures(figures);
    const std::optional<ExeFigures> exe = exeFigures(scenario::flashldrExe());
    executableFigures(figures, exe);
    stackFigure(figures, exe, emulated);
    writeFigures(figures, jsonPath, elapsed());
    return 0;
}
