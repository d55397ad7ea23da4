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
