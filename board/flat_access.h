// Flat 32-bit addressing from real mode, and the cache write-back that lets
// bulk accesses see memory and the flash part themselves.
#pragma once
#include <stdint.h>

// The descriptor table loaded for flat access: limit 0x000F, base (bytes 2-5)
// written by the platform before every load, entry 1 a 4 GiB data segment.
extern uint8_t flatDescriptorTable[16];

// Leaves interrupts off.
void enterFlatAccess();
void flushCaches();
