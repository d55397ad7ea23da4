// SPDX-License-Identifier: GPL-2.0-or-later
// Real-mode DOS (interrupt 21h) and the PC BIOS video (10h) and enhanced
// keyboard (16h) services. Freestanding, like the rest of the program's core.
#pragma once
#include <stdint.h>

typedef uint16_t KeyCode;  // scan code in the high byte, character in the low byte

// Outcome of a DOS service: on success value is a handle or a byte count,
// on failure it is the DOS error number.
struct DosResult {
    bool failed;
    uint16_t value;
};

struct DosSize {
    bool failed;
    uint32_t size;
};

enum : uint16_t {
    dosErrorFileNotFound = 2,
    dosErrorPathNotFound = 3,
    dosErrorTooManyOpenFiles = 4,
    dosErrorAccessDenied = 5,
    dosErrorInvalidHandle = 6,
};

// Bit 7 of the device information word: the handle is a device, not a file.
enum : uint16_t { dosDeviceBit = 0x80 };

class DosBios {
public:
    // DOS file and process services. Names are NUL-terminated DOS names;
    // transfers go from or to real-mode memory at segment:0.
    virtual DosResult openRead(const char* name) = 0;                  // 3Dh, mode 0
    virtual DosResult openWrite(const char* name) = 0;                 // 3Dh, mode 1
    virtual DosResult createFile(const char* name) = 0;                // 3Ch, attributes 0
    virtual DosResult readFile(uint16_t handle, uint16_t segment, uint16_t count) = 0;   // 3Fh
    virtual DosResult writeFile(uint16_t handle, uint16_t segment, uint16_t count) = 0;  // 40h
    virtual DosSize seekEnd(uint16_t handle) = 0;                      // 42h, method 2, 0
    virtual DosSize seekStart(uint16_t handle) = 0;                    // 42h, method 0, 0
    // 3Eh: false when DOS could not write the file's last data or entry.
    virtual bool closeFile(uint16_t handle) = 0;
    virtual void deleteFile(const char* name) = 0;                     // 41h
    // 44h/00h: the handle's device information word (DX), dosDeviceBit set
    // for a device; for a file the low bits are the drive (0 is A:).
    virtual DosResult deviceInformation(uint16_t handle) = 0;

    // 5Ah: path is a directory ending in '\' (DOS 5 and later take an empty
    // one as the root) with 13 free bytes after its NUL; DOS appends the new
    // file's name there.
    virtual DosResult createUniqueFile(char* path) = 0;
    virtual bool renameFile(const char* from, const char* to) = 0;     // 56h: true on success

    [[noreturn]] virtual void exitProcess(uint8_t code) = 0;           // 4Ch

    virtual uint8_t getVideoMode() = 0;                                // 10h/0Fh
    virtual void setVideoMode(uint8_t mode) = 0;                       // 10h/00h, clears the screen
    virtual void setCursorShape(uint16_t shape) = 0;                   // 10h/01h, start line high

    virtual bool keyWaiting() = 0;                                     // 16h/11h
    virtual KeyCode readKey() = 0;                                     // 16h/10h
};
