// SPDX-License-Identifier: GPL-2.0-or-later
// Flat 32-bit addressing from real mode, and the cache write-back that lets
// bulk accesses see memory and the flash part themselves.
#pragma once
#include <stdint.h>

// The descriptor table loaded for flat access: limit 0x000F, base (bytes 2-5)
// written by the platform before every load, entry 1 a 4 GiB data segment.
// The program's own copy starts as flatTableImage; a program that loads the
// table for itself (the probe) starts its copy the same way.
struct FlatDescriptorTable {
    uint8_t bytes[16];
};
constexpr FlatDescriptorTable flatTableImage = {{
    0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,   // limit, base, unused
    0xFF, 0xFF, 0x00, 0x00, 0x00, 0x93, 0x8F, 0x00,   // selector 8: data, base 0, 4 GiB
}};
extern FlatDescriptorTable flatDescriptorTable;

// Leaves interrupts off.
void enterFlatAccess();
void flushCaches();
