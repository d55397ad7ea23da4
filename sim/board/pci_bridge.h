// SPDX-License-Identifier: GPL-2.0-or-later
// The 82371FB PCI-ISA bridge as the program meets it: configuration mechanism
// #1 for bus 0, its own configuration space at device 7 with the BIOS window
// byte (XBCS), an optional foreign device at device 8, and the reset control
// register at port 0xCF9.
#pragma once
#include <cstdint>
#include <optional>

namespace sim {

namespace pci {

enum : uint16_t {
    portConfigAddress = 0xCF8,  // dword accesses only
    portResetControl = 0xCF9,   // byte accesses only
    portConfigData = 0xCFC,     // 0xCFC-0xCFF, byte n of the selected dword at 0xCFC + n
};

enum : uint32_t {
    addressEnable = 0x80000000,
    addressBusShift = 16,
    addressDeviceShift = 11,
    addressFunctionShift = 8,
    addressRegisterMask = 0xFC,
};

enum : uint8_t {
    bridgeDevice = 7,
    foreignDevice = 8,
    xbcsOffset = 0x4E,
};

// XBCS bits that gate the flash window.
enum : uint8_t {
    xbcsWriteEnable = 0x04,     // writes reach the part
    xbcsLowerWindow = 0x40,     // 0xFFFE0000-0xFFFEFFFF reach the part
};

// Reset control: a rising edge of bit 2 resets the processor.
enum : uint8_t { resetCpu = 0x04 };

// The device identifier given by the foreign device at device 8.
enum : uint16_t { foreignDeviceId = 0x0001 };

}  // namespace pci

class PciBridge {
public:
    PciBridge(uint32_t bridgeId, uint8_t xbcs, std::optional<uint16_t> device8Vendor,
              uint32_t configAddress);

    uint32_t configAddress() const { return address_; }
    void setConfigAddress(uint32_t value) { address_ = value; }

    // byteIndex 0-3 within the selected dword; byteIndex + width <= 4.
    uint32_t readData(int byteIndex, int width) const;
    void writeData(int byteIndex, uint32_t value, int width);

    // Gives true when the write resets the machine.
    bool writeResetControl(uint8_t value);
    uint8_t resetControl() const { return resetControl_; }

    uint8_t xbcs() const { return xbcs_; }

private:
    // The configuration byte at offset in the selected function, if one answers.
    std::optional<uint8_t> configByte(int offset) const;
    bool selectsBridge() const;
    int selectedOffset(int byteIndex) const;

    uint32_t bridgeId_;
    uint8_t xbcs_;
    std::optional<uint16_t> device8Vendor_;
    uint32_t address_;
    uint8_t resetControl_ = 0;
};

}  // namespace sim
