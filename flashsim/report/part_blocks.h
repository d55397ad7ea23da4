// SPDX-License-Identifier: GPL-2.0-or-later
// The part's blocks as the tool's reports name them: "main", "parameter",
// "boot", with their offsets ("boot 0x1E000-0x1FFFF"); and the part that an
// upload of a file leaves.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/board/board_config.h"
#include "sim/board/flash_part.h"
#include "flashsim/report/text_figures.h"

namespace flashsim {

inline const char* blockKindName(sim::flash::BlockKind kind) {
    switch (kind) {
    case sim::flash::BlockKind::main: return "main";
    case sim::flash::BlockKind::parameter: return "parameter";
    case sim::flash::BlockKind::boot: return "boot";
    }
    return "?";
}

// The blocks of the part that the board carries unless told otherwise.
inline const std::vector<sim::flash::Block>& partBlocks() {
    return sim::flash::blockLayout(static_cast<uint8_t>(sim::BoardConfig{}.partId >> 8));
}

inline const sim::flash::Block* blockHolding(uint32_t offset) {
    for (const sim::flash::Block& block : partBlocks())
        if (offset >= block.start && offset - block.start < block.size) return &block;
    return nullptr;
}

// Part offsets first to last: "0x1E000-0x1FFFF".
inline std::string offsetRange(uint32_t first, uint32_t last) {
    return hexFigure(first, 5) + "-" + hexFigure(last, 5);
}

inline std::string blockName(const sim::flash::Block& block) {
    return std::string(blockKindName(block.kind)) + " " +
           offsetRange(block.start, block.start + block.size - 1);
}

// The part after a successful upload of `file`: the file at the top, 0xFF below.
inline std::vector<uint8_t> partAfterUpload(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> part(sim::flash::partBytes, 0xFF);
    std::copy(file.begin(), file.end(), part.end() - static_cast<std::ptrdiff_t>(file.size()));
    return part;
}

}  // namespace flashsim
