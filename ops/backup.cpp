// SPDX-License-Identifier: GPL-2.0-or-later
// Backup: the whole flash part into a 131,072-byte file, asking before an
// old backup of that name is replaced.
#include "ops/backup.h"

#include "board/flash.h"
#include "console/panels.h"
#include "console/program_state.h"
#include "console/screen_rows.h"
#include "ops/backup_file.h"
#include "ops/transfer.h"
#include "platform/binding.h"

namespace {

// The file exists: ask before anything is written.
bool overwriteAccepted() {
    clearRow(statusRow);
    const ScreenPos answerAt = drawItem(overwriteQuestionItem);
    const bool yes = confirmYes(answerAt);
    clearRow(statusRow);
    return yes;
}

}  // namespace

// The part is read, and proven by a second read, before anything is
// created: a part that never reads the same twice leaves the disk as it was,
// and the panel says the part does not match what a file could hold.
void runBackup() {
    if (!openOperation(programState.backupName, backupConfirmGroup))
        return;
    const DosResult probe = openFileOnly(programState.backupName);
    if (!probe.failed) {
        dos().closeFile(probe.value);
        if (!overwriteAccepted())
            return;
        drawItem(pleaseWaitItem);
    }
    const TextGroup* result = &backupDiskErrorGroup;
    if (!probe.failed || probe.value == dosErrorFileNotFound) {
        if (!readFlashPart())
            result = &verifyMismatchGroup;
        else if (probe.failed ? writeFirstBackup() : replaceBackup())
            result = &backupDoneGroup;
    }
    showResult(*result);
}
