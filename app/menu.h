#pragma once
#include <stdint.h>

void drawMainScreen();
[[noreturn]] void runMenu();
void selectItem(uint8_t item);
void executeItem();
