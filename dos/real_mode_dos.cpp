// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS and BIOS services as real-mode interrupts. Names are near pointers
// into the load segment; transfers name their buffer by segment with offset 0.
#include "dos/real_mode_dos.h"

#include "dos/services.h"
#include "platform/service_numbers.h"

namespace {

enum : uint8_t { openForReading = 0, openForWriting = 1, seekFromStart = 0, seekFromEnd = 2 };

uint16_t withFunction(uint8_t function, uint8_t low = 0) {
    return static_cast<uint16_t>(function << 8 | low);
}

// The one register record of every call: the calls never nest, and a record
// at a fixed address rather than on the stack keeps each call and the stack
// short. request() starts it afresh with DS and ES at the load segment, so
// DS:DX and ES:DI reach our data.
ServiceRegisters regs;

[[gnu::noinline]] void request(uint16_t ax) {
    regs = ServiceRegisters{};
    regs.ax = ax;
    regs.ds = regs.es = loadSegment();
}

DosResult callDos() {
    callInterrupt21(&regs);
    return {(regs.flags & flagCarry) != 0, regs.ax};
}

DosResult nameCall(uint16_t ax, const char* name, uint16_t cx = 0) {
    request(ax);
    regs.dx = offsetOf(name);
    regs.cx = cx;
    return callDos();
}

DosResult transfer(uint8_t function, uint16_t handle, uint16_t segment, uint16_t count) {
    request(withFunction(function));
    regs.bx = handle;
    regs.cx = count;
    regs.ds = segment;
    return callDos();  // DX = 0: the buffer at offset 0
}

DosResult handleCall(uint16_t ax, uint16_t handle) {
    request(ax);
    regs.bx = handle;
    return callDos();
}

DosSize seek(uint16_t handle, uint8_t method) {
    const DosResult result = handleCall(withFunction(dosSeek, method), handle);  // CX:DX = 0
    return {result.failed, static_cast<uint32_t>(regs.dx) << 16 | regs.ax};
}

void video(uint16_t ax, uint16_t cx = 0) {
    request(ax);
    regs.cx = cx;
    callInterrupt10(&regs);
}

void keyboard(uint8_t function) {
    request(withFunction(function));
    callInterrupt16(&regs);
}

}  // namespace

template <class Interface>
DosResult RealModeDosOn<Interface>::openRead(const char* name) {
    return nameCall(withFunction(dosOpen, openForReading), name);
}
template <class Interface>
DosResult RealModeDosOn<Interface>::openWrite(const char* name) {
    return nameCall(withFunction(dosOpen, openForWriting), name);
}
template <class Interface>
DosResult RealModeDosOn<Interface>::createFile(const char* name) {
    return nameCall(withFunction(dosCreate), name);  // CX = 0: plain attributes
}
template <class Interface>
DosResult RealModeDosOn<Interface>::readFile(uint16_t handle, uint16_t segment, uint16_t count) {
    return transfer(dosRead, handle, segment, count);
}
template <class Interface>
DosResult RealModeDosOn<Interface>::writeFile(uint16_t handle, uint16_t segment, uint16_t count) {
    return transfer(dosWrite, handle, segment, count);
}
template <class Interface>
DosSize RealModeDosOn<Interface>::seekEnd(uint16_t handle) { return seek(handle, seekFromEnd); }
template <class Interface>
DosSize RealModeDosOn<Interface>::seekStart(uint16_t handle) { return seek(handle, seekFromStart); }

template <class Interface>
bool RealModeDosOn<Interface>::closeFile(uint16_t handle) {
    return !handleCall(withFunction(dosClose), handle).failed;
}

template <class Interface>
void RealModeDosOn<Interface>::deleteFile(const char* name) { nameCall(withFunction(dosDelete), name); }

template <class Interface>
DosResult RealModeDosOn<Interface>::deviceInformation(uint16_t handle) {
    const DosResult result = handleCall(withFunction(dosIoctl, ioctlDeviceInformation), handle);
    return {result.failed, result.failed ? result.value : regs.dx};
}

template <class Interface>
DosResult RealModeDosOn<Interface>::createUniqueFile(char* path) {
    return nameCall(withFunction(dosCreateUnique), path);  // DOS appends the name there
}

template <class Interface>
bool RealModeDosOn<Interface>::renameFile(const char* from, const char* to) {
    request(withFunction(dosRename));
    regs.dx = offsetOf(from);
    regs.di = offsetOf(to);
    return !callDos().failed;
}

template <class Interface>
void RealModeDosOn<Interface>::exitProcess(uint8_t code) {
    request(withFunction(dosExit, code));
    callInterrupt21(&regs);
    for (;;) asm volatile("hlt");  // DOS does not come back
}

template <class Interface>
uint8_t RealModeDosOn<Interface>::getVideoMode() {
    video(withFunction(videoGetMode));
    return static_cast<uint8_t>(regs.ax);
}

template <class Interface>
void RealModeDosOn<Interface>::setVideoMode(uint8_t mode) { video(withFunction(videoSetMode, mode)); }

template <class Interface>
void RealModeDosOn<Interface>::setCursorShape(uint16_t shape) {
    video(withFunction(videoSetCursorShape), shape);
}

template <class Interface>
bool RealModeDosOn<Interface>::keyWaiting() {
    keyboard(keyboardPeek);
    return (regs.flags & flagZero) == 0;
}

template <class Interface>
KeyCode RealModeDosOn<Interface>::readKey() {
    keyboard(keyboardRead);
    return regs.ax;
}

template class RealModeDosOn<NoInterface>;
template class RealModeDosOn<DosBios>;
