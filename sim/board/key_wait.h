// SPDX-License-Identifier: GPL-2.0-or-later
// When the program waits for a keystroke with none waiting: at a blocking read,
// or at the second of two empty polls in a row. A single empty poll is no wait
// (the restart's drain reads the 8042 once before it waits). Each poller, the
// BIOS's keyboard services and the 8042's status port, says what a poll is and
// what breaks the row; the rule that turns polls into a wait is this one.
#pragma once

namespace sim {

class KeyWaitRule {
public:
    // A poll that found no key; true when it completes a wait.
    bool emptyPoll() {
        if (++emptyPolls_ < pollsThatWait) return false;
        emptyPolls_ = 0;
        return true;
    }
    // A key was found, the program blocked to read, or did something else.
    void breakRow() { emptyPolls_ = 0; }

private:
    static constexpr int pollsThatWait = 2;
    int emptyPolls_ = 0;
};

}  // namespace sim
