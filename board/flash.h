// SPDX-License-Identifier: GPL-2.0-or-later
// The 28F001 flash part at the top of the 4 GiB address space.
#pragma once
#include <stdint.h>

enum : uint32_t {
    flashWindowBase = 0xFFFE0000,
    flashWindowLast = 0xFFFFFFFF,
    flashLastWord = 0xFFFFFFFC,
    flashBytes = 0x20000,
    flashWords = 0x8000,
    blankWord = 0xFFFFFFFF,
    erasePollLimit = 0x5400000,   // status reads after an erase
    programPollLimit = 0x200,     // status reads after a programmed byte
    // Copies of the part taken before a proven copy gives up on a part that
    // never reads the same twice.
    copyProofLimit = 3,
};

enum FlashCommand : uint8_t {
    flashReadArray = 0xFF,
    flashIntelligentIdentifier = 0x90,
    flashClearStatus = 0x50,
    flashEraseSetup = 0x20,
    flashEraseConfirm = 0xD0,
    flashProgramSetup = 0x40,
};

enum FlashStatus : uint8_t {
    flashStatusReady = 0x80,
    flashStatusEraseError = 0x20,
    flashStatusProgramError = 0x10,
    flashStatusVppLow = 0x08,
    // An erase fails on an erase error or Vpp low; a byte on ready still
    // clear (tested inverted), a program error or Vpp low.
    eraseFailureMask = flashStatusEraseError | flashStatusVppLow,
    programFailureMask = flashStatusReady | flashStatusProgramError | flashStatusVppLow,
};

// What an erase came to. A part still busy when the poll limit runs out takes
// no command but Read Status until it is reset: nothing written reaches it.
enum EraseResult : uint8_t {
    blockErased,
    eraseFailed,    // an error bit, or the word at the address not blank after
    partStillBusy,
};

enum : uint16_t { flashIdentity28F001 = 0x9489 };   // device code high, manufacturer low

// Where the restoration erases, lowest first. Four are the part's blocks: the
// main block (0xFFFE0000), the two parameter blocks (0xFFFFC000, 0xFFFFD000)
// and the boot block (0xFFFFE000). The other four (0xFFFEC000 to 0xFFFF0000)
// lie inside the main block and erase it again.
constexpr uint32_t recoveryEraseAddresses[] = {
    0xFFFE0000, 0xFFFEC000, 0xFFFED000, 0xFFFEE000,
    0xFFFF0000, 0xFFFFC000, 0xFFFFD000, 0xFFFFE000,
};

struct FlashIdentity {
    uint8_t manufacturer;
    uint8_t device;
};

// The start of the flash-access order: A20 opened twice, then flat access.
// Interrupts stay off.
void enterFlashAccessOrder();
// The start of the order and then the bridge's BIOS window opened. Gives the
// window byte found. Interrupts stay off.
uint8_t openFlashAccess();

FlashIdentity identifyFlash();
// Each opens flash access, flushes the caches and closes the access again
// (interrupts back on): the part proven into workImage (copyFlashPartProven),
// and the top imageSize bytes of the part against workImage.
bool readFlashPart();
bool compareFlashTop();
// Flash access opened and the caches flushed, so that bulk reads see the part
// itself; gives the window byte found. Interrupts stay off.
uint8_t openFlashForBulk();
// The loops inside them, for a caller that holds the access open itself.
void copyFlashPart(uint32_t to);
// The part copied to `to` until a second read agrees with the copy, at most
// copyProofLimit copies, the caches flushed after each copy and each compare.
// False when no copy was agreed.
bool copyFlashPartProven(uint32_t to);
bool flashTopEquals(uint32_t image, uint32_t size);  // stops at the first difference
EraseResult eraseBlock(uint32_t address);
uint8_t programByte(uint32_t address, uint8_t data);
bool programFailed(uint8_t status);
void readArrayMode(uint32_t address);
void clearFlashStatus(uint32_t address);
