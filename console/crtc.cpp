// SPDX-License-Identifier: GPL-2.0-or-later
// The cursor's cell through the CRT controller of the display profile in force.
#include "console/crtc.h"

#include "console/program_state.h"
#include "platform/binding.h"

namespace {

// One copy for both registers: the program's size is tight.
__attribute__((noinline)) void crtcWrite(uint8_t reg, uint8_t value) {
    pacedOut8(programState.crtcPort, reg);
    pacedOut8(static_cast<uint16_t>(programState.crtcPort + crtcDataFromIndex), value);
}

}  // namespace

void setCursorCell(uint16_t cell) {
    BoundMachine& port = machine();
    bool wasEnabled = port.interruptsEnabled();
    port.interruptsOff();
    crtcWrite(crtcCursorHigh, static_cast<uint8_t>(cell >> 8));
    crtcWrite(crtcCursorLow, static_cast<uint8_t>(cell & 0xFF));
    if (wasEnabled) port.interruptsOn();
}
