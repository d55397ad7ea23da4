// The real-mode platform behind the interfaces, for a real-mode program whose
// code holds its platform by DosBios and MachinePort (PROBE.EXE); FLASHLDR.EXE
// calls RealModeDos and RealModeMachine directly (bound/bound_platform.h).
#pragma once
#include "dos/real_mode_dos.h"
#include "dos/real_mode_machine.h"
#include "platform/dos_bios.h"
#include "platform/machine.h"

class RealModeDosBios final : public DosBios {
public:
    DosResult openRead(const char* name) override { return dos.openRead(name); }
    DosResult openWrite(const char* name) override { return dos.openWrite(name); }
    DosResult createFile(const char* name) override { return dos.createFile(name); }
    DosResult readFile(uint16_t handle, uint16_t segment, uint16_t count) override {
        return dos.readFile(handle, segment, count);
    }
    DosResult writeFile(uint16_t handle, uint16_t segment, uint16_t count) override {
        return dos.writeFile(handle, segment, count);
    }
    DosSize seekEnd(uint16_t handle) override { return dos.seekEnd(handle); }
    DosSize seekStart(uint16_t handle) override { return dos.seekStart(handle); }
    bool closeFile(uint16_t handle) override { return dos.closeFile(handle); }
    void deleteFile(const char* name) override { dos.deleteFile(name); }
    DosResult deviceInformation(uint16_t handle) override { return dos.deviceInformation(handle); }
    DosResult createUniqueFile(char* path) override { return dos.createUniqueFile(path); }
    bool renameFile(const char* from, const char* to) override {
        return dos.renameFile(from, to);
    }
    [[noreturn]] void exitProcess(uint8_t code) override { dos.exitProcess(code); }

    uint8_t getVideoMode() override { return dos.getVideoMode(); }
    void setVideoMode(uint8_t mode) override { dos.setVideoMode(mode); }
    void setCursorShape(uint16_t shape) override { dos.setCursorShape(shape); }
    bool keyWaiting() override { return dos.keyWaiting(); }
    KeyCode readKey() override { return dos.readKey(); }

private:
    RealModeDos dos;
};

class RealModeMachinePort final : public MachinePort {
public:
    uint8_t portIn8(uint16_t port) override { return machine.portIn8(port); }
    uint16_t portIn16(uint16_t port) override { return machine.portIn16(port); }
    uint32_t portIn32(uint16_t port) override { return machine.portIn32(port); }
    void portOut8(uint16_t port, uint8_t value) override { machine.portOut8(port, value); }
    void portOut16(uint16_t port, uint16_t value) override { machine.portOut16(port, value); }
    void portOut32(uint16_t port, uint32_t value) override { machine.portOut32(port, value); }
    void ioDelay() override { machine.ioDelay(); }

    uint8_t memRead8(uint32_t address) override { return machine.memRead8(address); }
    uint32_t memRead32(uint32_t address) override { return machine.memRead32(address); }
    void memWrite8(uint32_t address, uint8_t value) override { machine.memWrite8(address, value); }
    void memWrite32(uint32_t address, uint32_t value) override {
        machine.memWrite32(address, value);
    }
    void videoCell(uint16_t videoSegment, uint16_t cell, uint8_t character,
                   uint8_t attribute) override {
        machine.videoCell(videoSegment, cell, character, attribute);
    }

    bool protectedModeFlag() override { return machine.protectedModeFlag(); }
    void interruptsOff() override { machine.interruptsOff(); }
    void interruptsOn() override { machine.interruptsOn(); }
    bool interruptsEnabled() override { return machine.interruptsEnabled(); }
    [[noreturn]] void halt() override { machine.halt(); }
    void flushCaches() override { machine.flushCaches(); }
    void setUpFlatAccess(uint8_t* descriptorTable) override {
        machine.setUpFlatAccess(descriptorTable);
    }

private:
    RealModeMachine machine;
};
