// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <stdint.h>

void runUpload();

enum : uint32_t {
    // Programming only clears bits and the restoration never erases, so once a
    // pass has failed the next can only mend bytes that merely lost a race;
    // a bit stuck at 0 would keep the machine frozen for ever.
    restorePassLimit = 4,
    // The part erases a block by programming it to zeros first, so an erase
    // that fails part way (a worn block, a Vpp sag) can leave zeros that no
    // programming takes back: the block is erased again before the
    // restoration. A sag that passed is gone by the next try; a block the
    // part refuses (locked, Vpp off) is untouched and fails again at once.
    eraseRetryLimit = 3,
};

// The size rule for a BIOS image file: a whole number of KiB, 1 KiB to the part's size.
bool imageSizeAcceptable(uint32_t size);

enum class InstallOutcome : uint8_t {
    installed,    // the part holds workImage as aligned
    restored,     // the part holds savedImage again
    notRestored,  // the restoration gave up with the part still different
    untouched,    // no two reads of the part agreed, so nothing was erased
};

// Returns with the window closed, the part in read-array mode and interrupts off.
InstallOutcome installImage();

