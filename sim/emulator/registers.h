// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated processor's registers as the emulator's parts read and write
// them: 16-bit halves, linear addresses from a segment and an offset, flags.
#pragma once
#include <unicorn/unicorn.h>

#include <cstdint>

namespace sim {

enum : uint32_t {
    flagCarry = 0x0001,
    flagZero = 0x0040,
    flagInterrupt = 0x0200,
};

struct Registers {
    uc_engine* uc;

    uint32_t get(int reg) const {
        uint32_t value = 0;
        uc_reg_read(uc, reg, &value);
        return value;
    }
    void set(int reg, uint32_t value) const { uc_reg_write(uc, reg, &value); }
    uint16_t word(int reg) const { return static_cast<uint16_t>(get(reg)); }
    uint16_t ax() const { return word(UC_X86_REG_AX); }
    uint8_t ah() const { return static_cast<uint8_t>(ax() >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax()); }
    uint32_t linear(int segment, int offset) const {
        return uint32_t{word(segment)} * 16 + word(offset);
    }
    void setFlag(uint32_t flag, bool on) const {
        uint32_t flags = get(UC_X86_REG_EFLAGS);
        set(UC_X86_REG_EFLAGS, on ? flags | flag : flags & ~flag);
    }
};

}  // namespace sim
