// Interactive runs: the virtual board's 80x25 text screen drawn in the
// terminal, and the terminal's keys as the board's keyboard.
#pragma once
#include <cstdint>
#include <optional>

namespace sim {
class Board;
}

namespace flashsim {

// The host key that leaves the simulator: F12.
constexpr int quitKeyName = 12;

class Terminal {
public:
    Terminal();   // takes over the terminal (ncurses)
    ~Terminal();  // gives it back
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Draws the board's screen and waits for a key the board understands.
    // Gives the KeyCode, with insertKey set for the Insert key; nullopt when
    // the user pressed the quit key.
    struct Key {
        uint16_t code;
        bool insertKey;
    };
    std::optional<Key> nextKey(sim::Board& board);

    void show(sim::Board& board);

private:
    bool bigEnough();
};

// Turns an ncurses key into a BIOS KeyCode; nullopt for keys the PC lacks.
std::optional<uint16_t> keyCodeFor(int cursesKey, bool isFunctionKey);

}  // namespace flashsim
