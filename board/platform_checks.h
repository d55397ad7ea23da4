#pragma once
#include <stdint.h>
#include "console/screen.h"

// Null when every check passed, else the group that explains the first failure.
const TextGroup* runPlatformChecks();

enum : uint32_t { bridgeIdentity = 0x122E8086 };    // 82371FB PCI-ISA bridge
enum : uint16_t {
    flashIdentity28F001 = 0x9489,   // device code high, manufacturer low
    noDeviceVendor = 0xFFFF,
    imageBufferParagraphs = 0x4000,
};

// The refusal messages, from the prompt row down.
extern const TextGroup protectedModeGroup;
extern const TextGroup lowMemoryGroup;
extern const TextGroup wrongBridgeGroup;
extern const TextGroup wrongFlashGroup;
extern const TextGroup extraDeviceGroup;
