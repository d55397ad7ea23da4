// SPDX-License-Identifier: GPL-2.0-or-later
// The watch on the emulated program's stack, with no memory hook (a hook of
// any range slows every access in Unicorn 2.0.1): the 512 bytes below SP at
// entry are painted before the run; the lowest byte that no longer holds the
// paint is the deepest the program wrote (a write of the paint's own value
// goes unseen), and SP below them with SS still the program's is an overflow.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

class StackWatch {
public:
    // ram: the board's first MiB; low receives the lowest offset seen.
    StackWatch(uint8_t* ram, std::optional<uint32_t>& low) : ram_(ram), low_(low) {}

    // The stack of SS = segment below SP = top; paints where the image
    // leaves it zero.
    void place(uint16_t segment, uint32_t top);

    uint32_t base() const { return base_; }      // linear, of the stack segment
    uint32_t bottom() const { return bottom_; }  // offset of the lowest byte
    uint32_t top() const { return top_; }        // offset just above the highest

    // Notes the deepest write so far.
    void scan();
    // What the simulated DOS and the program's handlers leave below SP is not
    // the program's: once its own writes are scanned, the paint goes back.
    void repaintBelow(uint32_t sp);
    // The lowest bytes no longer hold the paint: only then can SP have gone
    // below the stack on its own pushes, and is worth reading.
    bool bottomReached() const;
    // True, with the lowest SP noted, when SS:SP lies below the stack.
    bool overflows(uint16_t ss, uint32_t sp);

private:
    uint8_t* ram_;
    std::optional<uint32_t>& low_;
    uint32_t base_ = 0, bottom_ = 0, top_ = 0;
    std::vector<uint8_t> painted_;  // the stack as painted
};

}  // namespace sim
