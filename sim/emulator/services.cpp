// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/emulator/services.h"

#include <cstring>
#include <string>

#include "platform/service_numbers.h"
#include "sim/board/text_screen.h"
#include "sim/services/hex.h"
#include "sim/services/virtual_pc.h"

namespace sim {

namespace {

// One service call: its registers and the PC that serves it.
struct Call {
    const Registers& regs;
    VirtualPc& pc;

    uint16_t bx() const { return regs.word(UC_X86_REG_BX); }
    uint16_t cx() const { return regs.word(UC_X86_REG_CX); }
    uint32_t dsDx() const { return regs.linear(UC_X86_REG_DS, UC_X86_REG_DX); }

    std::string string(uint32_t linear) const {
        std::string text;
        const uint8_t* ram = pc.board.ram();
        while (linear < ramBytes && ram[linear] != 0) text += static_cast<char>(ram[linear++]);
        return text;
    }
    // DOS's way: carry set on failure, AX the value or the error code.
    void answer(const DosAnswer& result) const {
        regs.setFlag(flagCarry, result.failed);
        regs.set(UC_X86_REG_AX, result.value & 0xFFFF);
    }
    void unserved(uint32_t number, uint32_t function, int digits) const {
        pc.board.violation("interrupt " + hex(number, 2) + "h function " + hex(function, digits) +
                           "h has no service");
    }
};

// ---- interrupt 10h and 16h ---------------------------------------------------

void serveVideo(const Call& c) {
    switch (c.regs.ah()) {
    case videoGetMode:
        c.regs.set(UC_X86_REG_AX, textColumns << 8 | c.pc.bios.getVideoMode());
        c.regs.set(UC_X86_REG_BX, c.bx() & 0x00FF);  // BH: page 0
        break;
    case videoSetMode: c.pc.bios.setVideoMode(c.regs.al()); break;
    case videoSetCursorShape: c.pc.bios.setCursorShape(c.cx()); break;
    default: c.unserved(0x10, c.regs.ah(), 2);
    }
}

void serveKeyboard(const Call& c) {
    switch (c.regs.ah()) {
    case keyboardRead: {
        std::optional<uint16_t> key = c.pc.bios.readKey();
        if (key) c.regs.set(UC_X86_REG_AX, *key);
        break;  // none: the run has ended waiting for a key
    }
    case keyboardPeek: c.regs.setFlag(flagZero, !c.pc.bios.keyWaiting()); break;
    default: c.unserved(0x16, c.regs.ah(), 2);
    }
}

// ---- interrupt 21h: one function each, found by AH in the table below ----------

void open(const Call& c) { c.answer(c.pc.dos.openFile(c.string(c.dsDx()), c.regs.al() & 7)); }
void create(const Call& c) { c.answer(c.pc.dos.createFile(c.string(c.dsDx()))); }
void read(const Call& c) { c.answer(c.pc.dos.readFile(c.bx(), c.dsDx(), c.cx())); }
void write(const Call& c) { c.answer(c.pc.dos.writeFile(c.bx(), c.dsDx(), c.cx())); }
void close(const Call& c) { c.answer(c.pc.dos.closeFile(c.bx())); }
void remove(const Call& c) { c.answer(c.pc.dos.deleteFile(c.string(c.dsDx()))); }
void exitProcess(const Call& c) { c.pc.dos.exitProcess(c.regs.al()); }

void seek(const Call& c) {
    const uint32_t distance = uint32_t{c.cx()} << 16 | c.regs.word(UC_X86_REG_DX);
    const DosAnswer result = c.pc.dos.seek(c.bx(), c.regs.al(), static_cast<int32_t>(distance));
    c.answer(result);
    if (!result.failed) c.regs.set(UC_X86_REG_DX, result.value >> 16);
}

void ioctl(const Call& c) {
    if (c.regs.al() != ioctlDeviceInformation) return c.unserved(0x21, c.regs.ax(), 4);
    const DosAnswer result = c.pc.dos.deviceInformation(c.bx());
    c.answer(result);
    if (!result.failed) c.regs.set(UC_X86_REG_DX, result.value);
}

void createUnique(const Call& c) {
    const uint32_t path = c.dsDx();
    std::string created;
    const DosAnswer result = c.pc.dos.createUniqueFile(c.string(path), created);
    if (!result.failed && path + created.size() < ramBytes)
        std::memcpy(c.pc.board.ram() + path, created.c_str(), created.size() + 1);
    c.answer(result);
}

void rename(const Call& c) {
    c.answer(c.pc.dos.renameFile(c.string(c.dsDx()),
                                 c.string(c.regs.linear(UC_X86_REG_ES, UC_X86_REG_DI))));
}

struct DosFunction {
    uint8_t ah;
    void (*serve)(const Call&);
};

constexpr DosFunction dosFunctions[] = {
    {dosOpen, open},     {dosCreate, create},   {dosRead, read},
    {dosWrite, write},   {dosSeek, seek},       {dosClose, close},
    {dosDelete, remove}, {dosIoctl, ioctl},     {dosCreateUnique, createUnique},
    {dosRename, rename}, {dosExit, exitProcess},
};

void serveDos(const Call& c) {
    for (const DosFunction& f : dosFunctions)
        if (f.ah == c.regs.ah()) return f.serve(c);
    c.unserved(0x21, c.regs.ah(), 2);
}

}  // namespace

void serveInterrupt(uint32_t number, const Registers& regs, VirtualPc& pc) {
    const Call call{regs, pc};
    switch (number) {
    case 0x10: return serveVideo(call);
    case 0x16: return serveKeyboard(call);
    case 0x21: return serveDos(call);
    default:
        pc.board.violation("interrupt " + hex(number, 2) + "h at " +
                           hex(regs.get(UC_X86_REG_CS), 4) + ":" +
                           hex(regs.get(UC_X86_REG_IP), 4) + " has no service");
    }
}

}  // namespace sim
