// SPDX-License-Identifier: GPL-2.0-or-later
// Interactive runs: the virtual board's 80x25 text screen drawn in the
// terminal, a status line below it when there is room, and the terminal's
// keys as the board's keyboard, live while the program works.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/run/run.h"
#include "flashsim/report/run_ending.h"

namespace flashsim {

// The host key that leaves the simulator: F12.
constexpr int quitKeyName = 12;

class Terminal final : public sim::LiveTerminal {
public:
    Terminal();   // takes over the terminal (ncurses)
    ~Terminal() override;  // gives it back
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    std::optional<sim::KeyToken> waitKey(sim::Board& board) override;
    bool refresh(sim::Board& board, std::vector<sim::KeyToken>& typed) override;

    void show(sim::Board& board);
    Leaving leaving() const { return leaving_; }

private:
    Leaving leaving_;
    enum class Input { key, none, error, quit, gone };
    Input takeInput(sim::KeyToken& key);
    bool bigEnough();
};

struct InteractiveRun {
    sim::RunResult result;
    Leaving leaving;
};

// The run with the terminal as the board's screen and keyboard.
InteractiveRun runInteractive(sim::RunOptions options);

// The columns of the terminal on standard output; 0 when it is none.
size_t terminalColumns();

// Turns an ncurses key into a BIOS KeyCode; nullopt for keys the PC lacks.
std::optional<uint16_t> keyCodeFor(int cursesKey, bool isFunctionKey);

}  // namespace flashsim
