// SPDX-License-Identifier: GPL-2.0-or-later
// MachinePort's operations on a real 80386 or later, in real mode (each is
// described there), as plain members: the DOS build of the core calls them
// directly (bound/bound_platform.h), with no table of virtual functions.
#pragma once
#include <stdint.h>

class RealModeMachine {
public:
    constexpr RealModeMachine() = default;

    uint8_t portIn8(uint16_t port);
    uint16_t portIn16(uint16_t port);
    uint32_t portIn32(uint16_t port);
    void portOut8(uint16_t port, uint8_t value);
    void portOut16(uint16_t port, uint16_t value);
    void portOut32(uint16_t port, uint32_t value);
    void ioDelay();

    uint8_t memRead8(uint32_t address);
    uint32_t memRead32(uint32_t address);
    void memWrite8(uint32_t address, uint8_t value);
    void memWrite32(uint32_t address, uint32_t value);
    void videoCell(uint16_t videoSegment, uint16_t cell, uint8_t character,
                   uint8_t attribute);

    bool protectedModeFlag();
    void interruptsOff();
    void interruptsOn();
    bool interruptsEnabled();
    [[noreturn]] void halt();
    void flushCaches();
    void setUpFlatAccess(uint8_t* descriptorTable);
};
