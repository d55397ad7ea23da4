// SPDX-License-Identifier: GPL-2.0-or-later
// The refusal messages of the start-up platform checks.
#include "board/platform_checks.h"
#include "console/screen_rows.h"
#include "console/text_table.h"

namespace {

constexpr auto protected1 = lpText("This program cannot be run from Protected-Mode.");
constexpr auto protected2 = lpText("Please disable your Memory Manager (or whatever");
constexpr auto protected3 = lpText("enabled P.M.), and then restart this program.");
constexpr auto memory1 = lpText("There is insufficient memory to run this program.");
constexpr auto memory2 = lpText("Please remove some programs from your AUTOEXEC.BAT");
constexpr auto memory3 = lpText("and/or CONFIG.SYS, and then restart this program.");
constexpr auto bridgeText = lpText("This program can only be used with a Zurari motherboard.");
constexpr auto flashText = lpText("This program can only be used with 28F001 Flash BIOS.");
constexpr auto deviceText = lpText("There is an unexpected onboard device here.");

constexpr TextItem protectedItem1{screenPos(promptRow, 17), protected1.bytes};
constexpr TextItem protectedItem2{screenPos(promptRow + 1, 17), protected2.bytes};
constexpr TextItem protectedItem3{screenPos(promptRow + 2, 17), protected3.bytes};
constexpr TextItem memoryItem1{screenPos(promptRow, 15), memory1.bytes};
constexpr TextItem memoryItem2{screenPos(promptRow + 1, 15), memory2.bytes};
constexpr TextItem memoryItem3{screenPos(promptRow + 2, 15), memory3.bytes};
constexpr TextItem bridgeItem{screenPos(promptRow, 12), bridgeText.bytes};
constexpr TextItem flashItem{screenPos(promptRow, 13), flashText.bytes};
constexpr TextItem deviceItem{screenPos(promptRow, 15), deviceText.bytes};

constexpr const TextItem* protectedItems[] = {&protectedItem1, &protectedItem2, &protectedItem3};
constexpr const TextItem* memoryItems[] = {&memoryItem1, &memoryItem2, &memoryItem3};
constexpr const TextItem* bridgeItems[] = {&bridgeItem};
constexpr const TextItem* flashItems[] = {&flashItem};
constexpr const TextItem* deviceItems[] = {&deviceItem};

}  // namespace

constexpr TextGroup protectedModeGroup = tableOf<TextGroup>(protectedItems);
constexpr TextGroup lowMemoryGroup = tableOf<TextGroup>(memoryItems);
constexpr TextGroup wrongBridgeGroup = tableOf<TextGroup>(bridgeItems);
constexpr TextGroup wrongFlashGroup = tableOf<TextGroup>(flashItems);
constexpr TextGroup extraDeviceGroup = tableOf<TextGroup>(deviceItems);
