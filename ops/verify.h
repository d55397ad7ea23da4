#pragma once
#include <stdint.h>
void runVerify();
// Reads imageSize bytes of the open file (at offset 0) into workImage.
// True on success.
bool readImageFile(uint16_t handle);
