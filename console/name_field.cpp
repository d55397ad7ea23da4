// SPDX-License-Identifier: GPL-2.0-or-later
// The one-line file name editor on the prompt row, with a 41-cell sideways-scrolling
// window over a name of up to 79 characters.
#include "console/name_field.h"

#include "console/crtc.h"
#include "console/key_codes.h"
#include "console/panels.h"
#include "console/screen.h"
#include "console/screen_rows.h"
#include "platform/binding.h"
#include "platform/bios_data_area.h"

namespace {

enum : uint8_t {
    windowWidth = 41,
    markerColumn = panelTextColumn - 1,
    overtypeStartLine = 1,
    charEnter = '\r',
    charEscape = '\x1B',
    charBackspace = '\b',
    firstPrintable = '!',
    lastPrintable = '\x7F',
};

struct NameFieldState {
    char* text;
    uint8_t capacity;
    uint16_t savedCursorShape;
    ScreenPos fieldPos;
    uint8_t keyFlags;
    uint8_t firstShown;
    uint8_t cursor;
    uint8_t width;               // with shown, a length-prefixed string
    uint8_t shown[windowWidth];
};

enum class Outcome : uint8_t { editing, accepted, cancelled };

uint8_t nameLength(const char* text) {
    uint8_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// Removes count characters from index on, the terminator moving along.
void removeRun(char* text, uint8_t index, uint8_t count) {
    uint8_t from = static_cast<uint8_t>(index + count);
    do {
        text[index] = text[from++];
    } while (text[index++] != 0);
}

void buildShown(NameFieldState& field, uint8_t from) {
    uint8_t i = 0;
    for (; i < windowWidth && field.text[from + i] != 0; ++i) field.shown[i] = field.text[from + i];
    for (; i < windowWidth; ++i) field.shown[i] = spaceCharacter;
}

void showWindow(NameFieldState& field) {
    buildShown(field, field.firstShown);
    drawText(field.fieldPos, drawCallerString | drawHighlight, 0, &field.width);
}

void placeCursor(const NameFieldState& field) {
    setCursorCell(static_cast<uint16_t>(cellOf(field.fieldPos) + field.cursor - field.firstShown));
}

// After the cursor has grown: keep it in the window's last cell.
bool applyScrollRule(NameFieldState& field) {
    if (field.cursor >= windowWidth && field.cursor - (windowWidth - 1) > field.firstShown) {
        field.firstShown = static_cast<uint8_t>(field.cursor - (windowWidth - 1));
        return true;
    }
    return false;
}

void moveRight(NameFieldState& field) {
    if (field.cursor == nameLength(field.text)) return;
    ++field.cursor;
    if (applyScrollRule(field)) showWindow(field);
    else placeCursor(field);
}

void moveLeft(NameFieldState& field) {
    if (field.cursor == 0) return;
    --field.cursor;
    if (field.cursor < field.firstShown) {
        field.firstShown = field.cursor;
        showWindow(field);
    } else {
        placeCursor(field);
    }
}

void moveHome(NameFieldState& field) {
    if (field.cursor == 0) return;
    field.cursor = 0;
    if (field.firstShown != 0) {
        field.firstShown = 0;
        showWindow(field);
    }
    placeCursor(field);
}

void deleteToStart(NameFieldState& field) {
    if (field.cursor == 0) return;
    removeRun(field.text, 0, field.cursor);
    field.cursor = 0;
    field.firstShown = 0;
    showWindow(field);
    placeCursor(field);
}

void moveEnd(NameFieldState& field) {
    uint8_t length = nameLength(field.text);
    if (field.cursor == length) return;
    field.cursor = length;
    if (applyScrollRule(field)) showWindow(field);
    placeCursor(field);
}

void deleteToEnd(NameFieldState& field) {
    if (field.cursor == nameLength(field.text)) return;
    field.text[field.cursor] = 0;
    showWindow(field);
}

void deleteAtCursor(NameFieldState& field) {
    if (field.cursor == nameLength(field.text)) return;
    removeRun(field.text, field.cursor, 1);
    showWindow(field);
}

void backspace(NameFieldState& field) {
    if (!(field.keyFlags & keyFlagInsert)) {
        moveLeft(field);
        return;
    }
    if (field.cursor == 0) return;
    --field.cursor;
    removeRun(field.text, field.cursor, 1);
    if (field.cursor < field.firstShown) field.firstShown = field.cursor;
    showWindow(field);
    placeCursor(field);
}

// The name never grows past capacity - 1 characters: at the last place the
// character replaces, and an insert drops a 79th character off the end.
void typeCharacter(NameFieldState& field, char character) {
    uint8_t lastIndex = static_cast<uint8_t>(field.capacity - 2);
    char* text = field.text;
    if (field.cursor > lastIndex) return;
    uint8_t length = nameLength(text);
    if (field.cursor == lastIndex) {
        text[lastIndex] = character;
        text[lastIndex + 1] = 0;
    } else if (field.cursor == length) {
        text[field.cursor] = character;
        text[field.cursor + 1] = 0;
    } else if (field.keyFlags & keyFlagInsert) {
        text[lastIndex] = 0;
        for (uint8_t i = nameLength(text) + 1; i > field.cursor; --i) text[i] = text[i - 1];
        text[field.cursor] = character;
    } else {
        text[field.cursor] = character;
    }
    ++field.cursor;
    applyScrollRule(field);
    showWindow(field);
    placeCursor(field);
}

bool handleNavigationKey(NameFieldState& field, KeyCode key) {
    bool ctrl = field.keyFlags & keyFlagCtrl;
    switch (key) {
    case keyRight: case keyGreyRight: moveRight(field); return true;
    case keyLeft: case keyGreyLeft: moveLeft(field); return true;
    case keyHome: case keyGreyHome: ctrl ? deleteToStart(field) : moveHome(field); return true;
    case keyCtrlHome: case keyGreyCtrlHome: deleteToStart(field); return true;
    case keyEnd: case keyGreyEnd: ctrl ? deleteToEnd(field) : moveEnd(field); return true;
    case keyCtrlEnd: case keyGreyCtrlEnd: deleteToEnd(field); return true;
    case keyDelete: case keyGreyDelete: deleteAtCursor(field); return true;
    default: return false;
    }
}

Outcome handleKey(NameFieldState& field, KeyCode key) {
    if (handleNavigationKey(field, key)) return Outcome::editing;
    uint8_t character = key & 0xFF;
    if (character == charEnter) return Outcome::accepted;
    if (character == charEscape) return Outcome::cancelled;
    if (character == charBackspace) backspace(field);
    else if (character == spaceCharacter) moveRight(field);
    else if (character >= firstPrintable && character <= lastPrintable)
        typeCharacter(field, static_cast<char>(character));
    return Outcome::editing;
}

// The cursor shape follows the BIOS's Insert state, sampled once a pass.
void followInsertState(NameFieldState& field) {
    uint8_t flags = machine().memRead8(biosKeyboardFlags);
    if ((flags ^ field.keyFlags) & keyFlagInsert) {
        uint16_t shape = (flags & keyFlagInsert)
                             ? field.savedCursorShape
                             : static_cast<uint16_t>((overtypeStartLine << 8) |
                                                     (field.savedCursorShape & 0xFF));
        dos().setCursorShape(shape);
    }
    field.keyFlags = flags;
}

void openField(NameFieldState& field, char* buffer, uint8_t capacity) {
    BoundMachine& port = machine();
    field.text = buffer;
    field.capacity = capacity;
    field.fieldPos = screenPos(promptRow, panelTextColumn);
    field.width = windowWidth;
    field.firstShown = 0;
    uint8_t length = nameLength(buffer);
    field.cursor = length < windowWidth ? length : 0;

    uint8_t flags = static_cast<uint8_t>(port.memRead8(biosKeyboardFlags) | keyFlagInsert);
    port.memWrite8(biosKeyboardFlags, flags);
    field.keyFlags = flags;
    field.savedCursorShape = memoryWord(biosCursorShape);

    drawItem(fileNameLabelItem);
    fillCells(screenPos(promptRow, markerColumn), drawHighlight, 0, spaceCharacter, 1);
    showWindow(field);
    placeCursor(field);
}

// The whole name from its start is left on the row, in the normal attribute.
void closeField(NameFieldState& field) {
    dos().setCursorShape(field.savedCursorShape);
    fillCells(screenPos(promptRow, markerColumn), drawNormal, 0, spaceCharacter, 1);
    buildShown(field, 0);
    drawText(field.fieldPos, drawCallerString | drawNormal, 0, &field.width);
    hideCursor();
}

}  // namespace

bool editFileName(char* buffer, uint8_t capacity) {
    NameFieldState field;
    openField(field, buffer, capacity);
    Outcome outcome = Outcome::editing;
    while (outcome == Outcome::editing) {
        followInsertState(field);
        if (!dos().keyWaiting()) continue;
        outcome = handleKey(field, dos().readKey());
    }
    closeField(field);
    return outcome == Outcome::accepted;
}
