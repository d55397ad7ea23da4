// SPDX-License-Identifier: GPL-2.0-or-later
// The real-mode platform behind the interfaces, for a real-mode program whose
// code holds its platform by DosBios and MachinePort (PROBE.EXE); FLASHLDR.EXE
// calls RealModeDos and RealModeMachine directly (bound/bound_platform.h).
#pragma once
#include "dos/real_mode_dos.h"
#include "dos/real_mode_machine.h"
#include "platform/dos_bios.h"
#include "platform/machine.h"

using RealModeDosBios = RealModeDosOn<DosBios>;

class RealModeMachinePort final : public MachinePort {
public:
    uint8_t portIn8(uint16_t port) override { return machine.portIn8(port); }
    uint16_t portIn16(uint16_t port) override { return machine.portIn16(port); }
    uint32_t portIn32(uint16_t port) override { return machine.portIn32(port); }
    void portOut8(uint16_t port, uint8_t value) override { machine.portOut8(port, value); }
    void portOut16(uint16_t port, uint16_t value) override { machine.portOut16(port, value); }
    void portOut32(uint16_t port, uint32_t value) override { machine.portOut32(port, value); }
    void ioDelay() override { machine.ioDelay(); }

    uint8_t memRead8(uint32_t address) override { return machine.memRead8(address); }
    uint32_t memRead32(uint32_t address) override { return machine.memRead32(address); }
    void memWrite8(uint32_t address, uint8_t value) override { machine.memWrite8(address, value); }
    void memWrite32(uint32_t address, uint32_t value) override {
        machine.memWrite32(address, value);
    }
    void videoCell(uint16_t videoSegment, uint16_t cell, uint8_t character,
                   uint8_t attribute) override {
        machine.videoCell(videoSegment, cell, character, attribute);
    }

    bool protectedModeFlag() override { return machine.protectedModeFlag(); }
    void interruptsOff() override { machine.interruptsOff(); }
    void interruptsOn() override { machine.interruptsOn(); }
    bool interruptsEnabled() override { return machine.interruptsEnabled(); }
    [[noreturn]] void halt() override { machine.halt(); }
    void flushCaches() override { machine.flushCaches(); }
    void setUpFlatAccess(uint8_t* descriptorTable) override {
        machine.setUpFlatAccess(descriptorTable);
    }

private:
    RealModeMachine machine;
};
