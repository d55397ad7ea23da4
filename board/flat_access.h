// Flat 32-bit addressing from real mode, the bridge's BIOS window, the 8042's A20 gate.
#pragma once
#include <stdint.h>

enum : uint16_t {
    kbcDataPort = 0x60,
    kbcStatusPort = 0x64,
    kbcCommandPort = 0x64,
    pciAddressPort = 0xCF8,
    pciDataPort = 0xCFC,
    pciBiosWindowPort = 0xCFE,   // byte 2 of the selected dword
};
enum : uint8_t {
    kbcStatusOutputFull = 0x01,
    kbcStatusInputFull = 0x02,
    kbcWriteOutputPort = 0xD1,
    kbcOutputPortA20Open = 0xDF,
    bridgeDevice = 7,
    extraDevice = 8,
    biosWindowRegister = 0x4C,   // dword holding configuration byte 0x4E at byte 2
    biosWindowOpenBits = 0x44,
};
enum : uint32_t {
    kbcWaitLimit = 65536,              // status reads per wait
    pciAddressEnable = 0x80000000,
    pciAddressKeptBits = 0x7F000003,   // bits 24-30 and 0-1 survive each selection
};

// The descriptor table loaded for flat access: limit 0x000F, base (bytes 2-5)
// written by the platform before every load, entry 1 a 4 GiB data segment.
extern uint8_t flatDescriptorTable[16];

bool waitKbcInputEmpty();
bool enableA20();
void enterFlatAccess();
void pciConfigAddress(uint8_t device, uint8_t function, uint8_t reg);
uint8_t openBiosWindow();
void closeBiosWindow(uint8_t found);
void flushCaches();

// The start of the flash-access order: A20 opened twice, then flat access.
// Interrupts stay off.
void enterFlashAccessOrder();
// The start of the order and then the window opened. Gives the window byte
// found. Interrupts stay off.
uint8_t openFlashAccess();
