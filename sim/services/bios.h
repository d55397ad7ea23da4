// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated PC BIOS: video services 00h, 01h, 0Fh; enhanced keyboard
// services 10h and 11h over the type-ahead buffer in the BIOS data area (16
// words at 0040:001E, head and tail at 0040:001A and 001C, one slot always
// free: 15 keys), which a program may fill itself as on a PC; the data area.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "sim/board/bios_data_area.h"
#include "sim/board/key_wait.h"

namespace sim {

class Board;
class KeyFeeder;

enum : size_t { typeAheadKeys = 15 };

// Every DOS and BIOS service first checks that interrupts are on, then counts
// against the run's limit. Called with them off, the call is counted and
// recorded as a violation and the service does nothing: false, as when the
// call reaches the limit. service names the call ("DOS service 21h/3Dh").
bool serviceCallAllowed(Board& board, const std::string& service);

class SimBios {
public:
    explicit SimBios(Board& board);
    void setKeyFeeder(KeyFeeder* feeder);

    // Power-on: the BIOS data area (equipment, flags, mode, cursor shape) and
    // the screen of the start-up mode. It clears the keyboard flags, so the
    // feeder's start() (typed-ahead keys, Ctrl, Insert) comes after it.
    void powerOn(uint8_t equipment, uint8_t videoMode);

    uint8_t getVideoMode();
    void setVideoMode(uint8_t mode);
    void setCursorShape(uint16_t shape);

    // Every service first checks that interrupts are on (serviceCallAllowed).
    bool keyWaiting();                 // may type a scripted key (second empty poll)
    // Waits through the feeder: once, or again after a wait that only moved
    // Ctrl. Empty when no key came: the run has ended (waiting-key, or the
    // violation above), or there is no feeder, or a terminal's wait handler
    // returned without a key.
    std::optional<uint16_t> readKey();

    // The keyboard side: a keystroke arrives (from the script or a terminal).
    void typeKey(uint16_t code);       // dropped when the buffer holds 15
    bool removeCtrlC();                // DOS's break check: takes a ^C waiting first
    size_t keysWaiting() const;

private:
    bool checkInterrupts(const char* service);
    // The ring in the data area, as the BIOS's keyboard interrupt and its
    // services keep it.
    bool bufferEmpty() const;
    uint16_t bufferFront() const;
    void bufferPop();

    Board& board_;
    KeyFeeder* feeder_ = nullptr;
    KeyWaitRule keyWait_;
    uint64_t serviceCalls_ = 0;
    uint64_t lastPollSteps_ = 0;
    uint64_t lastPollServiceCalls_ = 0;
};

}  // namespace sim
