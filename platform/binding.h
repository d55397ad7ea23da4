// The core's one way to its platform: every DOS or BIOS call goes through
// dos(), every hardware access through machine().
#pragma once
#include "platform/dos_bios.h"
#include "platform/machine.h"

// The types the core holds its platform by. Here they are the interfaces, so
// one compiled core serves DOS, the native runner and the emulator alike; a
// target that wants direct calls can give these names, the two accessors and
// bindPlatform from a header of its own, and the core's code stays as it is.
using BoundDos = DosBios;
using BoundMachine = MachinePort;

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
