// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/board/pci_bridge.h"

namespace sim {

using namespace pci;

namespace {

struct Selection {
    bool enabled;
    uint32_t bus, device, function;
};

Selection decode(uint32_t address) {
    // Bits 24-30 and 0-1 are reserved; the bridge ignores them.
    return {(address & addressEnable) != 0, (address >> addressBusShift) & 0xFF,
            (address >> addressDeviceShift) & 0x1F, (address >> addressFunctionShift) & 0x7};
}

// A few read-only bytes of the bridge's header that make it look like itself:
// revision, ISA bridge class code, multi-function header.
std::optional<uint8_t> bridgeHeaderByte(int offset) {
    switch (offset) {
    case 0x08: return uint8_t{0x02};  // revision
    case 0x0A: return uint8_t{0x01};  // sub-class: ISA bridge
    case 0x0B: return uint8_t{0x06};  // base class: bridge
    case 0x0E: return uint8_t{0x80};  // header type 0, multi-function
    default: return std::nullopt;
    }
}

}  // namespace

PciBridge::PciBridge(uint32_t bridgeId, uint8_t xbcs, std::optional<uint16_t> device8Vendor,
                     uint32_t configAddress)
    : bridgeId_(bridgeId), xbcs_(xbcs), device8Vendor_(device8Vendor), address_(configAddress) {}

int PciBridge::selectedOffset(int byteIndex) const {
    return static_cast<int>(address_ & addressRegisterMask) + byteIndex;
}

bool PciBridge::selectsBridge() const {
    const Selection s = decode(address_);
    return s.enabled && s.bus == 0 && s.device == bridgeDevice && s.function == 0;
}

std::optional<uint8_t> PciBridge::configByte(int offset) const {
    const Selection s = decode(address_);
    if (!s.enabled || s.bus != 0 || s.function != 0) return std::nullopt;
    if (s.device == bridgeDevice) {
        if (offset < 4) return static_cast<uint8_t>(bridgeId_ >> (8 * offset));
        if (offset == xbcsOffset) return xbcs_;
        if (auto b = bridgeHeaderByte(offset)) return b;
        return uint8_t{0};
    }
    if (s.device == foreignDevice && device8Vendor_) {
        const uint32_t id = *device8Vendor_ | (uint32_t{foreignDeviceId} << 16);
        return offset < 4 ? static_cast<uint8_t>(id >> (8 * offset)) : uint8_t{0};
    }
    return std::nullopt;
}

uint32_t PciBridge::readData(int byteIndex, int width) const {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const uint8_t b = configByte(selectedOffset(byteIndex + i)).value_or(0xFF);
        value |= uint32_t{b} << (8 * i);
    }
    return value;
}

void PciBridge::writeData(int byteIndex, uint32_t value, int width) {
    if (!selectsBridge()) return;
    for (int i = 0; i < width; ++i)
        if (selectedOffset(byteIndex + i) == xbcsOffset)
            xbcs_ = static_cast<uint8_t>(value >> (8 * i));
}

bool PciBridge::writeResetControl(uint8_t value) {
    const bool rising = !(resetControl_ & resetCpu) && (value & resetCpu);
    resetControl_ = value;
    return rising;
}

}  // namespace sim
