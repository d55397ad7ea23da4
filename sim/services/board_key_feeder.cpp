// SPDX-License-Identifier: GPL-2.0-or-later
// The board's hook for the keystroke feeder, kept beside the feeder: the
// board knows the feeder by name only.
#include "sim/board/board.h"
#include "sim/services/keyscript.h"

namespace sim {

void Board::setKeyFeeder(KeyFeeder* feeder) {
    if (!feeder) return setKeyWaitHandler(nullptr);
    setKeyWaitHandler([feeder] { feeder->onWait(); });
}

}  // namespace sim
