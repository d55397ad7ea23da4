#pragma once
#include <stdint.h>

// Edits the NUL-terminated name in buffer (capacity bytes) in place on row 17.
// Returns true for Enter (accepted), false for Esc (cancelled).
bool editFileName(char* buffer, uint8_t capacity);
