#pragma once
#include <stdint.h>

void drawMainScreen();
[[noreturn]] void runMenu();
void repaintMenuItem(bool highlighted);
void restoreMenuPrompt();
void selectItem(uint8_t item);
void executeItem();
