// MachinePort on a real 80386 or later, in real mode.
#pragma once
#include "platform/machine.h"

class RealModeMachine final : public MachinePort {
public:
    constexpr RealModeMachine() = default;

    uint8_t portIn8(uint16_t port) override;
    uint16_t portIn16(uint16_t port) override;
    uint32_t portIn32(uint16_t port) override;
    void portOut8(uint16_t port, uint8_t value) override;
    void portOut16(uint16_t port, uint16_t value) override;
    void portOut32(uint16_t port, uint32_t value) override;
    void ioDelay() override;

    uint8_t memRead8(uint32_t address) override;
    uint32_t memRead32(uint32_t address) override;
    void memWrite8(uint32_t address, uint8_t value) override;
    void memWrite32(uint32_t address, uint32_t value) override;
    void videoCell(uint16_t videoSegment, uint16_t cell, uint8_t character,
                   uint8_t attribute) override;

    bool protectedModeFlag() override;
    void interruptsOff() override;
    void interruptsOn() override;
    bool interruptsEnabled() override;
    [[noreturn]] void halt() override;
    void flushCaches() override;
    void setUpFlatAccess(uint8_t* descriptorTable) override;
};
