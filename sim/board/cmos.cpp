// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/board/cmos.h"

#include <stdexcept>
#include <utility>

namespace sim {

using namespace cmos;

Cmos::Cmos(std::vector<uint8_t> contents) : bytes_(std::move(contents)) {
    if (bytes_.size() != cmosBytes) throw std::invalid_argument("CMOS contents are not 128 bytes");
}

void Cmos::writeIndex(uint8_t value) {
    index_ = value & indexMask;
    nmiMasked_ = (value & indexNmiMask) != 0;
}

uint8_t Cmos::readData() const { return bytes_[index_]; }

void Cmos::writeData(uint8_t value) { bytes_[index_] = value; }

}  // namespace sim
