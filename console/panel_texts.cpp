// SPDX-License-Identifier: GPL-2.0-or-later
// Texts of the prompt and result panels, from the prompt row to the acknowledgement row.
#include "console/panels.h"
#include "console/screen_rows.h"
#include "console/text_table.h"

namespace {

enum : uint8_t { fileNameLabelColumn = 11 };

constexpr auto fileNameText = lpText("Filename:");
constexpr auto commencePromptText = lpText("Press Y to commence, any other key to abort ");
constexpr auto backupLabelText = lpText("Backup:");
constexpr auto verifyLabelText = lpText("Verify:");
constexpr auto uploadLabelText = lpText("Upload:");
constexpr auto pleaseWaitText = lpText("Please Wait...");
constexpr auto overwriteText = lpText("Backup file already exists.  Overwrite? (y/n) ");
constexpr auto resultLabelText = lpText("Result:");
constexpr auto acknowledgeText = lpText("Press any key to acknowledge.");
constexpr auto restartText = lpText("Press any key to restart your computer...");

constexpr auto backupDoneText = lpText("Backup completed successfully.");
constexpr auto backupDiskErrorText = lpText("Disk error.  Backup file not generated.");
constexpr auto verifyEqualText = lpText("Flash compared OK with backup file.");
constexpr auto verifyMismatchText = lpText("Failure!  Backup file does NOT match Flash image.");
constexpr auto verifyDiskErrorText = lpText("Disk error.  Compare was not completed.");
constexpr auto verifyNotFoundText = lpText("Incomplete.  Backup file cannot be found.");
constexpr auto uploadSuccessText = lpText("Success.  The new BIOS is installed in Flash.");
constexpr auto uploadDiskErrorText = lpText("Disk error.  The BIOS was not installed.");
constexpr auto uploadSizeWrongText = lpText("Not installed.  BIOS filesize is wrong.");
constexpr auto uploadUnchangedText = lpText("Not installed.  Original bios image unchanged.");
constexpr auto uploadNotFoundText = lpText("Not installed.  BIOS file cannot be found.");
constexpr auto uploadNotRestoredText = lpText("Not installed.  Flash NOT restored - do not reboot!");

static_assert(commencePromptText.length == 44, "the confirmation ends in column 65");

constexpr ScreenPos messagePos = screenPos(statusRow, panelTextColumn);

constexpr TextItem commencePromptItem{screenPos(confirmRow, panelTextColumn), commencePromptText.bytes};
constexpr TextItem backupLabelItem{screenPos(confirmRow, panelLabelColumn), backupLabelText.bytes};
constexpr TextItem verifyLabelItem{screenPos(confirmRow, panelLabelColumn), verifyLabelText.bytes};
constexpr TextItem uploadLabelItem{screenPos(confirmRow, panelLabelColumn), uploadLabelText.bytes};
constexpr TextItem resultLabelItem{screenPos(statusRow, panelLabelColumn), resultLabelText.bytes};
constexpr TextItem acknowledgeItem{screenPos(acknowledgeRow, panelTextColumn), acknowledgeText.bytes};
constexpr TextItem restartItem{screenPos(acknowledgeRow, panelTextColumn), restartText.bytes};

constexpr const TextItem* backupConfirmItems[] = {&backupLabelItem, &commencePromptItem};
constexpr const TextItem* verifyConfirmItems[] = {&verifyLabelItem, &commencePromptItem};
constexpr const TextItem* uploadConfirmItems[] = {&uploadLabelItem, &commencePromptItem};

// A result panel: "Result:", the message in the status row, and the line
// below that says what a key does next.
template <const auto& message>
constexpr TextItem messageItem{messagePos, message.bytes};
template <const auto& message, const TextItem& closing = acknowledgeItem>
constexpr const TextItem* resultItems[] = {&resultLabelItem, &messageItem<message>, &closing};

}  // namespace

constexpr TextItem fileNameLabelItem{screenPos(promptRow, fileNameLabelColumn), fileNameText.bytes};
constexpr TextItem pleaseWaitItem{screenPos(statusRow, panelTextColumn), pleaseWaitText.bytes};
constexpr TextItem overwriteQuestionItem{screenPos(statusRow, panelTextColumn), overwriteText.bytes};

constexpr TextGroup backupConfirmGroup = tableOf<TextGroup>(backupConfirmItems);
constexpr TextGroup verifyConfirmGroup = tableOf<TextGroup>(verifyConfirmItems);
constexpr TextGroup uploadConfirmGroup = tableOf<TextGroup>(uploadConfirmItems);

constexpr TextGroup backupDoneGroup = tableOf<TextGroup>(resultItems<backupDoneText>);
constexpr TextGroup backupDiskErrorGroup = tableOf<TextGroup>(resultItems<backupDiskErrorText>);
constexpr TextGroup verifyEqualGroup = tableOf<TextGroup>(resultItems<verifyEqualText>);
constexpr TextGroup verifyMismatchGroup = tableOf<TextGroup>(resultItems<verifyMismatchText>);
constexpr TextGroup verifyDiskErrorGroup = tableOf<TextGroup>(resultItems<verifyDiskErrorText>);
constexpr TextGroup verifyNotFoundGroup = tableOf<TextGroup>(resultItems<verifyNotFoundText>);
constexpr TextGroup uploadSuccessGroup = tableOf<TextGroup>(resultItems<uploadSuccessText, restartItem>);
constexpr TextGroup uploadDiskErrorGroup = tableOf<TextGroup>(resultItems<uploadDiskErrorText>);
constexpr TextGroup uploadSizeWrongGroup = tableOf<TextGroup>(resultItems<uploadSizeWrongText>);
constexpr TextGroup uploadUnchangedGroup = tableOf<TextGroup>(resultItems<uploadUnchangedText>);
constexpr TextGroup uploadNotFoundGroup = tableOf<TextGroup>(resultItems<uploadNotFoundText>);
constexpr TextGroup uploadNotRestoredGroup = tableOf<TextGroup>(resultItems<uploadNotRestoredText>);
