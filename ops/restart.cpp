// SPDX-License-Identifier: GPL-2.0-or-later
// The end of a successful upload: floppies stopped, CMOS cleared, a key at
// the 8042, a full reset. Interrupts stay off from the upload on, so the key
// stays in the controller's output buffer where the wait sees it.
#include "ops/restart.h"

#include "board/cmos.h"
#include "board/floppy.h"
#include "board/kbc8042.h"
#include "board/pci_config.h"
#include "console/panels.h"
#include "console/screen_rows.h"

void restartMachine() {
    clearRow(statusRow);
    drawGroup(uploadSuccessGroup);
    stopFloppyControllers();
    clearCmos();
    drainKbc();
    waitKbcKey();
    resetMachine();
}
