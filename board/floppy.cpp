#include "board/floppy.h"

#include "platform/binding.h"

void stopFloppyControllers() {
    BoundMachine& port = machine();
    port.portOut8(floppyPrimaryDor, floppyHoldInReset);
    port.portOut8(floppySecondaryDor, floppyHoldInReset);
}
