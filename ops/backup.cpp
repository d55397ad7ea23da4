// Backup: the whole flash part into a 131,072-byte file, asking before an
// old backup of that name is replaced.
#include "ops/backup.h"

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

void runBackup() {
    if (!openOperation(programState.backupName, backupConfirmGroup))
        return;
    const DosResult probe = openFileOnly(programState.backupName);
    bool done;
    if (!probe.failed) {
        dos().closeFile(probe.value);
        if (!overwriteAccepted())
            return;
        drawItem(pleaseWaitItem);
        done = replaceBackup();
    } else {
        done = probe.value == dosErrorFileNotFound && writeFirstBackup();
    }
    showResult(done ? backupDoneGroup : backupDiskErrorGroup);
}
