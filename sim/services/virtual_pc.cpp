// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/services/virtual_pc.h"

namespace sim {

VirtualPc::VirtualPc(const BoardConfig& boardConfig, const std::filesystem::path& disk,
                     std::vector<DiskFault> diskFaults, std::vector<KeyToken> keys,
                     std::optional<FloppyDrive> floppy)
    : config(boardConfig),
      board(config),
      bios(board),
      dos(board, bios, disk, std::move(diskFaults), std::move(floppy)),
      feeder(board, bios, std::move(keys)) {
    bios.setKeyFeeder(&feeder);
    board.setKeyFeeder(&feeder);
    bios.powerOn(config.equipment, config.videoMode);
    dos.powerOnVectors();
}

}  // namespace sim
