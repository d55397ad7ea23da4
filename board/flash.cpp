// SPDX-License-Identifier: GPL-2.0-or-later
// The 28F001's command interface: identify, bulk read and compare, block
// erase, byte program.
#include "board/flash.h"

#include "board/flat_access.h"
#include "board/kbc8042.h"
#include "board/pci_config.h"
#include "console/program_state.h"
#include "platform/binding.h"

namespace {

enum : uint32_t { flashDeviceCodeAddress = flashWindowBase + 1 };

// Single command, status and identifier accesses each pay one ioDelay.
void flashCommand(uint32_t address, uint8_t value) {
    machine().memWrite8(address, value);
    machine().ioDelay();
}

uint8_t flashRead(uint32_t address) {
    uint8_t value = machine().memRead8(address);
    machine().ioDelay();
    return value;
}

// Polls until WSM ready; gives the last status read and whether it came.
bool pollReady(uint32_t address, uint32_t limit, uint8_t& status) {
    for (uint32_t i = 0; i < limit; ++i) {
        status = flashRead(address);
        if (status & flashStatusReady) return true;
    }
    return false;
}

void closeFlashAccess(uint8_t found) {
    closeBiosWindow(found);
    machine().interruptsOn();
}

// The trailing one to three bytes of a size that is not a multiple of 4.
bool compareTail(uint32_t flashAddress, uint32_t imageAddress, uint32_t count) {
    BoundMachine& port = machine();
    for (uint32_t i = 0; i < count; ++i) {
        if (port.memRead8(flashAddress + i) != port.memRead8(imageAddress + i)) return false;
    }
    return true;
}

}  // namespace

void enterFlashAccessOrder() {
    enableA20();
    enableA20();
    enterFlatAccess();
}

uint8_t openFlashAccess() {
    enterFlashAccessOrder();
    return openBiosWindow();
}

uint8_t openFlashForBulk() {
    uint8_t found = openFlashAccess();
    flushCaches();
    return found;
}

FlashIdentity identifyFlash() {
    FlashIdentity identity;
    flashCommand(flashWindowBase, flashIntelligentIdentifier);
    identity.manufacturer = flashRead(flashWindowBase);
    identity.device = flashRead(flashDeviceCodeAddress);
    flashCommand(flashWindowBase, flashReadArray);
    return identity;
}

// The part must already be in read-array mode; no command is written.
bool readFlashPart() {
    uint8_t found = openFlashForBulk();
    bool proven = copyFlashPartProven(programState.workImage);
    closeFlashAccess(found);
    return proven;
}

// An image shorter than the part is compared with the top of the part.
bool compareFlashTop() {
    uint8_t found = openFlashForBulk();
    bool equal = flashTopEquals(programState.workImage, programState.imageSize);
    closeFlashAccess(found);
    return equal;
}

void copyFlashPart(uint32_t to) {
    BoundMachine& port = machine();
    for (uint32_t i = 0; i < flashWords; ++i)
        port.memWrite32(to + i * 4, port.memRead32(flashWindowBase + i * 4));
}

// A copy is what gets written back or kept as a backup, so a single wrong
// read must not pass as the part: the copy counts only when a second read of
// the part agrees with it.
bool copyFlashPartProven(uint32_t to) {
    for (uint32_t copy = 0; copy < copyProofLimit; ++copy) {
        copyFlashPart(to);
        flushCaches();
        const bool agreed = flashTopEquals(to, flashBytes);
        flushCaches();
        if (agreed)
            return true;
    }
    return false;
}

// Words first, then the one to three bytes a size not divisible by 4 leaves:
// a difference in the last bytes of a file must not pass as a match.
bool flashTopEquals(uint32_t image, uint32_t size) {
    BoundMachine& port = machine();
    uint32_t start = flashWindowBase + (flashBytes - size);
    uint32_t words = size / 4;
    for (uint32_t i = 0; i < words; ++i) {
        uint32_t flashWord = port.memRead32(start + i * 4);
        if (flashWord != port.memRead32(image + i * 4)) return false;
    }
    return compareTail(start + words * 4, image + words * 4, size % 4);
}

// Clear Status and Read Array go out on every path, so the part is left
// readable whatever the outcome (a part still busy ignores them).
EraseResult eraseBlock(uint32_t address) {
    flashCommand(address, flashClearStatus);
    flashCommand(address, flashEraseSetup);
    flashCommand(address, flashEraseConfirm);
    uint8_t status = 0;
    const bool ready = pollReady(address, erasePollLimit, status);
    flashCommand(address, flashClearStatus);
    flashCommand(address, flashReadArray);
    machine().ioDelay();
    const bool blank = machine().memRead32(address) == blankWord;
    if (!ready)
        return partStillBusy;
    return blank && (status & eraseFailureMask) == 0 ? blockErased : eraseFailed;
}

// Leaves the part in status mode; a run of bytes ends with readArrayMode.
uint8_t programByte(uint32_t address, uint8_t data) {
    flashCommand(address, flashProgramSetup);
    flashCommand(address, data);
    uint8_t status = 0;
    pollReady(address, programPollLimit, status);
    return status;
}

// Bit 7 still clear, program error or Vpp low; the erase error bit does not count.
bool programFailed(uint8_t status) {
    return ((status ^ flashStatusReady) & programFailureMask) != 0;
}

void readArrayMode(uint32_t address) { flashCommand(address, flashReadArray); }

void clearFlashStatus(uint32_t address) { flashCommand(address, flashClearStatus); }
