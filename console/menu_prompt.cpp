// SPDX-License-Identifier: GPL-2.0-or-later
// The menu entries' labels, the help line, and their repainting.
#include "console/menu_prompt.h"

#include "console/program_state.h"
#include "console/screen_rows.h"
#include "console/text_table.h"

namespace {

constexpr auto label1 = lpText(" 1. Backup ");
constexpr auto label2 = lpText(" 2. Verify ");
constexpr auto label3 = lpText(" 3. Upload ");
constexpr auto label4 = lpText(" 4. Exit ");
constexpr auto helpText = lpText("Press <Enter> when the cursor is on the desired entry");

}  // namespace

constexpr TextItem menuLabelItems[menuEntryCount] = {
    {screenPos(menuFirstRow, menuLabelColumn), label1.bytes},
    {screenPos(menuFirstRow + 1, menuLabelColumn), label2.bytes},
    {screenPos(menuFirstRow + 2, menuLabelColumn), label3.bytes},
    {screenPos(menuFirstRow + 3, menuLabelColumn), label4.bytes},
};
constexpr TextItem helpLine{screenPos(promptRow, panelLabelColumn), helpText.bytes};

void repaintMenuItem(bool highlighted) {
    drawItem(menuLabelItems[programState.currentItem], highlighted ? drawHighlight : drawNormal);
}

void restoreMenuPrompt() {
    repaintMenuItem(true);
    clearRow(promptRow);
    drawItem(helpLine);
}
