// The row below the board's screen in an interactive run (and in a screenshot
// with --status-line): which work the program does on the part, how far it
// has come, the modelled time, and the way out.
#pragma once
#include <cstdint>
#include <string>

#include "sim/board/board.h"

namespace flashsim {

// The operation the screen shows under way: "Backup", "Verify", "Upload",
// or empty. Its label stands before the question the program asked.
std::string operationOnScreen(const std::string& screen);

// operation: as operationOnScreen gives it. 80 characters.
std::string statusLine(const sim::BoardCounts& counts, uint64_t microseconds,
                       const std::string& operation);

}  // namespace flashsim
