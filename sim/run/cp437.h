// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <cstdint>
#include <string>

namespace sim {

char16_t cp437ToUnicode(uint8_t character);
void appendUtf8(std::string& out, char16_t unit);

}  // namespace sim
