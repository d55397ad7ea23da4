// SPDX-License-Identifier: GPL-2.0-or-later
// A20 through the 8042's output port; the keys in its output buffer read
// without the BIOS.
#include "board/kbc8042.h"

#include "platform/binding.h"

// Status reads here pay no ioDelay: the count of reads is the time limit.
bool waitKbcInputEmpty() {
    BoundMachine& port = machine();
    for (uint32_t i = 0; i < kbcWaitLimit; ++i) {
        if (!(port.portIn8(kbcStatusPort) & kbcStatusInputFull)) return true;
    }
    return false;
}

// The command goes out even after a failed wait; the data byte only after a
// successful one. Callers ignore the outcome.
bool enableA20() {
    machine().interruptsOff();
    bool ready = waitKbcInputEmpty();
    pacedOut8(kbcCommandPort, kbcWriteOutputPort);
    if (!ready) return false;
    if (!waitKbcInputEmpty()) return false;
    pacedOut8(kbcDataPort, kbcOutputPortA20Open);
    waitKbcInputEmpty();
    return true;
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
