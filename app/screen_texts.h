// SPDX-License-Identifier: GPL-2.0-or-later
// The texts of the risk-acceptance screen, the title box and the menu.
#pragma once
#include <stdint.h>
#include "console/screen.h"

struct BannerTable {
    uint16_t count;
    const BannerLine* lines;
};

extern const BannerTable riskBanner;

// The title box and, inside it, titleGroup.
enum : uint8_t { titleBoxTop = 2, titleBoxBottom = 8, titleBoxLeft = 18, titleBoxRight = 61 };
extern const TextGroup titleGroup;
extern const TextGroup menuGroup;  // the labels and their descriptions
