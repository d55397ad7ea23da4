// SPDX-License-Identifier: GPL-2.0-or-later
// The part of the menu that every panel puts back when it is done: the
// current entry's label, highlighted, and the help line on the prompt row.
#pragma once
#include <stdint.h>
#include "console/screen.h"

enum : uint8_t { menuEntryCount = 4 };

extern const TextItem menuLabelItems[menuEntryCount];  // " 1. Backup " to " 4. Exit "
extern const TextItem helpLine;

void repaintMenuItem(bool highlighted);
void restoreMenuPrompt();
