#pragma once
#include <stdint.h>

void runUpload();

enum class InstallOutcome : uint8_t {
    installed,    // the part holds workImage as aligned
    restored,     // the part holds savedImage again
    notRestored,  // the restoration gave up with the part still different
};

// Returns with the window closed, the part in read-array mode and interrupts off.
InstallOutcome installImage();

