// Texts of the prompt and result panels on rows 17 to 21.
#include "console/panels.h"
#include "console/text_table.h"

namespace {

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

constexpr ScreenPos messagePos = screenPos(19, 22);

constexpr TextItem commencePromptItem{screenPos(18, 22), commencePromptText.bytes};
constexpr TextItem backupLabelItem{screenPos(18, 13), backupLabelText.bytes};
constexpr TextItem verifyLabelItem{screenPos(18, 13), verifyLabelText.bytes};
constexpr TextItem uploadLabelItem{screenPos(18, 13), uploadLabelText.bytes};
constexpr TextItem resultLabelItem{screenPos(19, 13), resultLabelText.bytes};
constexpr TextItem acknowledgeItem{screenPos(21, 22), acknowledgeText.bytes};
constexpr TextItem restartItem{screenPos(21, 22), restartText.bytes};

constexpr TextItem backupDoneItem{messagePos, backupDoneText.bytes};
constexpr TextItem backupDiskErrorItem{messagePos, backupDiskErrorText.bytes};
constexpr TextItem verifyEqualItem{messagePos, verifyEqualText.bytes};
constexpr TextItem verifyMismatchItem{messagePos, verifyMismatchText.bytes};
constexpr TextItem verifyDiskErrorItem{messagePos, verifyDiskErrorText.bytes};
constexpr TextItem verifyNotFoundItem{messagePos, verifyNotFoundText.bytes};
constexpr TextItem uploadSuccessItem{messagePos, uploadSuccessText.bytes};
constexpr TextItem uploadDiskErrorItem{messagePos, uploadDiskErrorText.bytes};
constexpr TextItem uploadSizeWrongItem{messagePos, uploadSizeWrongText.bytes};
constexpr TextItem uploadUnchangedItem{messagePos, uploadUnchangedText.bytes};
constexpr TextItem uploadNotFoundItem{messagePos, uploadNotFoundText.bytes};
constexpr TextItem uploadNotRestoredItem{messagePos, uploadNotRestoredText.bytes};

constexpr const TextItem* backupConfirmItems[] = {&backupLabelItem, &commencePromptItem};
constexpr const TextItem* verifyConfirmItems[] = {&verifyLabelItem, &commencePromptItem};
constexpr const TextItem* uploadConfirmItems[] = {&uploadLabelItem, &commencePromptItem};

constexpr const TextItem* backupDoneItems[] = {&resultLabelItem, &backupDoneItem, &acknowledgeItem};
constexpr const TextItem* backupDiskErrorItems[] = {&resultLabelItem, &backupDiskErrorItem,
                                                    &acknowledgeItem};
constexpr const TextItem* verifyEqualItems[] = {&resultLabelItem, &verifyEqualItem,
                                                &acknowledgeItem};
constexpr const TextItem* verifyMismatchItems[] = {&resultLabelItem, &verifyMismatchItem,
                                                   &acknowledgeItem};
constexpr const TextItem* verifyDiskErrorItems[] = {&resultLabelItem, &verifyDiskErrorItem,
                                                    &acknowledgeItem};
constexpr const TextItem* verifyNotFoundItems[] = {&resultLabelItem, &verifyNotFoundItem,
                                                   &acknowledgeItem};
constexpr const TextItem* uploadSuccessItems[] = {&resultLabelItem, &uploadSuccessItem,
                                                  &restartItem};
constexpr const TextItem* uploadDiskErrorItems[] = {&resultLabelItem, &uploadDiskErrorItem,
                                                    &acknowledgeItem};
constexpr const TextItem* uploadSizeWrongItems[] = {&resultLabelItem, &uploadSizeWrongItem,
                                                    &acknowledgeItem};
constexpr const TextItem* uploadUnchangedItems[] = {&resultLabelItem, &uploadUnchangedItem,
                                                    &acknowledgeItem};
constexpr const TextItem* uploadNotFoundItems[] = {&resultLabelItem, &uploadNotFoundItem,
                                                   &acknowledgeItem};
constexpr const TextItem* uploadNotRestoredItems[] = {&resultLabelItem, &uploadNotRestoredItem,
                                                      &acknowledgeItem};

}  // namespace

constexpr TextItem fileNameLabelItem{screenPos(17, 11), fileNameText.bytes};
constexpr TextItem pleaseWaitItem{screenPos(19, 22), pleaseWaitText.bytes};
constexpr TextItem overwriteQuestionItem{screenPos(19, 22), overwriteText.bytes};

constexpr TextGroup backupConfirmGroup{2, backupConfirmItems};
constexpr TextGroup verifyConfirmGroup{2, verifyConfirmItems};
constexpr TextGroup uploadConfirmGroup{2, uploadConfirmItems};

constexpr TextGroup backupDoneGroup{3, backupDoneItems};
constexpr TextGroup backupDiskErrorGroup{3, backupDiskErrorItems};
constexpr TextGroup verifyEqualGroup{3, verifyEqualItems};
constexpr TextGroup verifyMismatchGroup{3, verifyMismatchItems};
constexpr TextGroup verifyDiskErrorGroup{3, verifyDiskErrorItems};
constexpr TextGroup verifyNotFoundGroup{3, verifyNotFoundItems};
constexpr TextGroup uploadSuccessGroup{3, uploadSuccessItems};
constexpr TextGroup uploadDiskErrorGroup{3, uploadDiskErrorItems};
constexpr TextGroup uploadSizeWrongGroup{3, uploadSizeWrongItems};
constexpr TextGroup uploadUnchangedGroup{3, uploadUnchangedItems};
constexpr TextGroup uploadNotFoundGroup{3, uploadNotFoundItems};
constexpr TextGroup uploadNotRestoredGroup{3, uploadNotRestoredItems};
