// SPDX-License-Identifier: GPL-2.0-or-later
// The panels every menu operation talks to the user through.
#include "console/panels.h"

#include "console/crtc.h"
#include "console/menu_prompt.h"
#include "console/name_field.h"
#include "console/program_state.h"
#include "console/screen_rows.h"

namespace {

enum : uint8_t {
    fieldAttrColour = 0x78,
    charUpperY = 'Y',
    charLowerY = 'y',
};

}  // namespace

bool openOperation(char* name, const TextGroup& confirmGroup) {
    if (!askFileName(name) || !confirmStart(confirmGroup))
        return false;
    drawItem(pleaseWaitItem);
    return true;
}

// An empty name accepted with Enter counts as a cancel.
bool askFileName(char* buffer) {
    const DrawAttrs saved = currentAttrs();
    if (colourProfile()) programState.highlightAttr = fieldAttrColour;
    bool accepted = editFileName(buffer, nameCapacity);
    restoreAttrs(saved);
    if (!accepted || buffer[0] == 0) {
        restoreMenuPrompt();
        return false;
    }
    return true;
}

bool confirmStart(const TextGroup& group) { return confirmYes(drawGroup(group)); }

// The confirmation row is cleared on a no whichever row the question stood on.
bool confirmYes(ScreenPos pos) {
    setCursorCell(cellOf(pos));
    uint8_t character = waitKey() & 0xFF;
    hideCursor();
    if (character == charUpperY || character == charLowerY) {
        fillCells(pos, drawNormal, 0, charUpperY, 1);
        return true;
    }
    clearRow(confirmRow);
    restoreMenuPrompt();
    return false;
}

void showResult(const TextGroup& group) {
    clearRow(statusRow);
    drawGroup(group);
    waitKey();
    clearRow(acknowledgeRow);
    clearRow(statusRow);
    clearRow(confirmRow);
    restoreMenuPrompt();
}
