// SPDX-License-Identifier: GPL-2.0-or-later
// The display adapter's CRT controller (6845): an index port, the data port
// beside it, and the registers behind them. The program sets the cursor's
// cell there, on the adapter of the display profile in force.
#pragma once
#include <stdint.h>

enum : uint16_t {
    crtcMonoIndexPort = 0x3B4,
    crtcColourIndexPort = 0x3D4,
    crtcDataFromIndex = 1,  // each data port sits just above its index port
};
enum : uint8_t {
    crtcCursorStart = 0x0A,  // the cursor shape's start line
    crtcCursorEnd = 0x0B,    // and its end line
    crtcCursorHigh = 0x0E,   // the cursor's cell, high byte
    crtcCursorLow = 0x0F,    // and low byte
};

// Puts the cursor on cell (screenCells hides it); interrupts stay off across
// both index/data pairs, so that nothing else reaches the controller between
// selecting a register and writing it.
void setCursorCell(uint16_t cell);
