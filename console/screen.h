// SPDX-License-Identifier: GPL-2.0-or-later
// Direct text-mode output from tables of positioned, length-prefixed strings.
#pragma once
#include <stdint.h>
#include "platform/dos_bios.h"

enum : uint16_t { screenColumns = 80, screenRows = 25, screenCells = screenColumns * screenRows };

typedef uint16_t ScreenPos;  // column in the low byte, row in the high byte
constexpr ScreenPos screenPos(uint8_t row, uint8_t column) {
    return static_cast<ScreenPos>((row << 8) | column);
}
constexpr uint16_t cellOf(ScreenPos pos) {
    return static_cast<uint16_t>((pos >> 8) * screenColumns + (pos & 0xFF));
}

typedef uint8_t DrawFlags;
enum : DrawFlags {
    drawExplicit = 0x00,
    drawNormal = 0x08,
    drawHighlightBit = 0x10,
    drawHighlight = 0x18,
    drawCallerString = 0x80,
};

// A length-prefixed string: one length byte n (1 to 255), then n CP437 bytes.
typedef const uint8_t* LpString;

struct TextItem {
    ScreenPos pos;
    LpString text;
};

struct TextGroup {
    int8_t count;
    const TextItem* const* items;
};

struct BannerLine {
    uint8_t monoAttr;
    uint8_t colourAttr;
    ScreenPos pos;
    LpString text;
};

enum : uint8_t { spaceCharacter = ' ' };  // what a cleared cell holds

ScreenPos drawText(ScreenPos pos, DrawFlags flags, uint8_t attribute, LpString text);
ScreenPos fillCells(ScreenPos pos, DrawFlags flags, uint8_t attribute, uint8_t character,
                    uint16_t count);
ScreenPos clearScreen();
ScreenPos drawBox(ScreenPos topLeft, ScreenPos bottomRight);
void hideCursor();
ScreenPos drawItem(const TextItem& item, DrawFlags flags = drawNormal);
ScreenPos drawGroup(const TextGroup& group);
void clearRow(uint8_t row);
void flushKeyboard();
KeyCode waitKey();
