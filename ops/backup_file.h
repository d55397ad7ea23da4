// SPDX-License-Identifier: GPL-2.0-or-later
// The backup file on the disk: the part written in full under a name DOS
// makes in the backup's folder, and only then put on backupName, so that the
// name never holds a partial copy.
#pragma once

// Both write workImage, which holds the part as readFlashPart proved it.

// backupName holds no file: the new copy takes it.
bool writeFirstBackup();

// backupName holds the old backup: the new copy takes its place, with a
// complete backup on the disk at every step.
bool replaceBackup();
