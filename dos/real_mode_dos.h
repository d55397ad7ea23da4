// DosBios on real DOS and the PC BIOS, through interrupts 21h, 10h and 16h.
#pragma once
#include "platform/dos_bios.h"

class RealModeDos final : public DosBios {
public:
    constexpr RealModeDos() = default;

    DosResult openRead(const char* name) override;
    DosResult createFile(const char* name) override;
    DosResult readFile(uint16_t handle, uint16_t segment, uint16_t count) override;
    DosResult writeFile(uint16_t handle, uint16_t segment, uint16_t count) override;
    DosSize seekEnd(uint16_t handle) override;
    DosSize seekStart(uint16_t handle) override;
    bool closeFile(uint16_t handle) override;
    void deleteFile(const char* name) override;
    DosResult createUniqueFile(char* path) override;
    bool renameFile(const char* from, const char* to) override;
    [[noreturn]] void exitProcess(uint8_t code) override;

    uint8_t getVideoMode() override;
    void setVideoMode(uint8_t mode) override;
    void setCursorShape(uint16_t shape) override;
    bool keyWaiting() override;
    KeyCode readKey() override;
};
