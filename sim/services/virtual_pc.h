// SPDX-License-Identifier: GPL-2.0-or-later
// One powered-on virtual PC: the board with the simulated BIOS and DOS on it
// and the keystroke script. Both runners (native and emulated) drive it.
#pragma once
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "sim/services/bios.h"
#include "sim/board/board.h"
#include "sim/services/disk_fault.h"
#include "sim/services/dos.h"
#include "sim/services/hex.h"
#include "sim/services/keyscript.h"

namespace sim {

struct VirtualPc {
    VirtualPc(const BoardConfig& config, const std::filesystem::path& disk,
              std::vector<DiskFault> diskFaults, std::vector<KeyToken> keys,
              std::optional<FloppyDrive> floppy = std::nullopt);

    BoardConfig config;
    Board board;
    SimBios bios;
    SimDos dos;
    KeyFeeder feeder;

    // Top of DOS's memory block for a program whose first image buffer starts
    // at workImage (linear): the --spare-paras rule, else the memory top. A top past
    // paragraph 0xFFFF has no segment to name it: std::invalid_argument.
    uint16_t memoryTop(uint32_t workImage) const {
        constexpr uint32_t lastSegment = 0xFFFF;
        if (!config.spareParas) return config.memoryTop;
        const uint32_t top = (workImage >> 4) + *config.spareParas;
        if (top > lastSegment)
            throw std::invalid_argument(
                "--spare-paras 0x" + hex(*config.spareParas, 4) + " ends DOS's memory block past " +
                "paragraph 0xFFFF (the first image buffer starts at paragraph 0x" +
                hex(workImage >> 4, 4) + ")");
        return static_cast<uint16_t>(top);
    }
};

}  // namespace sim
