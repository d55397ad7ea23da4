// SPDX-License-Identifier: GPL-2.0-or-later
// The interrupt vectors, the memory DOS gave, the BIOS video and keyboard
// state, the processor, A20 and the readings that belong to the machine.
#include "board/cmos.h"
#include "board/flat_access.h"
#include "board/kbc8042.h"
#include "board/pci_config.h"
#include "console/crtc.h"
#include "platform/bios_data_area.h"
#include "probe/probe.h"
#include "probe/probe_log.h"

namespace {

enum : uint32_t {
    breakVectorSlot = 0x8C,      // interrupt 23h
    criticalVectorSlot = 0x90,   // interrupt 24h
    biosMemorySize = 0x413,      // conventional memory in KiB
    paragraphsPerKib = 64,
    biosCursorPositions = 0x450,  // page 0
    a20Alias = 0x100000,         // the address bit the A20 gate forces low
    highMemoryEnd = 0x1A0000,    // 1 MiB above the end of conventional memory: where its alias ends
    flashTopDword = 0xFFFFFFF0,
    monoTextMemory = 0xB0000,
    colourTextMemory = 0xB8000,
};
enum : uint16_t {
    transferParagraphs = 0x1000,  // 64 KiB for file transfers and the log
    pspMemoryTop = 2,
    mcbOwner = 1,
    mcbSize = 3,
    monoCursorShape = 0x0B0C,    // what a mode set gives, start line high
    colourCursorShape = 0x0607,
    blankCell = 0x0720,          // what a mode set leaves in every cell
    probeCell = 0x0750,          // 'P', normal attribute on either adapter
};
enum : uint8_t {
    monoMode = 7,
    colourMode = 3,
    hiddenCell = 0xD0,           // cell 2000, past the screen: low byte 0xD0, high 0x07
    hiddenCellHigh = 0x07,
    kbcOutputPortA20Closed = 0xDD,
    cmosStatusD = 0x0D,
    overtypeStartLine = 1,       // the name field's overtype cursor: start line 1, the end kept
    mcbNext = 'M',
    mcbLast = 'Z',
};

// The probe's own copy of the program's flat-access descriptor table.
FlatDescriptorTable probeDescriptorTable = flatTableImage;

uint32_t savedVectors[2];
constexpr uint32_t vectorSlots[2] = {breakVectorSlot, criticalVectorSlot};
constexpr const char* vectorNames[2] = {"vector 23h", "vector 24h"};

uint16_t readWord(MachinePort& m, uint32_t address) {
    return static_cast<uint16_t>(m.memRead8(address) | m.memRead8(address + 1) << 8);
}

bool monochrome(MachinePort& m) { return (m.memRead8(biosEquipment) & equipmentVideoBits) == equipmentMonochrome; }

uint8_t crtcRead(MachinePort& m, uint16_t crtc, uint8_t index) {
    m.portOut8(crtc, index);
    return m.portIn8(static_cast<uint16_t>(crtc + crtcDataFromIndex));
}

void crtcWrite(MachinePort& m, uint16_t crtc, uint8_t index, uint8_t value) {
    m.portOut8(crtc, index);
    m.portOut8(static_cast<uint16_t>(crtc + crtcDataFromIndex), value);
}

// The cursor shape as the BIOS keeps it in its data area and as the CRT
// controller has it; one line each, so that one difference shows once.
void logShape(const Probe& probe, uint16_t crtc, const char* after) {
    MachinePort& m = probe.machine;
    probe.log.start(LogGroup::bios, "cursor shape in the data area after").text(after);
    probe.log.text(" ->").hex(readWord(m, biosCursorShape), 4).end();
    probe.log.start(LogGroup::bios, "cursor shape in the crtc after").text(after);
    probe.log.text(" ->").hex(crtcRead(m, crtc, crtcCursorStart), 2).hex(crtcRead(m, crtc, crtcCursorEnd), 2).end();
}

void logCell(const Probe& probe, uint16_t crtc, const char* after) {
    MachinePort& m = probe.machine;
    probe.log.start(LogGroup::bios, "cursor cell in the crtc after").text(after);
    probe.log.text(" ->").hex(crtcRead(m, crtc, crtcCursorHigh), 2).hex(crtcRead(m, crtc, crtcCursorLow), 2).end();
}

// The mode's own text memory: blank from the mode set, then a cell written
// there reads back; the blank is put back.
void logTextMemory(const Probe& probe, bool mono) {
    MachinePort& m = probe.machine;
    const uint32_t cell = mono ? monoTextMemory : colourTextMemory;
    const char* const address = mono ? " B000:0000" : " B800:0000";
    probe.log.start(LogGroup::bios, "text cell at").text(address).text(" after the mode set ->");
    probe.log.hex(readWord(m, cell), 4).end();
    m.memWrite8(cell, static_cast<uint8_t>(probeCell));
    m.memWrite8(cell + 1, static_cast<uint8_t>(probeCell >> 8));
    probe.log.start(LogGroup::bios, "text cell at").text(address).text(" written").hex(probeCell, 4);
    probe.log.text(" -> reads").hex(readWord(m, cell), 4).end();
    m.memWrite8(cell, static_cast<uint8_t>(blankCell));
    m.memWrite8(cell + 1, static_cast<uint8_t>(blankCell >> 8));
}

void setShape(const Probe& probe, uint16_t crtc, uint16_t shape, const char* name) {
    probe.log.start(LogGroup::bios, "setCursorShape").hex(shape, 4).text(" -> -").end();
    probe.dos.setCursorShape(shape);
    logShape(probe, crtc, name);
}

bool kbcInputEmpty(MachinePort& m) {
    for (uint32_t i = 0; i < kbcWaitLimit; ++i)
        if (!(m.portIn8(kbcStatusPort) & kbcStatusInputFull)) return true;
    return false;
}

// The output port written through the 8042, each wait's outcome logged.
void setA20(const Probe& probe, uint8_t outputPort, LogGroup group = LogGroup::cpu) {
    MachinePort& m = probe.machine;
    const bool before = kbcInputEmpty(m);
    m.portOut8(kbcCommandPort, kbcWriteOutputPort);
    const bool command = kbcInputEmpty(m);
    m.portOut8(kbcDataPort, outputPort);
    const bool data = kbcInputEmpty(m);
    probe.log.start(group, "8042 output port").hex(outputPort, 2);
    probe.log.text(" -> ready").yesNo(before).text(" took command").yesNo(command).text(" took data").yesNo(data).end();
}

// What the address above 1 MiB shows: the dword written there, the low dword
// it aliases with A20 closed, or something else (told as its value).
void logHigh(const Probe& probe, const char* when, uint32_t high, uint32_t written) {
    MachinePort& m = probe.machine;
    const uint32_t value = m.memRead32(high);
    const uint32_t low = m.memRead32(high - a20Alias);
    probe.log.start(LogGroup::cpu, "dword above 1 MiB").text(when).text(" ->");
    if (value == written) probe.log.text(" the dword written there");
    else if (value == low) probe.log.text(" the dword 1 MiB below");
    else probe.log.hex(value, 8);
    probe.log.end();
}

// DOS's memory control block below the PSP: its owner is the program, its
// block reaches PSP:02, and the chain goes on after an 'M' (the next block's
// signature is one) or ends with a 'Z'. Which of the two it is belongs to the
// DOS: it links upper memory into its chain or not.
void probeMemoryChain(const Probe& probe, uint16_t top) {
    MachinePort& m = probe.machine;
    const uint16_t psp = probe.setting.pspSegment;
    const uint32_t mcb = (uint32_t{psp} - 1) * 16;
    const uint8_t signature = m.memRead8(mcb);
    const uint16_t size = readWord(m, mcb + mcbSize);
    const uint8_t next = m.memRead8((uint32_t{psp} + size) * 16);
    const bool goesOn = signature == mcbLast || (signature == mcbNext && (next == mcbNext || next == mcbLast));
    probe.log.start(LogGroup::machine, "memory control block below the psp signature").hex(signature, 2).end();
    probe.log.start(LogGroup::dos, "memory control block below the psp -> signature M or Z");
    probe.log.yesNo(signature == mcbNext || signature == mcbLast).text(" owner the psp");
    probe.log.yesNo(readWord(m, mcb + mcbOwner) == psp).text(" reaches psp memory top").yesNo(psp + size == top);
    probe.log.text(" chain goes on after M, ends at Z").yesNo(goesOn).end();
}

}  // namespace

void probeVectorsInstall(const Probe& probe) {
    MachinePort& m = probe.machine;
    const uint32_t handlers[2] = {probe.setting.breakHandler, probe.setting.criticalErrorHandler};
    for (int i = 0; i < 2; ++i) {
        savedVectors[i] = m.memRead32(vectorSlots[i]);
        probe.log.start(LogGroup::machine, vectorNames[i]).text(" at start").hex(savedVectors[i], 8).end();
        m.interruptsOff();
        m.memWrite32(vectorSlots[i], handlers[i]);
        m.interruptsOn();
        probe.log.start(LogGroup::cpu, vectorNames[i]).text(" set to the probe's handler -> reads back the same");
        probe.log.yesNo(m.memRead32(vectorSlots[i]) == handlers[i]).end();
    }
}

void probeVectorsRestore(const Probe& probe) {
    MachinePort& m = probe.machine;
    for (int i = 0; i < 2; ++i) {
        m.interruptsOff();
        m.memWrite32(vectorSlots[i], savedVectors[i]);
        m.interruptsOn();
        probe.log.start(LogGroup::cpu, vectorNames[i]).text(" put back -> reads back the same");
        probe.log.yesNo(m.memRead32(vectorSlots[i]) == savedVectors[i]).end();
    }
}

void probeMemoryTop(const Probe& probe) {
    const uint16_t top = readWord(probe.machine, uint32_t{probe.setting.pspSegment} * 16 + pspMemoryTop);
    probe.log.start(LogGroup::machine, "psp memory top").hex(top, 4).end();
    probe.log.start(LogGroup::dos, "psp memory top above the probe's buffer ->");
    probe.log.yesNo(top >= probe.setting.bufferSegment + transferParagraphs).end();
    // The program's memory ends where the BIOS says conventional memory does, or below.
    const uint16_t kib = readWord(probe.machine, biosMemorySize);
    probe.log.start(LogGroup::machine, "bios memory size KiB").dec(kib).end();
    probe.log.start(LogGroup::dos, "psp memory top within the memory the BIOS reports ->");
    probe.log.yesNo(uint32_t{top} <= uint32_t{kib} * paragraphsPerKib).end();
    probeMemoryChain(probe, top);
}

void probeVideo(const Probe& probe) {
    MachinePort& m = probe.machine;
    const uint8_t equipment = m.memRead8(biosEquipment);
    probe.log.start(LogGroup::machine, "equipment byte").hex(equipment, 2).end();
    probe.log.start(LogGroup::bios, "equipment video bits").hex(equipment & equipmentVideoBits, 2).end();
    probe.log.start(LogGroup::bios, "getVideoMode ->").hex(probe.dos.getVideoMode(), 2).end();
    const uint8_t mode = monochrome(m) ? monoMode : colourMode;
    probe.log.start(LogGroup::bios, "setVideoMode").hex(mode, 2).text(" -> -").end();
    probe.dos.setVideoMode(mode);
    probe.log.start(LogGroup::bios, "getVideoMode ->").hex(probe.dos.getVideoMode(), 2).end();
    const bool mono = mode == monoMode;
    const uint16_t crtc = mono ? crtcMonoIndexPort : crtcColourIndexPort;
    logShape(probe, crtc, " the mode set");
    probe.log.start(LogGroup::bios, "cursor position in the data area after the mode set ->");
    probe.log.hex(readWord(m, biosCursorPositions), 4).end();
    logCell(probe, crtc, " the mode set");
    logTextMemory(probe, mono);

    // The shapes the name field sets: its overtype cursor and the mode's own.
    const uint16_t normal = mono ? monoCursorShape : colourCursorShape;
    setShape(probe, crtc, static_cast<uint16_t>(overtypeStartLine << 8 | (normal & 0xFF)), " the overtype shape");
    setShape(probe, crtc, normal, " the mode's own shape");

    crtcWrite(m, crtc, crtcCursorHigh, hiddenCellHigh);
    crtcWrite(m, crtc, crtcCursorLow, hiddenCell);
    logCell(probe, crtc, " cell 2000 written");
}

void probeKeyboard(const Probe& probe) {
    probe.log.start(LogGroup::bios, "keyboard flags").hex(probe.machine.memRead8(biosKeyboardFlags), 2).end();
    // One poll only: a second empty one in a row would be a wait for a key.
    probe.log.start(LogGroup::bios, "keyWaiting ->").yesNo(probe.dos.keyWaiting()).end();
}

void probeProcessor(const Probe& probe) {
    probe.log.start(LogGroup::cpu, "protectedModeFlag ->").yesNo(probe.machine.protectedModeFlag()).end();
}

// With interrupts off, as the program has them around flat access: A20
// opened, a dword written above 1 MiB over the probe's own buffer, A20 closed.
// The state A20 was found in is put back.
void probeA20(const Probe& probe) {
    MachinePort& m = probe.machine;
    const uint32_t low = uint32_t{probe.setting.bufferSegment} * 16 + 0x100;
    const uint32_t high = a20Alias + low;
    if (high > highMemoryEnd) {
        probe.log.start(LogGroup::cpu, "the buffer lies too high for the A20 check").end();
        return;
    }
    m.interruptsOff();
    m.setUpFlatAccess(probeDescriptorTable.bytes);
    m.memWrite32(low, 0x11111111);
    m.memWrite32(high, 0x22222222);
    const bool openAtStart = m.memRead32(low) == 0x11111111;
    probe.log.start(LogGroup::machine, "A20 open at start").yesNo(openAtStart).end();

    setA20(probe, kbcOutputPortA20Open);
    m.memWrite32(low, 0x3C3C3C3C);
    m.memWrite32(high, 0xA5A55A5A);
    logHigh(probe, " with A20 open", high, 0xA5A55A5A);
    probe.log.start(LogGroup::cpu, "dword 1 MiB below it -> kept").yesNo(m.memRead32(low) == 0x3C3C3C3C).end();
    setA20(probe, kbcOutputPortA20Closed);
    logHigh(probe, " with A20 closed", high, 0xA5A55A5A);
    // Only a machine that started with A20 open gets it back: a machine line.
    if (openAtStart) setA20(probe, kbcOutputPortA20Open, LogGroup::machine);
    m.interruptsOn();
}

void probeMachineReadings(const Probe& probe) {
    MachinePort& m = probe.machine;
    m.interruptsOff();
    m.setUpFlatAccess(probeDescriptorTable.bytes);
    m.portOut8(cmosIndexPort, cmosStatusD);
    const uint8_t statusD = m.portIn8(cmosDataPort);
    const uint32_t address = m.portIn32(pciAddressPort);
    m.portOut32(pciAddressPort, pciAddressEnable | uint32_t{bridgeDevice} << pciDeviceShift);
    const uint32_t bridge = m.portIn32(pciDataPort);
    m.portOut32(pciAddressPort, address);
    const uint32_t flashTop = m.memRead32(flashTopDword);
    m.interruptsOn();
    probe.log.start(LogGroup::machine, "cmos status D").hex(statusD, 2).end();
    probe.log.start(LogGroup::machine, "pci bus 0 device 7 register 0").hex(bridge, 8).end();
    probe.log.start(LogGroup::machine, "flash window top dword").hex(flashTop, 8).end();
}
