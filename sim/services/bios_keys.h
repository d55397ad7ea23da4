// SPDX-License-Identifier: GPL-2.0-or-later
// The BIOS's key codes of a US keyboard (scan code high, character low): the
// one table the keystroke script and the interactive terminal both type from.
#pragma once
#include <cstdint>

namespace sim {

enum : uint16_t {
    keyEsc = 0x011B,
    keyEnter = 0x1C0D,
    keyKeypadEnter = 0xE00D,
    keyTab = 0x0F09,
    keyBackspace = 0x0E08,
    keyCtrlBackspace = 0x0E7F,
    keySpace = 0x3920,
    keyCtrlHome = 0x7700,
    keyCtrlEnd = 0x7500,
};

// The cursor block's scan codes, shared by its keypad and its grey form.
enum : uint8_t {
    scanUp = 0x48,
    scanDown = 0x50,
    scanLeft = 0x4B,
    scanRight = 0x4D,
    scanHome = 0x47,
    scanEnd = 0x4F,
    scanPageUp = 0x49,
    scanPageDown = 0x51,
    scanInsert = 0x52,
    scanDelete = 0x53,
};

// One printable ASCII character (0x20 to 0x7E), Shift applied; 0 for any
// other byte.
uint16_t keyCodeOfChar(char c);
// Ctrl with a letter (either case): the letter's scan code, control
// character 1 to 26.
uint16_t ctrlLetterCode(char letter);
// A cursor-block key: the keypad form has character 0x00, the grey form 0xE0.
uint16_t cursorKeyCode(uint8_t scan, bool grey);
// Keypad digits 0 to 9 with Num Lock on.
uint16_t keypadDigitCode(int digit);
// F1 to F12.
uint16_t functionKeyCode(int n);

}  // namespace sim
