// The texts of the risk-acceptance screen, the title box and the menu.
#pragma once
#include <stdint.h>
#include "console/screen.h"

struct BannerTable {
    uint16_t count;
    const BannerLine* const* lines;
};

extern const BannerTable riskBanner;

extern const TextGroup titleGroup;
extern const TextGroup menuGroup;  // the labels and their descriptions
