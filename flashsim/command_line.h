// SPDX-License-Identifier: GPL-2.0-or-later
// The board tool's command line, turned into a run.
#pragma once
#include <cstdint>
#include <string>

#include "flashsim/options/tool_options.h"

namespace flashsim {

// Throws std::invalid_argument with a one-line message for a bad command line.
ToolOptions parseCommandLine(int argc, char** argv);

// Numbers: decimal or 0x-hex. Hex values: with or without 0x.
uint64_t parseNumber(const std::string& text, uint64_t max, const std::string& what);
uint64_t parseHex(const std::string& text, uint64_t max, const std::string& what);

constexpr const char* toolVersion = "flashsim " FLASHLDR_VERSION;

}  // namespace flashsim
