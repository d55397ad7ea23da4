// SPDX-License-Identifier: GPL-2.0-or-later
// A floppy's boot sector read as the machine and DOS read it: the geometry in
// its parameter block (how many bytes are the floppy's own), and whether the
// machine would start DOS from it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace flashsim {

constexpr size_t bootSectorBytes = 512;

// The figures of the BIOS parameter block that place the floppy's parts.
struct BootGeometry {
    uint32_t sectorBytes = 0;
    uint32_t reservedSectors = 0;
    uint32_t fats = 0;
    uint32_t sectorsPerFat = 0;
    uint32_t rootEntries = 0;
    uint64_t totalSectors = 0;
    uint64_t floppyBytes() const { return totalSectors * sectorBytes; }
    uint64_t rootOffset() const {
        return uint64_t{reservedSectors + fats * sectorsPerFat} * sectorBytes;
    }
};

// The geometry of a boot sector (at least 512 bytes); nullopt with the reason
// when its figures cannot describe a floppy.
std::optional<BootGeometry> bootGeometry(const std::vector<uint8_t>& sector, std::string& reason);

// Whether the machine starts DOS from the floppy (its whole image): the boot
// sector carries DOS's own boot code and the system files it loads are the
// first two root directory entries. A DOS boot sector is told by what a
// loader of the system files needs and a formatter's stub lacks:
// - the signature 0x55 0xAA at its end;
// - a jump at byte 0 (EB xx or E9 xx xx) to code past the parameter block;
// - that code reads the disk through the BIOS (INT 13h, bytes CD 13);
// - it holds the directory forms of the pair it loads, "IO      SYS" and
//   "MSDOS   SYS" (MS-DOS) or "IBMBIO  COM" and "IBMDOS  COM" (PC DOS), as
//   the loader compares them with the first two root entries.
// A stub that prints a message, starts the next drive (mtools' own) or
// reboots names no such pair.
struct BootVerdict {
    bool bootsDos = false;
    std::string systemFiles;  // "IO.SYS, MSDOS.SYS" when it boots
    std::string reason;       // why not, for people
};
BootVerdict judgeBootCode(const std::vector<uint8_t>& floppy);

}  // namespace flashsim
