// SPDX-License-Identifier: GPL-2.0-or-later
// Ports, physical memory and processor controls from real mode.
//
// Physical memory goes through FS, loaded for each single access. The
// compiled code never uses FS (its string instructions take ES = DS for
// granted), so FS is not put back: no push and pop around each access, which
// the copy and compare loops and every flash command would pay. Reloading FS
// in real mode changes only its base, so the 4 GiB limit that setUpFlatAccess
// gave it stays in force.
#include "dos/real_mode_machine.h"

#include "dos/services.h"

namespace {

enum : uint32_t {
    firstMegabyte = 0x100000,
    flagInterrupt = 0x0200,
};
enum : uint16_t { delayPort = 0xEB, flatDataSelector = 8 };
enum : uint8_t { msw_protectionEnable = 0x01 };

// Loads FS for a physical address and gives the offset that reaches it. Below
// 1 MiB: segment and offset, as any real-mode program would. At or above
// (flat access in force): segment 0 and the 32-bit physical address.
[[gnu::always_inline]] inline uint32_t reach(uint32_t address) {
    uint16_t segment = 0;
    if (address < firstMegabyte) {
        segment = static_cast<uint16_t>(address >> 4);
        address &= 0xF;
    }
    asm volatile("movw %w0, %%fs" : : "r"(segment));
    return address;
}

}  // namespace

uint8_t RealModeMachine::portIn8(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

uint16_t RealModeMachine::portIn16(uint16_t port) {
    uint16_t value;
    asm volatile("inw %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

uint32_t RealModeMachine::portIn32(uint16_t port) {
    uint32_t value;
    asm volatile("inl %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void RealModeMachine::portOut8(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

void RealModeMachine::portOut16(uint16_t port, uint16_t value) {
    asm volatile("outw %0, %w1" : : "a"(value), "Nd"(port));
}

void RealModeMachine::portOut32(uint16_t port, uint32_t value) {
    asm volatile("outl %0, %w1" : : "a"(value), "Nd"(port));
}

void RealModeMachine::ioDelay() { portOut16(delayPort, 0); }

// The four accessors stay out of line: a copy at every caller would cost more
// bytes than the program can spare.
[[gnu::noinline]] uint8_t RealModeMachine::memRead8(uint32_t address) {
    const uint32_t offset = reach(address);
    uint8_t value;
    asm volatile("movb %%fs:(%1), %0" : "=q"(value) : "r"(offset) : "memory");
    return value;
}

[[gnu::noinline]] uint32_t RealModeMachine::memRead32(uint32_t address) {
    const uint32_t offset = reach(address);
    uint32_t value;
    asm volatile("movl %%fs:(%1), %0" : "=r"(value) : "r"(offset) : "memory");
    return value;
}

[[gnu::noinline]] void RealModeMachine::memWrite8(uint32_t address, uint8_t value) {
    const uint32_t offset = reach(address);
    asm volatile("movb %1, %%fs:(%0)" : : "r"(offset), "q"(value) : "memory");
}

[[gnu::noinline]] void RealModeMachine::memWrite32(uint32_t address, uint32_t value) {
    const uint32_t offset = reach(address);
    asm volatile("movl %1, %%fs:(%0)" : : "r"(offset), "r"(value) : "memory");
}

void RealModeMachine::videoCell(uint16_t videoSegment, uint16_t cell, uint8_t character,
                                uint8_t attribute) {
    uint16_t pair = static_cast<uint16_t>(attribute << 8 | character);
    uint32_t offset = cell * 2u;
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)"
                 :
                 : "r"(videoSegment), "r"(offset), "r"(pair)
                 : "memory");
}

bool RealModeMachine::protectedModeFlag() {
    uint16_t msw;
    asm volatile("smsw %0" : "=r"(msw));
    return (msw & msw_protectionEnable) != 0;
}

void RealModeMachine::interruptsOff() { asm volatile("cli" : : : "memory"); }
void RealModeMachine::interruptsOn() { asm volatile("sti" : : : "memory"); }

bool RealModeMachine::interruptsEnabled() {
    uint32_t flags;
    asm volatile("pushfl\n\tpopl %0" : "=r"(flags));
    return (flags & flagInterrupt) != 0;
}

void RealModeMachine::halt() {
    for (;;) asm volatile("hlt");
}

void RealModeMachine::flushCaches() { asm volatile("wbinvd" : : : "memory"); }

// Protected mode lasts only for the four segment loads that fetch the 4 GiB
// limits; DS is reloaded from a register since memory is out of reach until then.
void RealModeMachine::setUpFlatAccess(uint8_t* table) {
    const uint16_t segment = loadSegment();
    const uint32_t base = segment * 16u + offsetOf(table);
    for (int i = 0; i < 4; ++i) table[2 + i] = static_cast<uint8_t>(base >> (8 * i));
    asm volatile(
        "lgdtl (%0)\n\t"
        "movl %%cr0, %%eax\n\t"
        "orb $1, %%al\n\t"
        "movl %%eax, %%cr0\n\t"
        "jmp 1f\n"
        "1:\n\t"
        "movw %2, %%dx\n\t"
        "movw %%dx, %%ds\n\t"
        "movw %%dx, %%es\n\t"
        "movw %%dx, %%fs\n\t"
        "movw %%dx, %%gs\n\t"
        "andb $0xFE, %%al\n\t"
        "movl %%eax, %%cr0\n\t"
        "jmp 2f\n"
        "2:\n\t"
        "movw %w1, %%ds\n\t"
        "movw %w1, %%es"
        :
        : "r"(table), "r"(segment), "i"(flatDataSelector)
        : "eax", "edx", "memory");
}
