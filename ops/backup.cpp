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

// The part into workImage, then into the open file, and the file closed.
// On a failed write or close the file is deleted: it is no good backup.
bool fillBackupFile(uint16_t handle, const char* name) {
    readFlashPart();
    const bool written = writeWorkImage(handle);
    if (dos().closeFile(handle) && written)
        return true;
    dos().deleteFile(name);
    return false;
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

// The two fresh files of a replacement, the new copy and the name the old
// copy moves aside onto, share one buffer: the backup's directory, then the
// name DOS made for the one in use; the other one's name waits in spare.
// One buffer, not two, keeps the road within the program's small stack.
struct FreshNames {
    char path[uniquePathBytes];
    char spare[uniqueNameRoom];
    uint16_t nameAt;
    bool asideInPath;
};

// The directory of backupName, up to and including its last separator or the
// drive's colon; empty for the current directory. Both names are empty.
void startFreshNames(FreshNames& names) {
    const char* name = programState.backupName;
    uint16_t length = 0;
    for (uint16_t i = 0; i < nameCapacity && name[i] != 0; ++i)
        if (isDirectoryEnd(name[i]))
            length = i + 1;
    for (uint16_t i = 0; i < length; ++i)
        names.path[i] = name[i];
    names.path[length] = 0;
    names.spare[0] = 0;
    names.nameAt = length;
    names.asideInPath = false;
}

// The full name of the new copy, or of the aside copy.
const char* freshName(FreshNames& names, bool aside) {
    if (names.asideInPath != aside) {
        for (uint16_t i = 0; i < uniqueNameRoom; ++i) {
            const char c = names.path[names.nameAt + i];
            names.path[names.nameAt + i] = names.spare[i];
            names.spare[i] = c;
        }
        names.asideInPath = aside;
    }
    return names.path;
}

// A fresh file made by DOS in the backup's directory, under the new or the
// aside name.
bool createFresh(FreshNames& names, bool aside, uint16_t& handle) {
    freshName(names, aside);
    const DosResult created = dos().createUniqueFile(names.path);
    handle = created.value;
    return !created.failed;
}

// The old copy moves aside onto a second fresh name, freed just before, as
// DOS renames only onto a free name. A read-only file does not move.
bool moveAside(const char* name, FreshNames& names) {
    BoundDos& d = dos();
    uint16_t handle;
    if (!createFresh(names, true, handle))
        return false;
    d.closeFile(handle);
    d.deleteFile(names.path);
    return d.renameFile(name, names.path);
}

// A complete backup stays on the disk at every step: the new copy is written
// in full beside the old one, the old one moves aside, the new one takes the
// name, and only then the old one goes. When the name cannot be taken the old
// copy goes back; when even that fails both copies stay, under their fresh
// names. Kept out of runBackup, so its names are on the stack only here.
[[gnu::noinline]] bool replaceBackup() {
    BoundDos& d = dos();
    const char* name = programState.backupName;
    FreshNames names;
    uint16_t handle;
    startFreshNames(names);
    if (!createFresh(names, false, handle) || !fillBackupFile(handle, names.path))
        return false;
    bool replaced = false;
    if (moveAside(name, names)) {
        replaced = d.renameFile(freshName(names, false), name);
        if (!replaced && !d.renameFile(freshName(names, true), name))
            return false;
    }
    // The copy that is not under the name goes.
    d.deleteFile(freshName(names, replaced));
    return replaced;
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
