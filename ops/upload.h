#pragma once
#include <stdint.h>

void runUpload();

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

