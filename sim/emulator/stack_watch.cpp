// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/emulator/stack_watch.h"

#include <algorithm>
#include <cstring>

#include "sim/board/board.h"
#include "sim/emulator/emulator_loader.h"

namespace sim {

namespace {

enum : uint32_t {
    stackPaint = 0xA5,   // the program's stack before it is used
    bottomGuardBytes = 4,  // a push past the bottom writes at least one of them
};

}  // namespace

void StackWatch::place(uint16_t segment, uint32_t top) {
    base_ = uint32_t{segment} * 16;
    top_ = top;
    bottom_ = top >= programStackBytes ? top - programStackBytes : 0;
    painted_.clear();
    if (base_ + top_ > ramBytes) return;
    uint8_t* stack = ram_ + base_;
    for (uint32_t at = bottom_; at < top_; ++at)
        if (stack[at] == 0) stack[at] = stackPaint;
    painted_.assign(stack + bottom_, stack + top_);
}

void StackWatch::scan() {
    if (painted_.empty()) return;
    const uint8_t* stack = ram_ + base_;
    const uint32_t end = std::min(low_.value_or(top_), top_);
    for (uint32_t at = bottom_; at < end; ++at)
        if (stack[at] != painted_[at - bottom_]) {
            low_ = at;
            return;
        }
}

void StackWatch::repaintBelow(uint32_t sp) {
    if (painted_.empty() || sp <= bottom_) return;
    const uint32_t end = std::min(sp, top_);
    std::memcpy(ram_ + base_ + bottom_, painted_.data(), end - bottom_);
}

bool StackWatch::bottomReached() const {
    if (painted_.size() < bottomGuardBytes) return true;
    return std::memcmp(ram_ + base_ + bottom_, painted_.data(), bottomGuardBytes) != 0;
}

bool StackWatch::overflows(uint16_t ss, uint32_t sp) {
    if (sp >= bottom_ || uint32_t{ss} * 16 != base_) return false;
    low_ = std::min(low_.value_or(sp), sp);
    return true;
}

}  // namespace sim
