// SPDX-License-Identifier: GPL-2.0-or-later
// The machine itself, as a real-mode program on an 80386 or later sees it.
// Freestanding: no standard library, no heap; compiled for the host and for real mode.
#pragma once
#include <stdint.h>

class MachinePort {
public:
    virtual uint8_t portIn8(uint16_t port) = 0;
    virtual uint16_t portIn16(uint16_t port) = 0;
    virtual uint32_t portIn32(uint16_t port) = 0;
    virtual void portOut8(uint16_t port, uint8_t value) = 0;
    virtual void portOut16(uint16_t port, uint16_t value) = 0;
    virtual void portOut32(uint16_t port, uint32_t value) = 0;

    // A 16-bit write to port 0xEB; its only effect is time.
    virtual void ioDelay() = 0;

    // 32-bit physical addresses: conventional memory below 1 MiB at any time,
    // the flash window once flat access has been set up.
    virtual uint8_t memRead8(uint32_t address) = 0;
    virtual uint32_t memRead32(uint32_t address) = 0;
    virtual void memWrite8(uint32_t address, uint8_t value) = 0;
    virtual void memWrite32(uint32_t address, uint32_t value) = 0;

    // One character and attribute pair of the 80x25 text screen whose memory
    // starts at real-mode segment videoSegment (0xB000 or 0xB800).
    virtual void videoCell(uint16_t videoSegment, uint16_t cell, uint8_t character,
                           uint8_t attribute) = 0;

    // Bit 0 (protection enable) of the machine status word.
    virtual bool protectedModeFlag() = 0;

    virtual void interruptsOff() = 0;
    virtual void interruptsOn() = 0;
    virtual bool interruptsEnabled() = 0;
    [[noreturn]] virtual void halt() = 0;

    // Write back and invalidate all processor caches.
    virtual void flushCaches() = 0;

    // The flat-access set-up: store the table's own linear address in its bytes
    // 2-5, load the global descriptor table register from bytes 0-5, set CR0 bit 0,
    // load DS, ES, FS and GS with selector 8, clear CR0 bit 0 and restore DS.
    // The segment registers keep their 4 GiB limits, so from then on a register
    // loaded with 0 and a 32-bit offset reaches any physical address (memRead and
    // memWrite do so). Called with interrupts off; leaves them off.
    virtual void setUpFlatAccess(uint8_t* descriptorTable) = 0;
};
