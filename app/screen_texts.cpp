// SPDX-License-Identifier: GPL-2.0-or-later
// Texts of the risk-acceptance screen, the title box and the menu's descriptions.
#include "app/screen_texts.h"

#include "console/menu_prompt.h"
#include "console/screen_rows.h"
#include "console/text_table.h"

namespace {

// Risk-acceptance screen.
constexpr auto bannerTitle = lpText("Zurari 28F001 Flash Loader Utility  Rev. 1.00");
constexpr auto bannerBoardLabel = lpText("Motherboard:");
constexpr auto bannerBoard = lpText("Dudez Zurari \"Zirozuvo-2\"");
constexpr auto bannerBiosLabel = lpText("Dudez BIOS:");
constexpr auto bannerBios = lpText("1.00.0x.CL0");
constexpr auto bannerVideoLabel = lpText("Video Type:");
constexpr auto bannerVideo = lpText("(none)");
constexpr auto bannerAudioLabel = lpText("Audio Type:");
constexpr auto bannerAudio = lpText("Crystal CS4232");
constexpr auto bannerWarning = lpText("WARNING!  BE ADVISED...");
constexpr auto bannerText1 =
    lpText("Before running the flash loader utility, be advised of this motherboard's");
constexpr auto bannerText2 =
    lpText("unforgiving design.  (1) The flash does NOT contain failsafe recovery code.");
constexpr auto bannerText3 =
    lpText("(2) It is soldered to the system board.  Therefore, if the upload procedure");
constexpr auto bannerText4 =
    lpText("fails, or if the bios image is now or later becomes faulty, your computer");
constexpr auto bannerText5 =
    lpText("will be DEAD with NO practical means to recover or replace the corrupted");
constexpr auto bannerText6 =
    lpText("flash rom.  So, be sure to learn Dudez's service policy before proceeding");
constexpr auto bannerText7 =
    lpText("further.  DUDEZ ASSUMES NO RESPONSIBILITY FOR ANY DAMAGE OR OTHER");
constexpr auto bannerText8 =
    lpText("CONSEQUENCES OF THE USE OF THIS FLASH UTILITY AND BIOS PROGRAM.");
constexpr auto bannerPrompt =
    lpText("Type \"Ok\" to accept risk and bring up menu, any other key to abort: ");

constexpr BannerLine bannerLines[] = {
    {0x07, 0x07, screenPos(0, 0), bannerTitle.bytes},
    {0x07, 0x07, screenPos(2, 0), bannerBoardLabel.bytes},
    {0x0F, 0x0F, screenPos(2, 13), bannerBoard.bytes},
    {0x07, 0x07, screenPos(3, 0), bannerBiosLabel.bytes},
    {0x0F, 0x0F, screenPos(3, 13), bannerBios.bytes},
    {0x07, 0x07, screenPos(4, 0), bannerVideoLabel.bytes},
    {0x0F, 0x0F, screenPos(4, 13), bannerVideo.bytes},
    {0x07, 0x07, screenPos(5, 0), bannerAudioLabel.bytes},
    {0x0F, 0x0F, screenPos(5, 13), bannerAudio.bytes},
    {0x8F, 0x0C, screenPos(8, 0), bannerWarning.bytes},
    {0x07, 0x07, screenPos(10, 0), bannerText1.bytes},
    {0x07, 0x07, screenPos(11, 0), bannerText2.bytes},
    {0x07, 0x07, screenPos(12, 0), bannerText3.bytes},
    {0x07, 0x07, screenPos(13, 0), bannerText4.bytes},
    {0x07, 0x07, screenPos(14, 0), bannerText5.bytes},
    {0x07, 0x07, screenPos(15, 0), bannerText6.bytes},
    {0x07, 0x07, screenPos(16, 0), bannerText7.bytes},
    {0x07, 0x07, screenPos(17, 0), bannerText8.bytes},
    {0x07, 0x07, screenPos(19, 0), bannerPrompt.bytes},
};

// Title box.
constexpr auto titleText = lpText("Zurari 28F001 Flash Loader Utility");
constexpr auto noticeText = lpText("Saves, compares and programs Flash BIOS.");

constexpr TextItem titleItem{screenPos(titleBoxTop + 2, 23), titleText.bytes};
constexpr TextItem noticeItem{screenPos(titleBoxTop + 4, 20), noticeText.bytes};
constexpr const TextItem* titleItems[] = {&titleItem, &noticeItem};

// Menu.
constexpr auto description1 = lpText("Copy Flash into backup file");
constexpr auto description2 = lpText("Compare Flash to backup file");
constexpr auto description3 = lpText("Transfer new BIOS into Flash");
constexpr auto description4 = lpText("Quit this program");
constexpr TextItem descriptionItem1{screenPos(menuFirstRow, menuDescriptionColumn), description1.bytes};
constexpr TextItem descriptionItem2{screenPos(menuFirstRow + 1, menuDescriptionColumn), description2.bytes};
constexpr TextItem descriptionItem3{screenPos(menuFirstRow + 2, menuDescriptionColumn), description3.bytes};
constexpr TextItem descriptionItem4{screenPos(menuFirstRow + 3, menuDescriptionColumn), description4.bytes};

constexpr const TextItem* menuGroupItems[] = {
    &menuLabelItems[0], &descriptionItem1, &menuLabelItems[1], &descriptionItem2,
    &menuLabelItems[2], &descriptionItem3, &menuLabelItems[3], &descriptionItem4,
};

}  // namespace

constexpr BannerTable riskBanner = tableOf<BannerTable>(bannerLines);
constexpr TextGroup titleGroup = tableOf<TextGroup>(titleItems);
constexpr TextGroup menuGroup = tableOf<TextGroup>(menuGroupItems);
