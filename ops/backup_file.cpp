// SPDX-License-Identifier: GPL-2.0-or-later
// The backup file's steps, in the order they happen: write the new copy,
// move the old one aside, put the new one on the name, delete the old one.
#include "ops/backup_file.h"

#include "board/flash.h"
#include "console/program_state.h"
#include "ops/transfer.h"
#include "platform/binding.h"

namespace {

enum : uint16_t { backupPieces = uint32_t(flashBytes) / uint32_t(dosPieceBytes) };

bool isDirectoryEnd(char c) { return c == '\\' || c == '/' || c == ':'; }

// The directory of backupName, up to and including its last separator;
// ".\" stands for the current one (after a drive's colon too), as DOS 5 and
// later make an empty path or a bare drive the root.
void copyBackupDirectory(char* path) {
    const char* name = programState.backupName;
    uint16_t length = 0;
    for (uint16_t i = 0; i < nameCapacity && name[i] != 0; ++i)
        if (isDirectoryEnd(name[i]))
            length = i + 1;
    for (uint16_t i = 0; i < length; ++i)
        path[i] = name[i];
    if (length == 0 || name[length - 1] == ':') {
        path[length++] = '.';
        path[length++] = '\\';
    }
    path[length] = 0;
}

// A new empty file in the backup's directory, under a name DOS makes and
// writes into path.
bool createFresh(char* path, uint16_t& handle) {
    copyBackupDirectory(path);
    const DosResult created = dos().createUniqueFile(path);
    handle = created.value;
    return !created.failed;
}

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

// workImage into a fresh file, closed. A copy whose write or close failed is
// no backup: it is deleted.
bool writeNewCopy() {
    char* path = programState.newCopyPath;
    uint16_t handle;
    if (!createFresh(path, handle))
        return false;
    const bool written = writeWorkImage(handle);
    if (dos().closeFile(handle) && written)
        return true;
    dos().deleteFile(path);
    return false;
}

// Onto a second fresh name, freed just before, as DOS renames only onto a
// free name.
bool moveOldAside() {
    char* aside = programState.asidePath;
    uint16_t handle;
    if (!createFresh(aside, handle))
        return false;
    dos().closeFile(handle);
    dos().deleteFile(aside);
    return dos().renameFile(programState.backupName, aside);
}

bool putNewOnName() { return dos().renameFile(programState.newCopyPath, programState.backupName); }

// DOS renames a read-only file as readily as any other, so the old backup is
// asked first whether DOS would write it: one that it would not stays as it is.
bool oldBackupWritable() {
    const DosResult opened = dos().openWrite(programState.backupName);
    if (opened.failed)
        return false;
    dos().closeFile(opened.value);  // nothing written: nothing to lose
    return true;
}

}  // namespace

bool writeFirstBackup() {
    if (!writeNewCopy())
        return false;
    if (putNewOnName())
        return true;
    dos().deleteFile(programState.newCopyPath);
    return false;
}

// When the new copy cannot take the name the old one goes back; when even
// that fails both copies stay, under their fresh names.
bool replaceBackup() {
    if (!oldBackupWritable() || !writeNewCopy())
        return false;
    if (!moveOldAside()) {
        dos().deleteFile(programState.newCopyPath);
        return false;
    }
    if (putNewOnName()) {
        dos().deleteFile(programState.asidePath);
        return true;
    }
    if (dos().renameFile(programState.asidePath, programState.backupName))
        dos().deleteFile(programState.newCopyPath);
    return false;
}
