// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/board/run_end.h"

namespace sim {

const char* runEndName(RunEnd end) {
    switch (end) {
    case RunEnd::running: return "running";
    case RunEnd::exit: return "exit";
    case RunEnd::reset: return "reset";
    case RunEnd::halt: return "halt";
    case RunEnd::waitingKey: return "waiting-key";
    case RunEnd::violation: return "violation";
    case RunEnd::limit: return "limit";
    }
    return "running";
}

}  // namespace sim
