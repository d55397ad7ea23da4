// SPDX-License-Identifier: GPL-2.0-or-later
// The run report of the board tool: one JSON object.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/run/run.h"

namespace sim {

std::string hexString(const std::vector<uint8_t>& bytes);
std::string sha256Hex(const std::vector<uint8_t>& bytes);
nlohmann::json runReport(const RunResult& result);

}  // namespace sim
