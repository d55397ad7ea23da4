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

enum : uint32_t {
    imageSizeStep = 0x400,
    // Programming only clears bits and the restoration never erases, so once a
    // pass has failed the next can only mend bytes that merely lost a race;
    // a bit stuck at 0 would keep the machine frozen for ever.
    restorePassLimit = 4,
};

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

// Each erase is addressed at the first non-blank word after the one before,
// so the addresses rise and blank blocks are left alone. True when all went.
bool eraseUsedBlocks() {
    uint32_t address = flashWindowBase;
    for (;;) {
        if (eraseBlock(address))
            return false;
        if (address == flashLastWord)
            return true;
        address = nextUsedWord(address + 4);
        if (address == 0)
            return true;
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

void eraseForRecovery() {
    readArrayMode(flashWindowBase);
    for (uint32_t address : recoveryEraseAddresses)
        eraseBlock(address);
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

InstallOutcome rewritePart() {
    if (!eraseUsedBlocks())
        return restoreSavedImage() ? InstallOutcome::restored : InstallOutcome::notRestored;
    if (programImage())
        return InstallOutcome::installed;
    eraseForRecovery();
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
