// A whole run of the program on the virtual board, native or emulated.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/board.h"
#include "sim/board_config.h"
#include "sim/keyscript.h"
#include "sim/run_end.h"

namespace sim {

struct VirtualPc;

constexpr uint64_t defaultMaxSteps = 4'000'000'000ULL;

struct RunOptions {
    BoardConfig board;
    std::filesystem::path disk = ".";
    std::string keys;                        // the keystroke script
    uint64_t maxSteps = defaultMaxSteps;
    std::optional<std::filesystem::path> exe;  // none: the native program
    std::FILE* trace = nullptr;
    // Interactive runs: asked for a key whenever the program waits with none
    // left; nullopt ends the run (the user left).
    std::function<std::optional<KeyToken>(Board&)> liveKeys;
};

struct RunResult {
    RunEnd end = RunEnd::running;
    int exitCode = 0;
    std::array<uint16_t, 2000> cells{};      // character low, attribute high
    uint8_t videoMode = 0;
    uint16_t cursorCell = 0;
    uint16_t cursorShape = 0;
    bool insert = false;
    bool interrupts = false;
    bool vectorsRestored = false;
    uint8_t xbcs = 0;
    bool a20 = false;
    std::vector<uint8_t> cmos;
    std::vector<uint8_t> flash;
    std::vector<uint8_t> floppyWrites;
    BoardCounts counts;
    uint64_t microseconds = 0;               // the board's simulated clock at the end
    std::vector<std::string> violations;
    std::optional<uint32_t> stackLow;        // emulated runs

    std::string screenText() const;          // 25 rows of 80, UTF-8, '\n' after each
    std::string attrText() const;            // 25 rows of 160 hex digits
    std::string row(int r) const;            // one row as UTF-8
};

// Throws std::runtime_error for an unreadable executable.
RunResult runProgram(const RunOptions& options);

// The two runners; each returns when the board has ended the run.
void runNative(VirtualPc& pc);
// stackLow receives the lowest stack offset seen.
void runExecutable(VirtualPc& pc, const std::vector<uint8_t>& exe,
                   std::optional<uint32_t>& stackLow);

}  // namespace sim
