// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/board/crtc.h"

namespace sim {

using namespace crtc;

uint8_t Crtc::readData() const { return index_ < registerCount ? regs_[index_] : 0xFF; }

void Crtc::writeData(uint8_t value) {
    if (index_ < registerCount) regs_[index_] = value;
}

uint16_t Crtc::cursorCell() const {
    return static_cast<uint16_t>(regs_[regCursorHigh] << 8 | regs_[regCursorLow]);
}

uint16_t Crtc::cursorShape() const {
    return static_cast<uint16_t>(regs_[regCursorStart] << 8 | regs_[regCursorEnd]);
}

void Crtc::setCursorCell(uint16_t cell) {
    regs_[regCursorHigh] = static_cast<uint8_t>(cell >> 8);
    regs_[regCursorLow] = static_cast<uint8_t>(cell);
}

void Crtc::setCursorShape(uint16_t shape) {
    regs_[regCursorStart] = static_cast<uint8_t>(shape >> 8);
    regs_[regCursorEnd] = static_cast<uint8_t>(shape);
}

}  // namespace sim
