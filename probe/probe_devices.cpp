// SPDX-License-Identifier: GPL-2.0-or-later
// What the program relies on from the BIOS's keyboard buffer and flags, the
// CMOS RAM and the 8042's answers: each written or asked and read back, the
// machine's own values logged apart and everything found put back.
#include "board/cmos.h"
#include "board/kbc8042.h"
#include "console/key_codes.h"
#include "platform/bios_data_area.h"
#include "probe/probe.h"
#include "probe/probe_log.h"

namespace {

enum : uint32_t {
    biosSegmentBase = 0x400,
    biosKeyHead = 0x41A,
    biosKeyTail = 0x41C,
    biosKeyBufferStart = 0x480,
    biosKeyBufferEnd = 0x482,
    biosTimerTicks = 0x46C,
    firstKeyTicks = 55,          // about 3 s at the timer's 18.2 ticks a second
    firstKeyPolls = 0x1000000,   // the bound where the timer does not run
    ticksEveryPolls = 64,        // polls between two looks at the timer
};
enum : uint16_t {
    keyLetterA = 0x1E61,   // 'a'
    keyEscape = 0x011B,    // ends the typed keys
};
enum : uint8_t {
    kbcReadOutputPort = 0xD0,
    typedKeyLimit = 16,
    keyFlagShifts = 0x03,        // right and left Shift held
    // Two CMOS registers 64 apart: one in each half of a 128-byte CMOS.
    cmosLowRegister = 0x3E,
    cmosHighRegister = 0x7E,
    cmosLowPattern = 0x5A,
    cmosHighPattern = 0xA5,
};

uint16_t readWord(MachinePort& m, uint32_t address) {
    return static_cast<uint16_t>(m.memRead8(address) | m.memRead8(address + 1) << 8);
}

void writeWord(MachinePort& m, uint32_t address, uint16_t value) {
    m.memWrite8(address, static_cast<uint8_t>(value));
    m.memWrite8(address + 1, static_cast<uint8_t>(value >> 8));
}

// A key put in the ring at its tail, as the BIOS's keyboard interrupt does.
void placeKey(MachinePort& m, uint16_t key) {
    const uint16_t start = readWord(m, biosKeyBufferStart);
    const uint16_t end = readWord(m, biosKeyBufferEnd);
    const uint16_t tail = readWord(m, biosKeyTail);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= end) next = start;
    m.interruptsOff();
    writeWord(m, biosSegmentBase + tail, key);
    writeWord(m, biosKeyTail, next);
    m.interruptsOn();
}

void logKeyWaiting(const Probe& probe) {
    probe.log.start(LogGroup::bios, "keyWaiting ->").yesNo(probe.dos.keyWaiting()).end();
}

uint8_t cmosRead(MachinePort& m, uint8_t reg) {
    m.portOut8(cmosIndexPort, static_cast<uint8_t>(reg | cmosNmiMask));
    return m.portIn8(cmosDataPort);
}

void cmosWrite(MachinePort& m, uint8_t reg, uint8_t value) {
    m.portOut8(cmosIndexPort, static_cast<uint8_t>(reg | cmosNmiMask));
    m.portOut8(cmosDataPort, value);
}

bool kbcOutputFull(MachinePort& m) { return (m.portIn8(kbcStatusPort) & kbcStatusOutputFull) != 0; }

bool kbcInputEmptyWithin(MachinePort& m) {
    for (uint32_t i = 0; i < kbcWaitLimit; ++i)
        if (!(m.portIn8(kbcStatusPort) & kbcStatusInputFull)) return true;
    return false;
}

bool kbcOutputFullWithin(MachinePort& m) {
    for (uint32_t i = 0; i < kbcWaitLimit; ++i)
        if (kbcOutputFull(m)) return true;
    return false;
}

uint32_t timerTicks(MachinePort& m) { return m.memRead32(biosTimerTicks); }

// Polls 16h/11h until a key is there or about 3 s have passed. The timer is
// read between runs of polls, so that a machine that types a key when polled
// twice in a row with none there (the board) sees a wait.
bool firstKeyTyped(const Probe& probe) {
    const uint32_t start = timerTicks(probe.machine);
    for (uint32_t i = 0; i < firstKeyPolls; ++i) {
        if (probe.dos.keyWaiting()) return true;
        if (i % ticksEveryPolls == ticksEveryPolls - 1 && timerTicks(probe.machine) - start > firstKeyTicks) return false;
    }
    return false;
}

}  // namespace

// Keys typed on the machine's keyboard while the probe waits in 16h, up to
// Esc: each as 16h/10h gives it, with the keyboard flags right after (less
// the Shift bits: the board's keystroke script types a shifted character's
// code and holds no Shift, and the program reads only Insert and Ctrl). Each
// line goes out at once, so the typist sends the next key only after it.
void probeTypedKeys(const Probe& probe) {
    probe.log.start(LogGroup::typed, "waiting for keys").end();
    streamLog(probe);
    if (!firstKeyTyped(probe)) {
        probe.log.start(LogGroup::typed, "no key typed within 3 s").end();
        return;
    }
    for (uint8_t i = 0; i < typedKeyLimit; ++i) {
        const KeyCode key = probe.dos.readKey();
        const uint8_t flags = probe.machine.memRead8(biosKeyboardFlags) & static_cast<uint8_t>(~keyFlagShifts);
        probe.log.start(LogGroup::typed, "readKey ->").hex(key, 4).text(" flags").hex(flags, 2).end();
        streamLog(probe);
        if (key == keyEscape) return;
    }
}

// Two keys in the buffer, read back by 11h and 10h in order; the Insert bit
// set as the name field sets it, kept through the BIOS's services.
void probeKeyBuffer(const Probe& probe) {
    MachinePort& m = probe.machine;
    placeKey(m, keyLetterA);
    placeKey(m, keyGreyUp);
    probe.log.start(LogGroup::bios, "keys").hex(keyLetterA, 4).hex(keyGreyUp, 4).text(" placed in the buffer").end();
    for (int i = 0; i < 2; ++i) {
        logKeyWaiting(probe);
        probe.log.start(LogGroup::bios, "readKey ->").hex(probe.dos.readKey(), 4).end();
    }
    logKeyWaiting(probe);

    const uint8_t flags = m.memRead8(biosKeyboardFlags);
    m.memWrite8(biosKeyboardFlags, static_cast<uint8_t>(flags | keyFlagInsert));
    placeKey(m, keyLetterA);
    logKeyWaiting(probe);
    probe.dos.readKey();
    probe.log.start(LogGroup::bios, "keyboard flags with Insert set, after 11h and 10h -> Insert kept");
    probe.log.yesNo((m.memRead8(biosKeyboardFlags) & keyFlagInsert) != 0).end();
    m.memWrite8(biosKeyboardFlags, flags);
}

// A register in each half written through an index with bit 7 set and read
// back: a CMOS of 64 bytes shows the low one in place of the high one.
void probeCmos(const Probe& probe) {
    MachinePort& m = probe.machine;
    m.interruptsOff();
    const uint8_t low = cmosRead(m, cmosLowRegister);
    const uint8_t high = cmosRead(m, cmosHighRegister);
    cmosWrite(m, cmosLowRegister, cmosLowPattern);
    cmosWrite(m, cmosHighRegister, cmosHighPattern);
    const uint8_t lowRead = cmosRead(m, cmosLowRegister);
    const uint8_t highRead = cmosRead(m, cmosHighRegister);
    cmosWrite(m, cmosHighRegister, high);
    cmosWrite(m, cmosLowRegister, low);
    const bool restored = cmosRead(m, cmosLowRegister) == low && cmosRead(m, cmosHighRegister) == high;
    m.interruptsOn();
    probe.log.start(LogGroup::cpu, "cmos registers").hex(cmosLowRegister, 2).hex(cmosHighRegister, 2);
    probe.log.text(" written").hex(cmosLowPattern, 2).hex(cmosHighPattern, 2).text(" through indexes with bit 7 ->");
    probe.log.hex(lowRead, 2).hex(highRead, 2).text(" put back").yesNo(restored).end();
}

// A command that answers a byte: the output buffer empty before it, full
// after it, empty again once the byte is read. Interrupts stay off, so no
// keyboard interrupt takes the byte for a key.
void probeKbcCommand(const Probe& probe) {
    MachinePort& m = probe.machine;
    m.interruptsOff();
    for (uint32_t i = 0; i < kbcWaitLimit && kbcOutputFull(m); ++i) m.portIn8(kbcDataPort);
    const bool before = kbcOutputFull(m);
    const bool took = kbcInputEmptyWithin(m);
    m.portOut8(kbcCommandPort, kbcReadOutputPort);
    const bool answered = kbcOutputFullWithin(m);
    const uint8_t port = m.portIn8(kbcDataPort);
    const bool after = kbcOutputFull(m);
    m.interruptsOn();
    probe.log.start(LogGroup::cpu, "8042 command").hex(kbcReadOutputPort, 2).text(" -> output full before");
    probe.log.yesNo(before).text(" ready").yesNo(took).text(" answered").yesNo(answered);
    probe.log.text(" full after the byte read").yesNo(after).end();
    probe.log.start(LogGroup::machine, "8042 output port read").hex(port, 2).end();
}
