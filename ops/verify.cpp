// SPDX-License-Identifier: GPL-2.0-or-later
// Verify: a file of 64 to 128 KiB against the top of the flash part.
#include "ops/verify.h"

#include "board/flash.h"
#include "console/panels.h"
#include "console/program_state.h"
#include "ops/transfer.h"

namespace {

enum : uint32_t { verifyMinBytes = 0x10000, verifyMaxBytes = flashBytes };

bool verifySizeFits(uint32_t size) { return size >= verifyMinBytes && size <= verifyMaxBytes; }

// A file of the wrong size cannot match the part.
constexpr ImageFileRule verifyFileRule{verifySizeFits, &verifyNotFoundGroup,
                                       &verifyDiskErrorGroup, &verifyMismatchGroup};

}  // namespace

void runVerify() {
    if (!openOperation(programState.backupName, verifyConfirmGroup))
        return;
    if (!loadImageFile(programState.backupName, verifyFileRule))
        return;
    showResult(compareFlashTop() ? verifyEqualGroup : verifyMismatchGroup);
}
