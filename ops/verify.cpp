// Verify: a file of 64 to 128 KiB against the top of the flash part.
#include "ops/verify.h"

#include "app/program_state.h"
#include "app/startup.h"
#include "board/flash.h"
#include "board/flat_access.h"
#include "console/panels.h"
#include "ops/transfer.h"

namespace {

enum : uint32_t { verifyMinBytes = 0x10000, verifyMaxBytes = flashBytes };

// The word compare of the top imageSize bytes, then the one to three bytes
// that a size not divisible by 4 leaves over, all in one flash-access order:
// a difference in the last bytes of a file must not pass as a match.
bool flashTopMatchesEveryByte() {
    MachinePort& port = machine();
    const uint32_t size = programState.imageSize;
    const uint32_t start = flashWindowBase + (flashBytes - size);
    const uint32_t work = programState.workImage;
    const uint32_t wholeWords = size / 4;

    const uint8_t found = openFlashAccess();
    flushCaches();
    bool equal = true;
    for (uint32_t i = 0; equal && i < wholeWords; ++i)
        equal = port.memRead32(start + 4 * i) == port.memRead32(work + 4 * i);
    for (uint32_t i = wholeWords * 4; equal && i < size; ++i)
        equal = port.memRead8(start + i) == port.memRead8(work + i);
    closeBiosWindow(found);
    port.interruptsOn();
    return equal;
}

bool flashTopMatches() {
    if (programState.imageSize % 4 == 0)
        return compareFlashTop();
    return flashTopMatchesEveryByte();
}

void showOpenFailure(uint16_t error) {
    showResult(error == dosErrorFileNotFound ? verifyNotFoundGroup : verifyDiskErrorGroup);
}

// Everything from the open file to the panel; the file is closed on every road.
void verifyOpenFile(uint16_t handle) {
    DosBios& d = dos();
    const DosSize size = d.seekEnd(handle);
    if (size.failed) {
        d.closeFile(handle);
        showResult(verifyDiskErrorGroup);
        return;
    }
    programState.imageSize = size.size;
    if (size.size > verifyMaxBytes || size.size < verifyMinBytes) {
        d.closeFile(handle);
        showResult(verifyMismatchGroup);
        return;
    }
    d.seekStart(handle);
    const bool read = readImageFile(handle);
    d.closeFile(handle);
    if (!read) {
        showResult(verifyDiskErrorGroup);
        return;
    }
    showResult(flashTopMatches() ? verifyEqualGroup : verifyMismatchGroup);
}

}  // namespace

bool readImageFile(uint16_t handle) {
    uint32_t remaining = programState.imageSize;
    uint32_t offset = 0;
    do {
        const uint16_t count = remaining >= dosPieceBytes ? uint16_t(dosPieceBytes)
                                                          : static_cast<uint16_t>(remaining);
        remaining -= count;
        const DosResult read = dos().readFile(handle, workImageSegment(offset), count);
        if (read.failed || read.value != count)
            return false;
        offset += dosPieceBytes;
    } while (remaining != 0);
    return true;
}

void runVerify() {
    if (!askFileName(programState.backupName))
        return;
    if (!confirmStart(verifyConfirmGroup))
        return;
    drawItem(pleaseWaitItem);
    const DosResult opened = dos().openRead(programState.backupName);
    if (opened.failed) {
        showOpenFailure(opened.value);
        return;
    }
    verifyOpenFile(opened.value);
}
