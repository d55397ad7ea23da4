#pragma once
#include <stdint.h>
#include "console/screen.h"

void runUpload();

enum class InstallOutcome : uint8_t {
    installed,    // the part holds workImage as aligned
    restored,     // the part holds savedImage again
    notRestored,  // the restoration gave up with the part still different
};

// Returns with the window closed, the part in read-array mode and interrupts off.
InstallOutcome installImage();

// The result panels of the file work and of success, indexed by outcome.
enum : uint8_t {
    uploadPanelNotFound = 0,
    uploadPanelDiskError = 1,
    uploadPanelSizeWrong = 2,
    uploadPanelSuccess = 3,
    uploadPanelCount = 4,
};
extern const TextGroup* const uploadResultGroups[uploadPanelCount];
