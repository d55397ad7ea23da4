// SPDX-License-Identifier: GPL-2.0-or-later
// The headless keystroke script and its delivery: a token is typed when the
// program waits for a key with none waiting; '+' tokens are typed at once.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/services/bios_keys.h"

namespace sim {

class Board;
class SimBios;

struct KeyToken {
    enum Kind { key, ctrlDown, ctrlUp } kind = key;
    uint16_t code = 0;        // KeyCode for key tokens
    bool typedAhead = false;  // leading '+'
    bool flipsInsert = false; // Ins and GIns
};

// Parses a script; throws std::invalid_argument naming the bad token.
std::vector<KeyToken> parseKeyScript(const std::string& script);

class KeyFeeder {
public:
    KeyFeeder(Board& board, SimBios& bios, std::vector<KeyToken> tokens);

    // At power-on: leading '+' tokens are typed before the program starts.
    void start();
    // The program waits for a key with none waiting. Holds or releases Ctrl
    // for the CtrlDown/CtrlUp tokens that come next and, if there were any,
    // stops there: the program gets a look at the flags before the key that
    // follows arrives at the next wait. Otherwise types the next key token.
    // Either way the '+' tokens right after are typed too. When the script
    // has nothing left, the terminal's wait handler runs if one is set, else
    // the run ends with waiting-key.
    void onWait();
    bool exhausted() const;

    // A keystroke from an interactive terminal: reaches the BIOS buffer, or
    // the 8042 while interrupts are off, exactly like a scripted one.
    void typeKey(uint16_t code, bool flipsInsert = false);
    // Interactive runs: called at a wait once the script is used up; it
    // should block until the terminal gives a key (typeKey) or end the run.
    void setWaitHandler(std::function<void()> handler);

private:
    void type(const KeyToken& token);
    void typeTypedAhead();
    bool applyCtrlTokens();

    Board& board_;
    SimBios& bios_;
    std::vector<KeyToken> tokens_;
    size_t next_ = 0;
    std::function<void()> waitHandler_;
};

}  // namespace sim
