// SPDX-License-Identifier: GPL-2.0-or-later
// Flat real mode through the platform's descriptor load, and the cache flush.
#include "board/flat_access.h"

#include "platform/binding.h"

FlatDescriptorTable flatDescriptorTable = flatTableImage;

void enterFlatAccess() {
    BoundMachine& port = machine();
    port.interruptsOff();
    port.setUpFlatAccess(flatDescriptorTable.bytes);
}

void flushCaches() { machine().flushCaches(); }
