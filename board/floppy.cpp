// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/floppy.h"

#include "platform/binding.h"

void stopFloppyControllers() {
    BoundMachine& port = machine();
    port.portOut8(floppyPrimaryDor, floppyHoldInReset);
    port.portOut8(floppySecondaryDor, floppyHoldInReset);
}
