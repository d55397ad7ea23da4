// Kept apart from board.cpp: only a program that also has the keystroke
// feeder links this file.
#include "sim/board.h"
#include "sim/keyscript.h"

namespace sim {

void Board::setKeyFeeder(KeyFeeder* feeder) {
    if (!feeder) return setKeyWaitHandler(nullptr);
    setKeyWaitHandler([feeder] { feeder->onWait(); });
}

}  // namespace sim
