// The menu entries' labels, the help line, and their repainting.
#include "console/menu_prompt.h"

#include "console/program_state.h"
#include "console/text_table.h"

namespace {

constexpr auto label1 = lpText(" 1. Backup ");
constexpr auto label2 = lpText(" 2. Verify ");
constexpr auto label3 = lpText(" 3. Upload ");
constexpr auto label4 = lpText(" 4. Exit ");
constexpr auto helpText = lpText("Press <Enter> when the cursor is on the desired entry");
static_assert(label1.length == 11 && label4.length == 9 && helpText.length == 53);

}  // namespace

constexpr TextItem menuLabelItems[menuEntryCount] = {
    {screenPos(11, 19), label1.bytes},
    {screenPos(12, 19), label2.bytes},
    {screenPos(13, 19), label3.bytes},
    {screenPos(14, 19), label4.bytes},
};
constexpr TextItem helpLine{screenPos(17, 13), helpText.bytes};

void repaintMenuItem(bool highlighted) {
    drawItem(menuLabelItems[programState.currentItem], highlighted ? drawHighlight : drawNormal);
}

void restoreMenuPrompt() {
    repaintMenuItem(true);
    clearRow(17);
    drawItem(helpLine);
}
