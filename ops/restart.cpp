// The end of a successful upload: floppies stopped, CMOS cleared, a key at
// the 8042, a full reset. Interrupts stay off from the upload on, so the key
// stays in the controller's output buffer where the wait sees it.
#include "ops/restart.h"

#include "board/flat_access.h"
#include "console/panels.h"
#include "console/screen_rows.h"
#include "platform/binding.h"

namespace {

enum : uint16_t {
    floppyPrimaryDor = 0x3F2,
    floppySecondaryDor = 0x372,
    cmosIndexPort = 0x70,
    cmosDataPort = 0x71,
    resetControlPort = 0xCF9,
    // Registers 0x0E to 0x7F lose their contents; the clock below and the
    // century byte keep theirs. Bit 7 of the index masks the NMI.
    cmosNmiMask = 0x80,
    cmosFirstCleared = 0x0E,
    cmosLastCleared = 0x7F,
    cmosCentury = 0x32,
};
enum : uint8_t {
    floppyHoldInReset = 0x00,
    resetControlIdle = 0x00,
    resetControlFullReset = 0x06,  // bit 1 full reset, bit 2 reset on its rise
};
enum : uint32_t { kbcDrainPause = 65536 };

void stopFloppyControllers() {
    BoundMachine& port = machine();
    port.portOut8(floppyPrimaryDor, floppyHoldInReset);
    port.portOut8(floppySecondaryDor, floppyHoldInReset);
}

void clearCmos() {
    for (uint16_t reg = cmosFirstCleared; reg <= cmosLastCleared; ++reg) {
        if (reg == cmosCentury)
            continue;
        pacedOut8(cmosIndexPort, static_cast<uint8_t>(reg | cmosNmiMask));
        pacedOut8(cmosDataPort, 0);
    }
}

bool kbcByteWaiting() {
    return (pacedIn8(kbcStatusPort) & kbcStatusOutputFull) != 0;
}

// Bytes typed before the panel do not count: each is read and followed by a
// pause, until a status read finds the buffer empty.
void drainKbc() {
    BoundMachine& port = machine();
    while (kbcByteWaiting()) {
        port.portIn8(kbcDataPort);
        for (uint32_t i = 0; i < kbcDrainPause; ++i)
            port.ioDelay();
    }
}

// No time-out: the machine must not reset before the user has read the panel.
void waitKbcKey() {
    while (!kbcByteWaiting()) {
    }
}

[[noreturn]] void resetMachine() {
    pacedOut8(resetControlPort, resetControlIdle);
    pacedOut8(resetControlPort, resetControlFullReset);
    machine().halt();
    __builtin_unreachable();  // the attribute does not carry through the virtual call
}

}  // namespace

void restartMachine() {
    clearRow(statusRow);
    drawGroup(uploadSuccessGroup);
    stopFloppyControllers();
    clearCmos();
    drainKbc();
    waitKbcKey();
    resetMachine();
}
