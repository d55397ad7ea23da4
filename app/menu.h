// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <stdint.h>

void drawMainScreen();
// The platform checks, on the main screen: a failure's panel stands there
// with Exit selected until a key, and the program ends.
void passChecksOrExit();
[[noreturn]] void runMenu();
void selectItem(uint8_t item);
void executeItem();
