// One powered-on virtual PC: the board with the simulated BIOS and DOS on it
// and the keystroke script. Both runners (native and emulated) drive it.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "sim/bios.h"
#include "sim/board.h"
#include "sim/dos.h"
#include "sim/keyscript.h"

namespace sim {

struct VirtualPc {
    VirtualPc(const BoardConfig& config, const std::filesystem::path& disk,
              std::vector<KeyToken> keys);

    BoardConfig config;
    Board board;
    SimBios bios;
    SimDos dos;
    KeyFeeder feeder;

    // Top of DOS's memory block for a program whose first image buffer starts
    // at workImage (linear): the --spare-paras rule, else 0xA000.
    uint16_t memoryTop(uint32_t workImage) const {
        constexpr uint16_t conventionalTop = 0xA000;
        if (!config.spareParas) return conventionalTop;
        return static_cast<uint16_t>((workImage >> 4) + *config.spareParas);
    }
};

}  // namespace sim
