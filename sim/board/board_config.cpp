// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/board/board_config.h"

#include "platform/bios_data_area.h"
#include "sim/board/text_screen.h"

namespace sim {

void useMonochromeAdapter(BoardConfig& config) {
    config.equipment |= equipmentMonochrome;
    config.videoMode = monoVideoMode;
}

}  // namespace sim
