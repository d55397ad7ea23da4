// SPDX-License-Identifier: GPL-2.0-or-later
// Configuration addresses that keep the reserved bits, the BIOS window opened
// and closed, the full reset.
#include "board/pci_config.h"

#include "platform/binding.h"

void pciConfigAddress(uint8_t device, uint8_t function, uint8_t reg) {
    uint32_t address = pacedIn32(pciAddressPort);
    address = (address & pciAddressKeptBits) | pciAddressEnable |
              (static_cast<uint32_t>(device * 8 + function) << 8) | reg;
    pacedOut32(pciAddressPort, address);
}

// The byte is never read back: whether the window works shows only in the
// flash identifier codes.
uint8_t openBiosWindow() {
    pciConfigAddress(bridgeDevice, 0, biosWindowRegister);
    uint8_t found = pacedIn8(pciBiosWindowPort);
    pacedOut8(pciBiosWindowPort, static_cast<uint8_t>(found | biosWindowOpenBits));
    return found;
}

// Relies on the bridge register still being selected since openBiosWindow.
void closeBiosWindow(uint8_t found) {
    pacedOut8(pciBiosWindowPort, found);
}

void resetMachine() {
    pacedOut8(resetControlPort, resetControlIdle);
    pacedOut8(resetControlPort, resetControlFullReset);
    machine().halt();
    __builtin_unreachable();  // the attribute does not carry through the virtual call
}
