// SPDX-License-Identifier: GPL-2.0-or-later
// The CRT controllers of the monochrome (0x3B4/0x3B5) and colour (0x3D4/0x3D5)
// adapters: an index register and the registers behind it, of which the
// cursor shape and cursor location ones matter here.
#pragma once
#include <array>
#include <cstdint>

namespace sim {

namespace crtc {

enum : uint16_t {
    portMonoIndex = 0x3B4,
    portMonoData = 0x3B5,
    portColourIndex = 0x3D4,
    portColourData = 0x3D5,
};

enum : uint8_t {
    regCursorStart = 0x0A,
    regCursorEnd = 0x0B,
    regCursorHigh = 0x0E,
    regCursorLow = 0x0F,
    registerCount = 0x19,  // the VGA's 25 registers
};

}  // namespace crtc

class Crtc {
public:
    uint8_t readIndex() const { return index_; }
    void writeIndex(uint8_t value) { index_ = value; }
    uint8_t readData() const;
    void writeData(uint8_t value);

    uint16_t cursorCell() const;
    uint16_t cursorShape() const;  // start register high, end register low
    void setCursorCell(uint16_t cell);
    void setCursorShape(uint16_t shape);

private:
    std::array<uint8_t, crtc::registerCount> regs_{};
    uint8_t index_ = 0;
};

}  // namespace sim
