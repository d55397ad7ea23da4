// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <string>

namespace sim {

enum class RunEnd { running, exit, reset, halt, waitingKey, violation, limit };

const char* runEndName(RunEnd end);  // "exit", "reset", "halt", "waiting-key", ...

}  // namespace sim
