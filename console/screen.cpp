// SPDX-License-Identifier: GPL-2.0-or-later
// Direct writes into text video memory, and the cursor hidden.
#include "console/screen.h"

#include "console/crtc.h"
#include "console/program_state.h"
#include "platform/binding.h"

namespace {

enum : uint8_t {
    boxUpperLeft = 0xDA,
    boxUpperRight = 0xBF,
    boxLowerLeft = 0xC0,
    boxLowerRight = 0xD9,
    boxHorizontal = 0xC4,
    boxVertical = 0xB3,
};

uint8_t resolveAttribute(DrawFlags flags, uint8_t attribute) {
    if (!(flags & drawNormal)) return attribute;
    return (flags & drawHighlightBit) ? programState.highlightAttr : programState.normalAttr;
}

ScreenPos posOf(uint16_t cell) {
    return screenPos(static_cast<uint8_t>(cell / screenColumns),
                     static_cast<uint8_t>(cell % screenColumns));
}

void putCell(uint16_t cell, uint8_t character, uint8_t attribute) {
    machine().videoCell(programState.videoSegment, cell, character, attribute);
}

}  // namespace

// Strings from the constant tables and from the caller's memory are both
// plain pointers here, so drawCallerString needs no separate path.
ScreenPos drawText(ScreenPos pos, DrawFlags flags, uint8_t attribute, LpString text) {
    uint8_t resolved = resolveAttribute(flags, attribute);
    uint16_t cell = cellOf(pos);
    uint8_t length = text[0];
    for (uint8_t i = 1; i <= length; ++i) putCell(cell++, text[i], resolved);
    return posOf(cell);
}

ScreenPos fillCells(ScreenPos pos, DrawFlags flags, uint8_t attribute, uint8_t character,
                    uint16_t count) {
    uint8_t resolved = resolveAttribute(flags, attribute);
    uint16_t cell = cellOf(pos);
    for (uint16_t i = 0; i < count; ++i) putCell(cell++, character, resolved);
    return posOf(cell);
}

ScreenPos clearScreen() {
    return fillCells(screenPos(0, 0), drawNormal, 0, spaceCharacter, screenCells);
}

ScreenPos drawBox(ScreenPos topLeft, ScreenPos bottomRight) {
    uint8_t top = topLeft >> 8, left = topLeft & 0xFF;
    uint8_t bottom = bottomRight >> 8, right = bottomRight & 0xFF;
    uint16_t inner = static_cast<uint16_t>(right - left - 1);

    ScreenPos next = fillCells(topLeft, drawNormal, 0, boxUpperLeft, 1);
    next = fillCells(next, drawNormal, 0, boxHorizontal, inner);
    fillCells(next, drawNormal, 0, boxUpperRight, 1);
    for (uint8_t row = top + 1; row < bottom; ++row) {
        fillCells(screenPos(row, left), drawNormal, 0, boxVertical, 1);
        fillCells(screenPos(row, right), drawNormal, 0, boxVertical, 1);
    }
    next = fillCells(screenPos(bottom, left), drawNormal, 0, boxLowerLeft, 1);
    next = fillCells(next, drawNormal, 0, boxHorizontal, inner);
    return fillCells(next, drawNormal, 0, boxLowerRight, 1);
}

void hideCursor() { setCursorCell(screenCells); }

ScreenPos drawItem(const TextItem& item, DrawFlags flags) {
    return drawText(item.pos, flags, 0, item.text);
}

ScreenPos drawGroup(const TextGroup& group) {
    ScreenPos next = 0;
    for (int8_t i = 0; i < group.count; ++i) next = drawItem(*group.items[i], drawNormal);
    return next;
}

void clearRow(uint8_t row) {
    fillCells(screenPos(row, 1), drawNormal, 0, spaceCharacter, screenColumns - 2);
}

void flushKeyboard() {
    BoundDos& bios = dos();
    while (bios.keyWaiting()) bios.readKey();
}

KeyCode waitKey() {
    flushKeyboard();
    return dos().readKey();
}
