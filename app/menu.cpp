// SPDX-License-Identifier: GPL-2.0-or-later
// The main screen and the menu loop.
#include "app/menu.h"

#include "app/screen_texts.h"
#include "app/startup.h"
#include "board/platform_checks.h"
#include "console/key_codes.h"
#include "console/menu_prompt.h"
#include "console/program_state.h"
#include "console/screen.h"
#include "console/screen_rows.h"
#include "ops/backup.h"
#include "ops/upload.h"
#include "ops/verify.h"

namespace {

typedef void (*Operation)();

// Entry order. Each operation returns to the loop only after it has called
// restoreMenuPrompt (through the panels).
const Operation operationTable[menuEntryCount] = {runBackup, runVerify, runUpload, exitProgram};

enum : uint8_t {
    exitEntry = menuEntryCount - 1,
    titlePanelAttr = 0x78,
    titlePanelWidth = titleBoxRight - titleBoxLeft + 3,  // one column beyond the box each side
    runningMarkerAttr = 0x71,
};

void drawTitleBox() {
    const DrawAttrs saved = currentAttrs();
    if (colourProfile()) {
        programState.normalAttr = titlePanelAttr;
        for (uint8_t row = titleBoxTop; row <= titleBoxBottom; ++row)
            fillCells(screenPos(row, titleBoxLeft - 1), drawNormal, 0, spaceCharacter,
                      titlePanelWidth);
    }
    drawBox(screenPos(titleBoxTop, titleBoxLeft), screenPos(titleBoxBottom, titleBoxRight));
    drawGroup(titleGroup);
    restoreAttrs(saved);
}

void stepItem(int8_t step) {
    int8_t next = static_cast<int8_t>(programState.currentItem + step);
    if (next < 0) next = exitEntry;
    if (next > exitEntry) next = 0;
    selectItem(static_cast<uint8_t>(next));
}

void handleMenuKey(KeyCode key) {
    if (key == keyDown || key == keyGreyDown) {
        stepItem(1);
    } else if (key == keyUp || key == keyGreyUp) {
        stepItem(-1);
    } else if (key == keyMainEnter || key == keypadEnter) {
        executeItem();
    } else {
        uint8_t character = key & 0xFF;
        if (character >= '1' && character <= '4') selectItem(static_cast<uint8_t>(character - '1'));
    }
}

}  // namespace

void drawMainScreen() {
    flushKeyboard();
    clearScreen();
    drawTitleBox();
    drawGroup(menuGroup);
}

void passChecksOrExit() {
    const TextGroup* failure = runPlatformChecks();
    if (!failure) return;
    drawGroup(*failure);
    programState.currentItem = exitEntry;
    repaintMenuItem(true);
    waitKey();
    exitProgram();
}

void runMenu() {
    programState.currentItem = 0;
    restoreMenuPrompt();
    for (;;) handleMenuKey(dos().readKey());
}

void selectItem(uint8_t item) {
    repaintMenuItem(false);
    programState.currentItem = item;
    repaintMenuItem(true);
}

void executeItem() {
    clearRow(promptRow);
    if (colourProfile()) {
        const DrawAttrs saved = currentAttrs();
        programState.highlightAttr = runningMarkerAttr;
        repaintMenuItem(true);
        restoreAttrs(saved);
    }
    operationTable[programState.currentItem]();
}
