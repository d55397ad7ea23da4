// SPDX-License-Identifier: GPL-2.0-or-later
// The digital output registers of the primary and secondary floppy disk
// controllers: write-only sinks whose every value is kept, in order.
#pragma once
#include <cstdint>
#include <vector>

namespace sim {

namespace floppy {

enum : uint16_t {
    portPrimaryDor = 0x3F2,
    portSecondaryDor = 0x372,
};

}  // namespace floppy

class FloppyControllers {
public:
    void write(uint8_t value) { writes_.push_back(value); }
    const std::vector<uint8_t>& writes() const { return writes_; }

private:
    std::vector<uint8_t> writes_;
};

}  // namespace sim
