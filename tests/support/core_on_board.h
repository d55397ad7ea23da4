// SPDX-License-Identifier: GPL-2.0-or-later
// The program's core called routine by routine on the one virtual board, bound
// as the native run binds the whole program. A test shapes the board and the
// keystroke script, calls a routine and reads the board afterwards: its screen
// memory, its state and its trace, in the board's own trace format.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_bios.h"
#include "platform/machine.h"
#include "sim/board/text_screen.h"
#include "sim/services/virtual_pc.h"

namespace support {

// One line of the board's trace and whether interrupts were on as it was written.
struct TracedAccess {
    std::string line;
    bool interrupts;
};

class CoreOnBoard {
public:
    // The program's record is left as start-up leaves it (colour profile,
    // the native run's program segment prefix and image buffers); the keys'
    // leading '+' tokens are typed at once.
    explicit CoreOnBoard(const sim::BoardConfig& config = {}, const std::string& keys = "");
    ~CoreOnBoard();
    CoreOnBoard(const CoreOnBoard&) = delete;
    CoreOnBoard& operator=(const CoreOnBoard&) = delete;

    sim::VirtualPc pc;
    sim::Board& board;

    void useMonochrome();  // the record's monochrome profile

    // Runs routine bound to the board; gives the board's ending, running when
    // the routine returned. The routine must hold nothing with a destructor:
    // an ending unwinds past it.
    sim::RunEnd call(const std::function<void()>& routine);
    sim::RunEnd callMain(const std::function<void(DosBios&, MachinePort&)>& routine);
    // The whole program, as the native run starts it.
    sim::RunEnd runProgram();

    // The screen of the record's profile; characters as code page 437 bytes.
    std::string text(int row, int column, int length) const;
    std::string row(int r) const { return text(r, 0, sim::textColumns); }
    uint8_t attr(int row, int column) const;
    void fillScreen(uint8_t character, uint8_t attribute);

    // The trace from the last startTrace on (accesses and the DOS notes).
    void startTrace();
    const std::vector<TracedAccess>& accesses() const { return accesses_; }
    std::vector<std::string> trace() const;
    size_t count(const std::string& line) const;
    size_t countPrefix(const std::string& prefix) const;

    // Called by the trace stream for each piece the board writes.
    void traced(const char* data, size_t size);

private:
    uint32_t cellAddress(int row, int column) const;

    std::FILE* traceFile_ = nullptr;
    std::string partial_;
    std::vector<TracedAccess> accesses_;
};

// The characters of a length-prefixed string of the core.
std::string lpString(const uint8_t* text);

}  // namespace support
