// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/cmos.h"

#include "platform/binding.h"

void clearCmos() {
    for (uint16_t reg = cmosFirstCleared; reg <= cmosLastCleared; ++reg) {
        if (reg == cmosCentury)
            continue;
        pacedOut8(cmosIndexPort, static_cast<uint8_t>(reg | cmosNmiMask));
        pacedOut8(cmosDataPort, 0);
    }
}
