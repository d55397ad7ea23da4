// SPDX-License-Identifier: GPL-2.0-or-later
// The rows and columns that the menu, the prompts and the result panels share.
#pragma once
#include <stdint.h>

enum : uint8_t {
    menuFirstRow = 11,    // the four entries, one a row
    promptRow = 17,       // the help line, the file name field, a refusal's first line
    confirmRow = 18,      // "Backup:" and the confirmation
    statusRow = 19,       // "Please Wait...", the result, the overwrite question
    acknowledgeRow = 21,  // "Press any key to acknowledge."
};

enum : uint8_t {
    menuLabelColumn = 19,
    menuDescriptionColumn = 33,
    panelLabelColumn = 13,  // the help line, "Backup:", "Result:"
    panelTextColumn = 22,   // the file name window, the questions and the messages
};
