// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/board/kbc8042.h"

namespace sim {

using namespace kbc;

Kbc8042::Kbc8042(KbcFault fault) : fault_(fault) {}

uint8_t Kbc8042::readStatus() {
    bool inputFull = fault_ == KbcFault::never || stuckFull_ || busyReads_ > 0;
    if (busyReads_ > 0) --busyReads_;
    uint8_t status = statusSystemFlag | statusNotInhibited;
    if (commandLast_) status |= statusCommandLast;
    if (inputFull) status |= statusInputFull;
    if (outputFull()) status |= statusOutputFull;
    return status;
}

uint8_t Kbc8042::readData() {
    if (!output_.empty()) {
        lastOutput_ = output_.front();
        output_.pop_front();
    }
    return lastOutput_;
}

bool Kbc8042::takesInput() { return fault_ != KbcFault::never && !stuckFull_; }

void Kbc8042::accepted() {
    busyReads_ = inputBusyReads;
    if (fault_ == KbcFault::data) stuckFull_ = true;
}

void Kbc8042::writeCommand(uint8_t command) {
    if (!takesInput()) return;
    commandLast_ = true;
    awaitingOutputPort_ = command == cmdWriteOutputPort;
    if (command == cmdReadOutputPort) output_.push_back(outputPort_);
    accepted();
}

void Kbc8042::writeData(uint8_t data) {
    if (!takesInput()) return;
    commandLast_ = false;
    // Without a pending command the byte would go to the keyboard, which
    // answers nothing the program looks at.
    if (awaitingOutputPort_) outputPort_ = data;
    awaitingOutputPort_ = false;
    accepted();
}

void Kbc8042::receiveScanCode(uint8_t scanCode) { output_.push_back(scanCode); }

void KeyPollDetector::statusRead(bool outputFull) {
    if (outputFull) {
        otherAccess();
        return;
    }
    pendingEmptyRead_ = true;
}

bool KeyPollDetector::delay() {
    if (!pendingEmptyRead_) return false;
    pendingEmptyRead_ = false;
    return rule_.emptyPoll();
}

void KeyPollDetector::otherAccess() {
    pendingEmptyRead_ = false;
    rule_.breakRow();
}

}  // namespace sim
