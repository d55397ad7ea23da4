// SPDX-License-Identifier: GPL-2.0-or-later
// The function numbers of the DOS (21h), video (10h) and keyboard (16h)
// services the program uses: one table for the real-mode caller and for the
// emulated machine that answers it.
#pragma once
#include <stdint.h>

enum DosFunction : uint8_t {
    dosOpen = 0x3D,
    dosCreate = 0x3C,
    dosRead = 0x3F,
    dosWrite = 0x40,
    dosSeek = 0x42,
    dosClose = 0x3E,
    dosDelete = 0x41,
    dosIoctl = 0x44,
    dosCreateUnique = 0x5A,
    dosRename = 0x56,
    dosExit = 0x4C,
};

enum IoctlFunction : uint8_t {
    ioctlDeviceInformation = 0x00,
};

enum VideoFunction : uint8_t {
    videoSetMode = 0x00,
    videoSetCursorShape = 0x01,
    videoGetMode = 0x0F,
};

enum KeyboardFunction : uint8_t {
    keyboardRead = 0x10,
    keyboardPeek = 0x11,
};
