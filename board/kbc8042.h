// SPDX-License-Identifier: GPL-2.0-or-later
// The 8042 keyboard controller: the A20 gate behind its output port, and the
// keys waiting in its output buffer.
#pragma once
#include <stdint.h>

enum : uint16_t {
    kbcDataPort = 0x60,
    kbcStatusPort = 0x64,
    kbcCommandPort = 0x64,
};
enum : uint8_t {
    kbcStatusOutputFull = 0x01,
    kbcStatusInputFull = 0x02,
    kbcWriteOutputPort = 0xD1,
    kbcOutputPortA20Open = 0xDF,
};
enum : uint32_t {
    kbcWaitLimit = 65536,     // status reads per wait
    kbcDrainPause = 65536,    // I/O delays after each byte drained
};

bool waitKbcInputEmpty();
// Leaves interrupts off.
bool enableA20();
bool kbcByteWaiting();
void drainKbc();
void waitKbcKey();
