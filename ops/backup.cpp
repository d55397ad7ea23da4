// Backup: the whole flash part into a 131,072-byte file.
#include "ops/backup.h"

#include "board/flash.h"
#include "console/panels.h"
#include "console/program_state.h"
#include "console/screen_rows.h"
#include "ops/transfer.h"
#include "platform/binding.h"

namespace {

enum : uint16_t { backupPieces = uint32_t(flashBytes) / uint32_t(dosPieceBytes) };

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
// A file whose write or close failed is no good backup: it is deleted.
bool fillBackupFile(uint16_t handle, const char* name) {
    readFlashPart();
    const bool written = writeWorkImage(handle);
    if (dos().closeFile(handle) && written)
        return true;
    dos().deleteFile(name);
    return false;
}

// The file is created, and so cut to 0 bytes, before the part is read.
bool writeNewBackup() {
    const char* name = programState.backupName;
    const DosResult created = dos().createFile(name);
    return !created.failed && fillBackupFile(created.value, name);
}

bool isDirectoryEnd(char c) { return c == '\\' || c == '/' || c == ':'; }

// The directory of backupName, up to and including its last separator;
// ".\" stands for the current one (after a drive's colon too), as DOS 5 and
// later make an empty path or a bare drive the root. Both names are empty.
void startFreshNames(FreshNames& names) {
    const char* name = programState.backupName;
    uint16_t length = 0;
    for (uint16_t i = 0; i < nameCapacity && name[i] != 0; ++i)
        if (isDirectoryEnd(name[i]))
            length = i + 1;
    for (uint16_t i = 0; i < length; ++i)
        names.path[i] = name[i];
    if (length == 0 || name[length - 1] == ':') {
        names.path[length++] = '.';
        names.path[length++] = '\\';
    }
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
// DOS renames only onto a free name.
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
// names.
bool replaceWithNewCopy() {
    BoundDos& d = dos();
    const char* name = programState.backupName;
    FreshNames& names = programState.freshNames;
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

// DOS renames a read-only file as readily as any other, so the old backup is
// asked first whether DOS would write it: one that it would not stays as it is.
bool writable(const char* name) {
    const DosResult opened = dos().openWrite(name);
    if (opened.failed)
        return false;
    dos().closeFile(opened.value);  // nothing written: nothing to lose
    return true;
}

bool replaceBackup() { return writable(programState.backupName) && replaceWithNewCopy(); }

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
    bool done;
    if (!probe.failed) {
        dos().closeFile(probe.value);
        if (!overwriteAccepted())
            return;
        drawItem(pleaseWaitItem);
        done = replaceBackup();
    } else {
        done = probe.value == dosErrorFileNotFound && writeNewBackup();
    }
    showResult(done ? backupDoneGroup : backupDiskErrorGroup);
}
