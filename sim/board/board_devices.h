// SPDX-License-Identifier: GPL-2.0-or-later
// What a Board is made of; for the board's own code and for tests that need
// to look inside one device.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sim/board/board.h"
#include "sim/board/cmos.h"
#include "sim/board/crtc.h"
#include "sim/board/floppy.h"
#include "sim/board/flash_part.h"
#include "sim/board/kbc8042.h"
#include "sim/board/pci_bridge.h"

namespace sim {

struct Board::Devices {
    explicit Devices(const BoardConfig& config);

    BoardConfig config;
    BoardCounts counts;  // before the part, which counts into it
    std::vector<uint8_t> ram;
    std::vector<uint8_t> extendedRam;  // above 1 MiB; empty until first written
    FlashPart flash;
    PciBridge bridge;
    Kbc8042 kbc;
    KeyPollDetector keyPolls;
    Cmos cmos;
    FloppyControllers floppy;
    Crtc monoCrtc;
    Crtc colourCrtc;

    bool interrupts = true;
    uint8_t xbcsWhenInterruptsWentOff = 0;
    bool flat = false;
    RunEnd ended = RunEnd::running;
    int exitCode = 0;
    std::vector<std::string> violations;
    uint64_t maxSteps = UINT64_MAX;
    uint64_t microseconds = 0;
    std::function<void()> keyWait;
    std::FILE* trace = nullptr;
};

}  // namespace sim
