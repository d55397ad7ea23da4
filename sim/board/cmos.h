// SPDX-License-Identifier: GPL-2.0-or-later
// CMOS RAM: 128 bytes behind an index port whose bit 7 masks the NMI.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

namespace cmos {

enum : uint16_t {
    portIndex = 0x70,
    portData = 0x71,
};

enum : uint8_t {
    indexNmiMask = 0x80,
    indexMask = 0x7F,
};

enum : int { cmosBytes = 128 };

enum : uint8_t {
    century = 0x32,
    // A successful upload clears 0x0E to 0x7F but the century byte; the clock
    // below keeps its own.
    firstClearedByUpload = 0x0E,
    lastClearedByUpload = 0x7F,
};

inline bool clearedByUpload(size_t reg) {
    return reg >= firstClearedByUpload && reg <= lastClearedByUpload && reg != century;
}

}  // namespace cmos

class Cmos {
public:
    explicit Cmos(std::vector<uint8_t> contents);

    void writeIndex(uint8_t value);
    uint8_t readData() const;
    void writeData(uint8_t value);

    bool nmiMasked() const { return nmiMasked_; }
    const std::vector<uint8_t>& contents() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint8_t index_ = 0;
    bool nmiMasked_ = false;
};

}  // namespace sim
