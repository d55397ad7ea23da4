// SPDX-License-Identifier: GPL-2.0-or-later
// PCI configuration mechanism #1 as every PC answers it, whatever devices it
// holds: the address register reads back what was written, a device that is
// not there answers all ones at every byte and word, and the first device that
// answers gives at every byte and word offset what its dwords give. Which
// device that is belongs to the machine. Then, where the machine has one, the
// board's own bridge (82371FB) as the program meets it: its class and header
// type, and its BIOS window byte written through port 0xCFE and read back.
#include "board/pci_config.h"
#include "probe/probe.h"
#include "probe/probe_log.h"

namespace {

enum : uint32_t {
    pciProbeAddress = pciAddressEnable,  // bus 0, device 0, register 0
    allOnes = 0xFFFFFFFF,
};
enum : uint8_t {
    absentDevice = 31,      // no PC here puts a device at bus 0 device 31
    pciDevices = 32,
    pciLastRegister = 0xFC,
    pciClassRegister = 0x08,  // revision low, class code above
    pciHeaderRegister = 0x0C, // header type in byte 2
};

uint32_t selectAddress(uint8_t device, uint8_t reg) {
    return pciAddressEnable | uint32_t{device} << pciDeviceShift | reg;
}

// The same register with bit 31 clear: no configuration cycle, so the data
// ports are plain I/O ports that nothing on the board's kind of PC answers.
uint32_t disabledAddress(uint8_t device, uint8_t reg) { return selectAddress(device, reg) & ~uint32_t{pciAddressEnable}; }

uint32_t readDword(MachinePort& m, uint8_t device, uint8_t reg) {
    m.portOut32(pciAddressPort, selectAddress(device, reg));
    return m.portIn32(pciDataPort);
}

// The dword rebuilt from its two words and, separately, from its four bytes,
// each read at its own data port offset.
struct Pieces {
    uint32_t fromWords;
    uint32_t fromBytes;
};

Pieces readPiecesAt(MachinePort& m, uint32_t address) {
    Pieces p{0, 0};
    for (uint16_t i = 0; i < 4; i += 2) {
        m.portOut32(pciAddressPort, address);
        p.fromWords |= uint32_t{m.portIn16(static_cast<uint16_t>(pciDataPort + i))} << (8 * i);
    }
    for (uint16_t i = 0; i < 4; ++i) {
        m.portOut32(pciAddressPort, address);
        p.fromBytes |= uint32_t{m.portIn8(static_cast<uint16_t>(pciDataPort + i))} << (8 * i);
    }
    return p;
}

Pieces readPieces(MachinePort& m, uint8_t device, uint8_t reg) { return readPiecesAt(m, selectAddress(device, reg)); }

// Every register of the device read as a dword, as words and as bytes: true
// when all agree (and, with expected given, when all are that value).
bool everyOffsetAgrees(MachinePort& m, uint8_t device, const uint32_t* expected) {
    for (uint16_t reg = 0; reg <= pciLastRegister; reg += 4) {
        const uint8_t r = static_cast<uint8_t>(reg);
        const uint32_t dword = readDword(m, device, r);
        const Pieces p = readPieces(m, device, r);
        if (p.fromWords != dword || p.fromBytes != dword) return false;
        if (expected && dword != *expected) return false;
    }
    return true;
}

// The first device on bus 0 whose identity register is not all ones, or
// whose identity is the one given; pciDevices when none.
uint8_t findDevice(MachinePort& m, uint32_t identity) {
    uint8_t device = 0;
    for (; device < pciDevices; ++device) {
        const uint32_t id = readDword(m, device, pciIdentityRegister);
        if (identity == allOnes ? id != allOnes : id == identity) break;
    }
    return device;
}

uint8_t readWindowByte(MachinePort& m, uint8_t device) {
    m.portOut32(pciAddressPort, selectAddress(device, biosWindowRegister));
    return m.portIn8(pciBiosWindowPort);
}

bool windowByteTakes(MachinePort& m, uint8_t device, uint8_t value) {
    m.portOut32(pciAddressPort, selectAddress(device, biosWindowRegister));
    m.portOut8(pciBiosWindowPort, value);
    return readWindowByte(m, device) == value;
}

void logAddressReadBack(const Probe& probe) {
    MachinePort& m = probe.machine;
    m.portOut32(pciAddressPort, pciProbeAddress);
    const bool same = m.portIn32(pciAddressPort) == pciProbeAddress;
    probe.log.start(LogGroup::cpu, "pci address").hex(pciProbeAddress, 8).text(" written -> reads back the same");
    probe.log.yesNo(same).end();
}

void logAbsentDevice(const Probe& probe) {
    MachinePort& m = probe.machine;
    const uint32_t dword = readDword(m, absentDevice, 0);
    const Pieces p = readPieces(m, absentDevice, 0);
    probe.log.start(LogGroup::cpu, "pci bus 0 device").dec(absentDevice).text(" register 0 -> dword").hex(dword, 8);
    probe.log.text(" words").hex(p.fromWords, 8).text(" bytes").hex(p.fromBytes, 8).end();
    const uint32_t ones = allOnes;
    probe.log.start(LogGroup::cpu, "pci bus 0 device").dec(absentDevice);
    probe.log.text(" every register as dword, words and bytes -> all ones").yesNo(everyOffsetAgrees(m, absentDevice, &ones));
    probe.log.end();
}

// The first device that answers, asked with bit 31 clear: the address reads
// back as written, and the data port at every byte, word and dword gives all
// ones; the address register is left as found by the caller.
void logDisabledRead(const Probe& probe, uint8_t device) {
    MachinePort& m = probe.machine;
    const uint32_t address = disabledAddress(device, pciIdentityRegister);
    m.portOut32(pciAddressPort, address);
    const bool same = m.portIn32(pciAddressPort) == address;
    const uint32_t dword = m.portIn32(pciDataPort);
    const Pieces p = readPiecesAt(m, address);
    probe.log.start(LogGroup::cpu, "pci first device answering, register 0 with bit 31 clear -> address reads back");
    probe.log.yesNo(same).text(" dword").hex(dword, 8).text(" words").hex(p.fromWords, 8);
    probe.log.text(" bytes").hex(p.fromBytes, 8).end();
}

void logFirstPresentDevice(const Probe& probe) {
    MachinePort& m = probe.machine;
    const uint8_t device = findDevice(m, allOnes);
    if (device == pciDevices) {
        probe.log.start(LogGroup::cpu, "pci no device answers on bus 0").end();
        return;
    }
    probe.log.start(LogGroup::machine, "pci first device answering on bus 0").dec(device);
    probe.log.text(" identifier").hex(readDword(m, device, 0), 8).end();
    probe.log.start(LogGroup::cpu, "pci first device answering: every register as words and bytes -> its dword");
    probe.log.yesNo(everyOffsetAgrees(m, device, nullptr)).end();
    logDisabledRead(probe, device);
}

// A write of the window byte with bit 31 clear reaches no register.
bool windowByteIgnoresDisabledWrite(MachinePort& m, uint8_t device, uint8_t found) {
    m.portOut32(pciAddressPort, disabledAddress(device, biosWindowRegister));
    m.portOut8(pciBiosWindowPort, static_cast<uint8_t>(found ^ biosWindowOpenBits));
    return readWindowByte(m, device) == found;
}

// The window byte the BIOS left is the machine's; the program's opening (the
// two bits ORed in) and its closing (the byte found put back) are the chip's.
void logBridge(const Probe& probe) {
    MachinePort& m = probe.machine;
    const uint8_t device = findDevice(m, bridgeIdentity);
    if (device == pciDevices) {
        probe.log.start(LogGroup::machine, "pci no 82371FB bridge on bus 0").end();
        return;
    }
    const uint32_t classDword = readDword(m, device, pciClassRegister);
    probe.log.start(LogGroup::machine, "pci 82371FB bridge at device").dec(device).text(" revision");
    probe.log.hex(classDword & 0xFF, 2).end();
    probe.log.start(LogGroup::chipset, "pci 82371FB class").hex(classDword >> 8, 6).text(" header type");
    probe.log.hex(readDword(m, device, pciHeaderRegister) >> 16 & 0xFF, 2).end();
    probe.log.start(LogGroup::chipset, "pci 82371FB every register as words and bytes -> its dword");
    probe.log.yesNo(everyOffsetAgrees(m, device, nullptr)).end();
    const uint8_t found = readWindowByte(m, device);
    probe.log.start(LogGroup::machine, "pci 82371FB BIOS window byte at start").hex(found, 2).end();
    const bool opened = windowByteTakes(m, device, static_cast<uint8_t>(found | biosWindowOpenBits));
    const bool closed = windowByteTakes(m, device, found);
    probe.log.start(LogGroup::chipset, "pci 82371FB BIOS window byte with").hex(biosWindowOpenBits, 2);
    probe.log.text(" ORed in -> reads back").yesNo(opened).text(", put back -> reads back").yesNo(closed).end();
    const bool kept = windowByteIgnoresDisabledWrite(m, device, found);
    windowByteTakes(m, device, found);
    probe.log.start(LogGroup::chipset, "pci 82371FB BIOS window byte written with bit 31 clear -> unchanged");
    probe.log.yesNo(kept).end();
}

}  // namespace

// With interrupts off, as the program has them around configuration cycles;
// the address register is put back as found.
void probePci(const Probe& probe) {
    MachinePort& m = probe.machine;
    m.interruptsOff();
    const uint32_t address = m.portIn32(pciAddressPort);
    logAddressReadBack(probe);
    logAbsentDevice(probe);
    logFirstPresentDevice(probe);
    logBridge(probe);
    m.portOut32(pciAddressPort, address);
    m.interruptsOn();
}
