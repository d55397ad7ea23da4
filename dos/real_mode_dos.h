// DosBios's services on real DOS and the PC BIOS, through interrupts 21h, 10h
// and 16h, as plain members: the DOS build of the core calls them directly.
#pragma once
#include "platform/dos_bios.h"

class RealModeDos {
public:
    constexpr RealModeDos() = default;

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
