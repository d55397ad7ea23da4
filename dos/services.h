// SPDX-License-Identifier: GPL-2.0-or-later
// The register record that the assembly service gates load before an
// interrupt and fill in after it (startup.S sets the same offsets, and
// tests/dos/service_record_test.cpp holds the two to each other).
#pragma once
#include <stdint.h>

struct ServiceRegisters {
    uint16_t ax, bx, cx, dx, si, di, ds, es;
    uint16_t flags;
};

enum : uint16_t { flagCarry = 0x0001, flagZero = 0x0040 };

extern "C" {
void callInterrupt10(ServiceRegisters* regs);
void callInterrupt16(ServiceRegisters* regs);
void callInterrupt21(ServiceRegisters* regs);
}

// The load segment: CS, DS, ES and SS all hold it while compiled code runs.
inline uint16_t loadSegment() {
    uint16_t segment;
    asm volatile("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// A near pointer of the compiled code is an offset in the load segment.
inline uint16_t offsetOf(const void* pointer) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}
