// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <stdint.h>
#include "console/screen.h"

// Null when every check passed, else the group that explains the first failure.
const TextGroup* runPlatformChecks();

// The refusal messages, from the prompt row down.
extern const TextGroup protectedModeGroup;
extern const TextGroup lowMemoryGroup;
extern const TextGroup wrongBridgeGroup;
extern const TextGroup wrongFlashGroup;
extern const TextGroup extraDeviceGroup;
