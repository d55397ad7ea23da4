// SPDX-License-Identifier: GPL-2.0-or-later
// Port accesses paced by ioDelay, on whichever platform the build binds.
#include "platform/binding.h"

uint8_t pacedIn8(uint16_t port) {
    const uint8_t value = machine().portIn8(port);
    machine().ioDelay();
    return value;
}

uint16_t pacedIn16(uint16_t port) {
    const uint16_t value = machine().portIn16(port);
    machine().ioDelay();
    return value;
}

uint32_t pacedIn32(uint16_t port) {
    const uint32_t value = machine().portIn32(port);
    machine().ioDelay();
    return value;
}

void pacedOut8(uint16_t port, uint8_t value) {
    machine().portOut8(port, value);
    machine().ioDelay();
}

void pacedOut32(uint16_t port, uint32_t value) {
    machine().portOut32(port, value);
    machine().ioDelay();
}
