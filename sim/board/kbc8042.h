// SPDX-License-Identifier: GPL-2.0-or-later
// The 8042 keyboard controller: status and command at port 0x64, data at 0x60,
// the output port with the A20 gate, the output buffer for scan codes typed
// while interrupts are off, and the two ways a controller can fail.
#pragma once
#include <cstdint>
#include <deque>

#include "sim/board/board_config.h"
#include "sim/board/key_wait.h"

namespace sim {

namespace kbc {

enum : uint16_t {
    portData = 0x60,
    portStatus = 0x64,   // read: status; write: command
};

enum : uint8_t {
    statusOutputFull = 0x01,
    statusInputFull = 0x02,
    statusSystemFlag = 0x04,    // the self test passed at power-on
    statusCommandLast = 0x08,   // the last byte written went to port 0x64
    statusNotInhibited = 0x10,  // the keyboard is not locked
};

enum : uint8_t {
    cmdReadOutputPort = 0xD0,
    cmdWriteOutputPort = 0xD1,
};

enum : uint8_t {
    outputPortResetInactive = 0x01,  // cleared: the processor is held in reset
    outputPortA20 = 0x02,
    outputPortPowerOn = 0xDD,        // A20 closed
};

// How many status reads show the input buffer full after a write.
enum : int { inputBusyReads = 2 };

}  // namespace kbc

class Kbc8042 {
public:
    explicit Kbc8042(KbcFault fault);

    uint8_t readStatus();
    uint8_t readData();
    void writeCommand(uint8_t command);
    void writeData(uint8_t data);
    void receiveScanCode(uint8_t scanCode);

    bool outputFull() const { return !output_.empty(); }
    bool a20() const { return (outputPort_ & kbc::outputPortA20) != 0; }
    uint8_t outputPort() const { return outputPort_; }
    // The output port was last written with the reset line active.
    bool resetRequested() const { return !(outputPort_ & kbc::outputPortResetInactive); }

private:
    bool takesInput();
    void accepted();

    KbcFault fault_;
    uint8_t outputPort_ = kbc::outputPortPowerOn;
    std::deque<uint8_t> output_;
    uint8_t lastOutput_ = 0;
    bool awaitingOutputPort_ = false;
    bool commandLast_ = false;
    bool stuckFull_ = false;  // the data fault: full for good after the first command
    int busyReads_ = 0;
};

// Tells a wait for a key apart from other reads of the 8042 status. A poll
// here is a status read showing no byte waiting that is followed directly by
// an ioDelay; any other access breaks the row of polls (KeyWaitRule). The A20
// waits read the status back to back without delays and so never count.
class KeyPollDetector {
public:
    void statusRead(bool outputFull);
    bool delay();  // true when this delay completes a wait for a key
    void otherAccess();

private:
    bool pendingEmptyRead_ = false;
    KeyWaitRule rule_;
};

}  // namespace sim
