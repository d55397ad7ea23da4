// SPDX-License-Identifier: GPL-2.0-or-later
// The five start-up checks, in order; the first failure decides the message.
#include "board/platform_checks.h"

#include "board/flash.h"
#include "board/pci_config.h"
#include "console/program_state.h"
#include "platform/binding.h"

namespace {

enum : uint8_t { pspMemoryTopOffset = 2 };

uint16_t pspMemoryTop() {
    uint32_t address = static_cast<uint32_t>(programState.pspSegment) * 16 + pspMemoryTopOffset;
    return memoryWord(address);
}

// Paragraph numbers compared as 16-bit values; exactly enough room fails.
bool enoughMemory() {
    uint16_t base = static_cast<uint16_t>(programState.workImage / 16);
    uint16_t needed = static_cast<uint16_t>(base + imageBufferParagraphs);
    return pspMemoryTop() > needed;
}

// Starts the flash-access order; interrupts stay off.
uint32_t readBridgeIdentity() {
    enterFlashAccessOrder();
    pciConfigAddress(bridgeDevice, 0, pciIdentityRegister);
    return pacedIn32(pciDataPort);
}

// The window byte is written back before the codes are judged.
bool flashPartKnown() {
    uint8_t found = openBiosWindow();
    FlashIdentity identity = identifyFlash();
    closeBiosWindow(found);
    machine().interruptsOn();
    uint16_t codes = static_cast<uint16_t>(identity.manufacturer | (identity.device << 8));
    return codes == flashIdentity28F001;
}

bool extraDeviceAbsent() {
    BoundMachine& port = machine();
    port.interruptsOff();
    pciConfigAddress(extraDevice, 0, pciIdentityRegister);
    uint16_t vendor = pacedIn16(pciDataPort);
    port.interruptsOn();
    return vendor == noDeviceVendor;
}

}  // namespace

const TextGroup* runPlatformChecks() {
    if (machine().protectedModeFlag()) return &protectedModeGroup;
    if (!enoughMemory()) return &lowMemoryGroup;
    if (readBridgeIdentity() != bridgeIdentity) {
        machine().interruptsOn();
        return &wrongBridgeGroup;
    }
    if (!flashPartKnown()) return &wrongFlashGroup;
    if (!extraDeviceAbsent()) return &extraDeviceGroup;
    return nullptr;
}
