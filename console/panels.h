// SPDX-License-Identifier: GPL-2.0-or-later
// Prompts and result panels, from the prompt row down to the acknowledgement row.
#pragma once
#include "console/screen.h"

// The opening every operation shares: the name, the confirmation and
// "Please Wait...". False when the user cancelled at either question.
bool openOperation(char* name, const TextGroup& confirmGroup);
bool askFileName(char* buffer);            // accepted with a non-empty name
bool confirmStart(const TextGroup& group);  // yes on Y or y
bool confirmYes(ScreenPos pos);
void showResult(const TextGroup& group);

extern const TextItem fileNameLabelItem;     // "Filename:"
extern const TextItem pleaseWaitItem;         // "Please Wait..."
extern const TextItem overwriteQuestionItem;  // "Backup file already exists.  Overwrite? (y/n) "

extern const TextGroup backupConfirmGroup;
extern const TextGroup verifyConfirmGroup;
extern const TextGroup uploadConfirmGroup;

// Result groups: "Result:", the message, the acknowledgement line.
extern const TextGroup backupDoneGroup;        // "Backup completed successfully."
extern const TextGroup backupDiskErrorGroup;   // "Disk error.  Backup file not generated."
extern const TextGroup verifyEqualGroup;       // "Flash compared OK with backup file."
extern const TextGroup verifyMismatchGroup;    // "Failure!  Backup file does NOT match Flash image."
extern const TextGroup verifyDiskErrorGroup;   // "Disk error.  Compare was not completed."
extern const TextGroup verifyNotFoundGroup;    // "Incomplete.  Backup file cannot be found."
extern const TextGroup uploadSuccessGroup;     // "Success.  The new BIOS is installed in Flash."
extern const TextGroup uploadDiskErrorGroup;   // "Disk error.  The BIOS was not installed."
extern const TextGroup uploadSizeWrongGroup;   // "Not installed.  BIOS filesize is wrong."
extern const TextGroup uploadUnchangedGroup;   // "Not installed.  Original bios image unchanged."
extern const TextGroup uploadNotFoundGroup;    // "Not installed.  BIOS file cannot be found."
extern const TextGroup uploadNotRestoredGroup; // "Not installed.  Flash NOT restored - do not reboot!"
