// SPDX-License-Identifier: GPL-2.0-or-later
// Upload: a BIOS image into the flash part, with the old contents saved first
// and programmed back when the erase, a byte or the read-back fails.
#include "ops/upload.h"

#include "board/flash.h"
#include "board/flat_access.h"
#include "board/pci_config.h"
#include "console/panels.h"
#include "console/program_state.h"
#include "ops/restart.h"
#include "ops/transfer.h"
#include "platform/binding.h"

namespace {

enum : uint32_t { imageSizeStep = 0x400 };

}  // namespace

// An empty file would leave the part blank and reset into a dead board.
bool imageSizeAcceptable(uint32_t size) {
    return size != 0 && size % imageSizeStep == 0 && size <= flashBytes;
}

namespace {

constexpr ImageFileRule uploadFileRule{imageSizeAcceptable, &uploadNotFoundGroup,
                                       &uploadDiskErrorGroup, &uploadSizeWrongGroup};

bool flashMatches(uint32_t buffer) { return flashTopEquals(buffer, flashBytes); }

// The file's bytes go to the top of the image and 0xFF fills the space below.
// Copied from the last byte down, since the two ranges overlap.
void alignImageToTop() {
    BoundMachine& port = machine();
    const uint32_t work = programState.workImage;
    const uint32_t size = programState.imageSize;
    const uint32_t shift = flashBytes - size;
    for (uint32_t i = size; i != 0; --i)
        port.memWrite8(work + shift + i - 1, port.memRead8(work + i - 1));
    for (uint32_t i = 0; i < shift; ++i)
        port.memWrite8(work + i, 0xFF);
    flushCaches();
}

// The first non-blank word from address on, or 0 when the rest of the part is blank.
uint32_t nextUsedWord(uint32_t address) {
    BoundMachine& port = machine();
    for (;; address += 4) {
        if (port.memRead32(address) != blankWord)
            return address;
        if (address == flashLastWord)
            return 0;
    }
}

// The failed block erased again until it takes, at most eraseRetryLimit
// times. Gives eraseFailed, since the restoration follows whatever the tries
// gave, or partStillBusy when the part stopped taking commands.
EraseResult eraseAgain(uint32_t address) {
    for (uint32_t i = 0; i < eraseRetryLimit; ++i) {
        const EraseResult result = eraseBlock(address);
        if (result == partStillBusy)
            return result;
        if (result == blockErased)
            break;
    }
    return eraseFailed;
}

// Each erase is addressed at the first non-blank word after the one before,
// so the addresses rise and blank blocks are left alone.
EraseResult eraseUsedBlocks() {
    uint32_t address = flashWindowBase;
    for (;;) {
        const EraseResult result = eraseBlock(address);
        if (result == eraseFailed)
            return eraseAgain(address);
        if (result == partStillBusy || address == flashLastWord)
            return result;
        address = nextUsedWord(address + 4);
        if (address == 0)
            return blockErased;
    }
}

// Every byte, 0xFF included, with its status tested; then the read-back.
bool programImage() {
    BoundMachine& port = machine();
    const uint32_t work = programState.workImage;
    for (uint32_t i = 0; i < flashBytes; ++i)
        if (programFailed(programByte(flashWindowBase + i, port.memRead8(work + i))))
            return false;
    readArrayMode(flashWindowLast);
    flushCaches();
    const bool equal = flashMatches(work);
    flushCaches();
    return equal;
}

// False when the part stopped taking commands (a byte that never became
// ready leaves it so): the first erase then waits out its poll limit.
bool eraseForRecovery() {
    readArrayMode(flashWindowBase);
    for (uint32_t address : recoveryEraseAddresses)
        if (eraseBlock(address) == partStillBusy)
            return false;
    return true;
}

// One pass programs every byte of savedImage whatever the status says: what
// counts is the read-back. True when a pass read back equal.
bool restoreSavedImage() {
    BoundMachine& port = machine();
    const uint32_t saved = programState.savedImage;
    for (uint32_t pass = 0; pass < restorePassLimit; ++pass) {
        flushCaches();
        clearFlashStatus(flashWindowBase);
        for (uint32_t i = 0; i < flashBytes; ++i)
            programByte(flashWindowBase + i, port.memRead8(saved + i));
        readArrayMode(flashWindowLast);
        port.ioDelay();
        flushCaches();
        if (flashMatches(saved))
            return true;
    }
    return false;
}

// A part that stays busy takes no command, so nothing written could restore
// it: the user is told at once instead of after every pass has run.
InstallOutcome rewritePart() {
    const EraseResult erased = eraseUsedBlocks();
    if (erased == partStillBusy)
        return InstallOutcome::notRestored;
    if (erased == blockErased) {
        if (programImage())
            return InstallOutcome::installed;
        if (!eraseForRecovery())
            return InstallOutcome::notRestored;
    }
    return restoreSavedImage() ? InstallOutcome::restored : InstallOutcome::notRestored;
}

}  // namespace

InstallOutcome installImage() {
    const uint8_t found = openFlashForBulk();
    InstallOutcome outcome = InstallOutcome::untouched;
    // The restoration programs savedImage back and proves it by reading it
    // back, so it must hold the part itself: nothing is erased unless a
    // second read agreed with the copy.
    if (copyFlashPartProven(programState.savedImage)) {
        if (programState.imageSize < flashBytes)
            alignImageToTop();
        outcome = rewritePart();
    }
    closeBiosWindow(found);
    return outcome;
}

void runUpload() {
    if (!openOperation(programState.biosName, uploadConfirmGroup))
        return;
    if (!loadImageFile(programState.biosName, uploadFileRule))
        return;
    const InstallOutcome outcome = installImage();
    if (outcome == InstallOutcome::installed)
        restartMachine();
    machine().interruptsOn();
    showResult(outcome == InstallOutcome::notRestored ? uploadNotRestoredGroup
                                                      : uploadUnchangedGroup);
}
