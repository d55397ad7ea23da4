// Backup: the whole flash part into a 131,072-byte file.
#include "ops/backup.h"

#include "board/flash.h"
#include "console/panels.h"
#include "console/program_state.h"
#include "console/screen_rows.h"
#include "ops/transfer.h"
#include "platform/binding.h"

namespace {

enum : uint16_t {
    backupPieces = uint32_t(flashBytes) / uint32_t(dosPieceBytes),
    uniqueNameRoom = 13,  // DOS appends up to 12 characters and a NUL
    uniquePathBytes = nameCapacity + uniqueNameRoom,
};

bool writeWorkImage(uint16_t handle) {
    for (uint16_t piece = 0; piece < backupPieces; ++piece) {
        const DosResult written =
            dos().writeFile(handle, workImageSegment(uint32_t(piece) * dosPieceBytes),
                            dosPieceBytes);
        if (written.failed || written.value != dosPieceBytes)
            return false;
    }
    return true;
}

// The part into workImage, then into the open file. On failure the file is
// closed and deleted, so no partial backup stays behind under that name.
bool fillBackupFile(uint16_t handle, const char* name) {
    readFlashPart();
    if (!writeWorkImage(handle)) {
        dos().closeFile(handle);
        dos().deleteFile(name);
        return false;
    }
    dos().closeFile(handle);
    return true;
}

void writeNewBackup() {
    const char* name = programState.backupName;
    const DosResult created = dos().createFile(name);
    if (created.failed || !fillBackupFile(created.value, name)) {
        showResult(backupDiskErrorGroup);
        return;
    }
    showResult(backupDoneGroup);
}

bool isDirectoryEnd(char c) { return c == '\\' || c == '/' || c == ':'; }

// The directory of backupName, up to and including its last separator or the
// drive's colon; empty for the current directory. Room is left for the name
// that DOS appends.
void copyDirectoryPart(const char* name, char* path) {
    uint16_t length = 0;
    for (uint16_t i = 0; i < nameCapacity && name[i] != 0; ++i)
        if (isDirectoryEnd(name[i]))
            length = i + 1;
    for (uint16_t i = 0; i < length; ++i)
        path[i] = name[i];
    for (uint16_t i = length; i < uniquePathBytes; ++i)
        path[i] = 0;
}

// The old backup is given up only once its replacement is complete on disk:
// the new copy goes to a fresh file next to it and then takes over the name.
// DOS renames only onto a free name, so a file that cannot be deleted (read
// only) makes the rename fail and stays as it was.
bool replaceBackup() {
    const char* oldName = programState.backupName;
    char newName[uniquePathBytes];
    copyDirectoryPart(oldName, newName);
    const DosResult created = dos().createUniqueFile(newName);
    if (created.failed || !fillBackupFile(created.value, newName))
        return false;
    dos().deleteFile(oldName);
    if (!dos().renameFile(newName, oldName)) {
        dos().deleteFile(newName);
        return false;
    }
    return true;
}

void overwriteBackup() {
    showResult(replaceBackup() ? backupDoneGroup : backupDiskErrorGroup);
}

// The file exists: ask before anything is written.
bool overwriteAccepted() {
    clearRow(statusRow);
    const ScreenPos answerAt = drawItem(overwriteQuestionItem);
    const bool yes = confirmYes(answerAt);
    clearRow(statusRow);
    return yes;
}

}  // namespace

void runBackup() {
    if (!openOperation(programState.backupName, backupConfirmGroup))
        return;
    const DosResult probe = dos().openRead(programState.backupName);
    if (!probe.failed) {
        dos().closeFile(probe.value);
        if (!overwriteAccepted())
            return;
        drawItem(pleaseWaitItem);
        overwriteBackup();
    } else if (probe.value == dosErrorFileNotFound) {
        writeNewBackup();
    } else {
        showResult(backupDiskErrorGroup);
    }
}
