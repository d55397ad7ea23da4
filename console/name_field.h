// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <stdint.h>

// Edits the NUL-terminated name in buffer (capacity bytes) in place on the prompt row.
// Returns true for Enter (accepted), false for Esc (cancelled).
bool editFileName(char* buffer, uint8_t capacity);
