// SPDX-License-Identifier: GPL-2.0-or-later
// The core's one way to its platform: every DOS or BIOS call goes through
// dos(), every hardware access through machine().
#pragma once
// The target's own binding, found on the build's include path: BoundDos and
// BoundMachine, the types the core holds its platform by. The host build
// holds the interfaces (platform/interfaces/), so one compiled core serves the
// native runner, the tests and the fuzzers; the DOS build names the real-mode
// classes and defines the accessors inline (dos/bound/), so every call is direct.
#include "bound_platform.h"

BoundDos& dos();
BoundMachine& machine();

// Made by the program's entry before anything else reaches the platform.
void bindPlatform(BoundDos& dosBios, BoundMachine& port);

// Port accesses each followed by one ioDelay, as the core makes every port
// access but the status reads of a bounded wait and the floppy resets.
uint8_t pacedIn8(uint16_t port);
uint16_t pacedIn16(uint16_t port);
uint32_t pacedIn32(uint16_t port);
void pacedOut8(uint16_t port, uint8_t value);
void pacedOut32(uint16_t port, uint32_t value);

// A 16-bit value in memory, low byte first: the port reads bytes and double words only.
inline uint16_t memoryWord(uint32_t address) {
    BoundMachine& port = machine();
    const uint8_t low = port.memRead8(address);
    return static_cast<uint16_t>(low | port.memRead8(address + 1) << 8);
}
