// SPDX-License-Identifier: GPL-2.0-or-later
// DosBios's services on real DOS and the PC BIOS, through interrupts 21h, 10h
// and 16h. On no interface they are plain members, which the DOS build of the
// core calls directly (RealModeDos); on DosBios the same members override its
// services, for a program that holds its platform by the interface
// (RealModeDosBios, dos/real_mode_interfaces.h).
#pragma once
#include "platform/dos_bios.h"

struct NoInterface {};

template <class Interface>
class RealModeDosOn final : public Interface {
public:
    constexpr RealModeDosOn() = default;

    DosResult openRead(const char* name);
    DosResult openWrite(const char* name);
    DosResult createFile(const char* name);
    DosResult readFile(uint16_t handle, uint16_t segment, uint16_t count);
    DosResult writeFile(uint16_t handle, uint16_t segment, uint16_t count);
    DosSize seekEnd(uint16_t handle);
    DosSize seekStart(uint16_t handle);
    bool closeFile(uint16_t handle);
    void deleteFile(const char* name);
    DosResult deviceInformation(uint16_t handle);
    DosResult createUniqueFile(char* path);
    bool renameFile(const char* from, const char* to);
    [[noreturn]] void exitProcess(uint8_t code);

    uint8_t getVideoMode();
    void setVideoMode(uint8_t mode);
    void setCursorShape(uint16_t shape);
    bool keyWaiting();
    KeyCode readKey();
};

using RealModeDos = RealModeDosOn<NoInterface>;
