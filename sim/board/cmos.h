// CMOS RAM: 128 bytes behind an index port whose bit 7 masks the NMI.
#pragma once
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
