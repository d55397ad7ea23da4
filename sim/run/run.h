// SPDX-License-Identifier: GPL-2.0-or-later
// A whole run of the program on the virtual board, native or emulated.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/board/board.h"
#include "sim/board/board_config.h"
#include "sim/board/text_screen.h"
#include "sim/services/disk_fault.h"
#include "sim/services/dos.h"
#include "sim/services/keyscript.h"
#include "sim/board/run_end.h"
#include "sim/emulator/emulator.h"

namespace sim {

struct VirtualPc;

constexpr size_t executableLimit = 1 << 20;  // more than a DOS program can load

// An interactive run's terminal, as the run sees it.
class LiveTerminal {
public:
    virtual ~LiveTerminal() = default;
    // The program waits for a key with none left: draws the board and blocks
    // until a key; nullopt when the user left or the terminal went away.
    virtual std::optional<KeyToken> waitKey(Board& board) = 0;
    // While the program works, at least 20 times a second: draws the board and
    // adds the keys typed since the last call, without waiting; false when the
    // user left or the terminal went away.
    virtual bool refresh(Board& board, std::vector<KeyToken>& typed) = 0;
};

struct RunOptions {
    BoardConfig board;
    std::filesystem::path disk = ".";
    std::vector<DiskFault> diskFaults;       // what the DOS fails at on its drives
    // Drive A:, the boot and current drive, when given; disk stays C:.
    std::optional<FloppyDrive> floppy;
    std::string keys;                        // the keystroke script
    uint64_t maxSteps = defaultMaxSteps;
    std::optional<std::filesystem::path> exe;  // none: the native program
    // The executable's bytes when the caller has read exe already, so that
    // the run uses what was checked; empty: exe is read at the start.
    std::vector<uint8_t> exeImage;
    std::FILE* trace = nullptr;
    // Interactive runs: the terminal is the board's screen and keyboard, and
    // typical timing is paced to the wall clock.
    LiveTerminal* live = nullptr;
    // Without a terminal: asked for a key whenever the program waits with none
    // left; nullopt ends the run.
    std::function<std::optional<KeyToken>(Board&)> liveKeys;
};

struct RunResult {
    RunEnd end = RunEnd::running;
    int exitCode = 0;
    std::array<uint16_t, textCells> cells{};      // character low, attribute high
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
    uint16_t cell(int r, int column) const;  // character low, attribute high
    uint8_t attr(int r, int column) const;
};

// Throws std::runtime_error for an unreadable executable or one larger than
// executableLimit.
RunResult runProgram(const RunOptions& options);

// The native runner (the emulated one: sim/emulator/emulator.h); it returns
// when the board has ended the run.
void runNative(VirtualPc& pc, RunPulse& pulse);
void runNative(VirtualPc& pc);  // without watch or terminal

}  // namespace sim
