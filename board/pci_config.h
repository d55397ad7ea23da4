// SPDX-License-Identifier: GPL-2.0-or-later
// PCI configuration mechanism #1, the 82371FB bridge's BIOS window byte and
// the reset control register beside the configuration ports.
#pragma once
#include <stdint.h>

enum : uint16_t {
    pciAddressPort = 0xCF8,
    pciDataPort = 0xCFC,
    pciBiosWindowPort = 0xCFE,   // byte 2 of the selected dword
    resetControlPort = 0xCF9,
    noDeviceVendor = 0xFFFF,     // what an empty slot's vendor register reads
};
enum : uint8_t {
    bridgeDevice = 7,
    extraDevice = 8,
    pciIdentityRegister = 0x00,  // vendor low, device high
    biosWindowRegister = 0x4C,   // dword holding configuration byte 0x4E at byte 2
    // The BIOS window byte (the bridge's X-Bus chip select register):
    biosWindowWriteEnable = 0x04,  // writes reach the part
    biosWindowLowerBios = 0x40,    // 0xFFFE0000-0xFFFEFFFF reach the part
    biosWindowOpenBits = biosWindowLowerBios | biosWindowWriteEnable,
    resetControlIdle = 0x00,
    resetControlFullReset = 0x06,  // bit 1 full reset, bit 2 reset on its rise
};
enum : uint32_t {
    pciAddressEnable = 0x80000000,
    pciAddressKeptBits = 0x7F000003,   // bits 24-30 and 0-1 survive each selection
    bridgeIdentity = 0x122E8086,       // 82371FB PCI-ISA bridge
};

void pciConfigAddress(uint8_t device, uint8_t function, uint8_t reg);
uint8_t openBiosWindow();
void closeBiosWindow(uint8_t found);
[[noreturn]] void resetMachine();
