// A20 through the 8042, flat real mode, PCI configuration mechanism #1 and
// the bridge's BIOS window byte.
#include "board/flat_access.h"

#include "platform/binding.h"

uint8_t flatDescriptorTable[16] = {
    0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,   // limit, base, unused
    0xFF, 0xFF, 0x00, 0x00, 0x00, 0x93, 0x8F, 0x00,   // selector 8: data, base 0, 4 GiB
};

// Status reads here pay no ioDelay: the count of reads is the time limit.
bool waitKbcInputEmpty() {
    BoundMachine& port = machine();
    for (uint32_t i = 0; i < kbcWaitLimit; ++i) {
        if (!(port.portIn8(kbcStatusPort) & kbcStatusInputFull)) return true;
    }
    return false;
}

// The command goes out even after a failed wait; the data byte only after a
// successful one. Callers ignore the outcome.
bool enableA20() {
    machine().interruptsOff();
    bool ready = waitKbcInputEmpty();
    pacedOut8(kbcCommandPort, kbcWriteOutputPort);
    if (!ready) return false;
    if (!waitKbcInputEmpty()) return false;
    pacedOut8(kbcDataPort, kbcOutputPortA20Open);
    waitKbcInputEmpty();
    return true;
}

void enterFlatAccess() {
    BoundMachine& port = machine();
    port.interruptsOff();
    port.setUpFlatAccess(flatDescriptorTable);
}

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

void flushCaches() { machine().flushCaches(); }

void enterFlashAccessOrder() {
    enableA20();
    enableA20();
    enterFlatAccess();
}

uint8_t openFlashAccess() {
    enterFlashAccessOrder();
    return openBiosWindow();
}
