// Flat real mode through the platform's descriptor load, and the cache flush.
#include "board/flat_access.h"

#include "platform/binding.h"

uint8_t flatDescriptorTable[16] = {
    0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,   // limit, base, unused
    0xFF, 0xFF, 0x00, 0x00, 0x00, 0x93, 0x8F, 0x00,   // selector 8: data, base 0, 4 GiB
};

void enterFlatAccess() {
    BoundMachine& port = machine();
    port.interruptsOff();
    port.setUpFlatAccess(flatDescriptorTable);
}

void flushCaches() { machine().flushCaches(); }
