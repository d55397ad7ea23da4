// SPDX-License-Identifier: GPL-2.0-or-later
// The board's text screen: 80 by 25 cells of a character and an attribute, in
// the text memory of the monochrome adapter in video mode 7 and of the colour
// adapter in every other mode. The adapters' CRT controllers are sim/board/crtc.h.
#pragma once
#include <cstdint>

namespace sim {

enum : uint32_t {
    textColumns = 80,
    textRows = 25,
    textCells = textColumns * textRows,
    monoTextMemory = 0xB0000,
    colourTextMemory = 0xB8000,
    textMemoryEnd = 0xC0000,  // the end of the colour adapter's 32 KiB
};

enum : uint8_t { monoVideoMode = 7 };

constexpr bool isMonoMode(uint8_t videoMode) { return videoMode == monoVideoMode; }

constexpr uint32_t textMemoryOf(uint8_t videoMode) {
    return isMonoMode(videoMode) ? monoTextMemory : colourTextMemory;
}

}  // namespace sim
