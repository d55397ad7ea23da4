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
extern const TextGroup menuGroup;
extern const TextItem* const menuItems[4];  // the labels of menuGroup, by entry
extern const TextItem helpLine;
