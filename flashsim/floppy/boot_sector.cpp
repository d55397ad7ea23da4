// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/floppy/boot_sector.h"

#include <algorithm>
#include <cstring>

namespace flashsim {

namespace {

// Judges from the image alone whether a floppy starts DOS. bootGeometry turns the parameter block
// into sizes and offsets, and refuses figures that fit no floppy. judgeBootCode goes no further
// when that fails. Otherwise it has the boot code examined first, since this finds which system
// file pair the code names, and then looks for that pair in the root directory. Faults travel as
// text for people, with an empty string for no fault, and a verdict can carry one from each half.
constexpr size_t signatureAt = 510;
constexpr size_t parameterBlockEnd = 0x24;  // the BPB of DOS 3 and later ends here
constexpr size_t directoryEntryBytes = 32;
constexpr size_t directoryNameBytes = 11;
constexpr uint8_t entryUnused = 0x00, entryDeleted = 0xE5;
constexpr uint8_t attributeVolume = 0x08;
constexpr uint8_t biosDiskCall[2] = {0xCD, 0x13};  // INT 13h
constexpr uint64_t largestFloppyBytes = 2880 * 1024;

// A system file pair as people name it and as the root directory holds it.
struct SystemPair {
    const char* io;
    const char* dos;
    const char* ioEntry;
    const char* dosEntry;
};
constexpr SystemPair systemPairs[] = {
    {"IO.SYS", "MSDOS.SYS", "IO      SYS", "MSDOS   SYS"},
    {"IBMBIO.COM", "IBMDOS.COM", "IBMBIO  COM", "IBMDOS  COM"},
};

// Little-endian: the bytes 00 02 give 0x0200, which is 512. Nothing is checked here, so the caller
// must know that at + 1 lies inside the vector.
uint32_t word(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t dword(const std::vector<uint8_t>& b, size_t at) {
    return word(b, at) | static_cast<uint32_t>(word(b, at + 2)) << 16;
}

// The range is half open, and a match must lie wholly before `to`. The caller keeps `from` at or
// below `to` and both within the vector.
bool holds(const std::vector<uint8_t>& b, size_t from, size_t to, const void* what, size_t size) {
    const uint8_t* w = static_cast<const uint8_t*>(what);
    return std::search(b.begin() + from, b.begin() + to, w, w + size) != b.begin() + to;
}

// Where byte 0's jump leads; 0 when byte 0 is no jump.
size_t jumpTarget(const std::vector<uint8_t>& b) {
    // The displacement is signed and counts from the end of the jump, which is 2 bytes long for EB
    // and 3 for E9: EB 3C leads to 2 + 60 = 62.
    const int target = b[0] == 0xEB   ? 2 + static_cast<int8_t>(b[1])
                       : b[0] == 0xE9 ? 3 + static_cast<int16_t>(word(b, 1))
                                      : 0;
    // A jump to before the sector becomes 0 too, which bootCodeFault refuses as lying below the
    // end of the parameter block.
    return target < 0 ? 0 : static_cast<size_t>(target);
}

// The boot code's own faults; empty when it is a loader of `pair`.
std::string bootCodeFault(const std::vector<uint8_t>& b, const SystemPair*& pair) {
    pair = nullptr;
    if (b[signatureAt] != 0x55 || b[signatureAt + 1] != 0xAA)
        return "its boot sector has no boot signature (0x55 0xAA at byte 510)";
    const size_t code = jumpTarget(b);
    // The upper bound also keeps the ranges searched below from running backwards.
    if (code < parameterBlockEnd || code >= signatureAt)
        return "its boot sector does not start with a jump to boot code";
    for (const SystemPair& p : systemPairs)
        if (holds(b, code, signatureAt, p.ioEntry, directoryNameBytes) &&
            holds(b, code, signatureAt, p.dosEntry, directoryNameBytes))
            pair = &p;
    if (!pair)
        return "its boot sector holds no DOS boot code: the code names no system files to load "
               "(a formatter's stub that prints a message or starts the next drive)";
    // `pair` stays set when this fails, so the directory is still judged against the pair the code
    // names.
    if (!holds(b, code, signatureAt, biosDiskCall, sizeof biosDiskCall))
        return "its boot sector holds no DOS boot code: the code never reads the disk";
    return {};
}

// The root directory slots, in order, as far as the image holds them.
std::vector<std::string> rootNames(const std::vector<uint8_t>& floppy, const BootGeometry& g) {
    std::vector<std::string> names;
    for (uint32_t slot = 0; slot < g.rootEntries; ++slot) {
        const uint64_t at = g.rootOffset() + uint64_t{slot} * directoryEntryBytes;
        // The size test must come first, as it guards the read of floppy[at]. A first byte of 0
        // ends the directory, so later slots are not looked at.
        if (at + directoryEntryBytes > floppy.size() || floppy[at] == entryUnused) break;
        const bool file = floppy[at] != entryDeleted && !(floppy[at + 11] & attributeVolume);
        // A deleted entry or a volume label keeps its place as an empty string, so that positions
        // stay true: with a label in slot 1, IO.SYS in the next slot counts as entry 2.
        names.push_back(file ? std::string(floppy.begin() + at, floppy.begin() + at + directoryNameBytes)
                             : std::string());
    }
    return names;
}

// 1-based slot of a name, 0 when absent.
size_t slotOf(const std::vector<std::string>& names, const char* entry) {
    const auto at = std::find(names.begin(), names.end(), entry);
    return at == names.end() ? 0 : static_cast<size_t>(at - names.begin()) + 1;
}

std::string pairNames(const SystemPair& p) { return std::string(p.io) + " and " + p.dos; }

// The system files' own fault; empty when `pair` (or, with none named by the
// boot code, either pair) stands first in the root directory.
std::string systemFilesFault(const std::vector<std::string>& names, const SystemPair* pair) {
    const SystemPair* present = nullptr;
    for (const SystemPair& p : systemPairs) {
        // Comparing addresses is enough, because bootCodeFault points `pair` into this same table.
        if (pair && &p != pair) continue;
        const size_t io = slotOf(names, p.ioEntry), dos = slotOf(names, p.dosEntry);
        if (io == 1 && dos == 2) return {};
        if (io && dos) {
            return pairNames(p) + " are entries " + std::to_string(io) + " and " +
                   std::to_string(dos) + " of its root directory, where DOS's boot code loads "
                   "only the first two";
        }
        // Only remembered, not returned, because the other pair may still be found whole.
        if (io || dos) present = &p;
    }
    if (present) return "it holds only one of the system files " + pairNames(*present);
    return pair ? "it holds no system files " + pairNames(*pair)
                : "it holds no system files (IO.SYS and MSDOS.SYS, or IBMBIO.COM and IBMDOS.COM)";
}

}  // namespace

std::optional<BootGeometry> bootGeometry(const std::vector<uint8_t>& b, std::string& reason) {
    if (b.size() < bootSectorBytes) {
        reason = "it is shorter than a boot sector";
        return std::nullopt;
    }
    BootGeometry g;
    g.sectorBytes = word(b, 0x0B);
    g.reservedSectors = word(b, 0x0E);
    g.fats = b[0x10];
    g.rootEntries = word(b, 0x11);
    // A 16-bit count of zero means that the count is in the 32-bit field at 0x20.
    g.totalSectors = word(b, 0x13) ? word(b, 0x13) : dword(b, 0x20);
    g.sectorsPerFat = word(b, 0x16);
    // A power of two shares no bit with the number below it: 512 & 511 is 0, but 768 & 767 is 512.
    const bool sectorSize = g.sectorBytes >= 128 && g.sectorBytes <= 4096 &&
                            (g.sectorBytes & (g.sectorBytes - 1)) == 0;
    // For 2880 sectors of 512 bytes, one reserved sector and two FATs of 9, the floppy has
    // 1,474,560 bytes and its root directory starts at (1 + 18) * 512 = 9,728.
    if (!sectorSize || g.reservedSectors == 0 || g.fats == 0 || g.sectorsPerFat == 0 ||
        g.rootEntries == 0 || g.totalSectors == 0 || g.floppyBytes() > largestFloppyBytes ||
        g.rootOffset() >= g.floppyBytes()) {
        reason = "its boot sector describes no floppy (no FAT floppy's parameter block)";
        return std::nullopt;
    }
    return g;
}

BootVerdict judgeBootCode(const std::vector<uint8_t>& floppy) {
    BootVerdict verdict;
    std::string geometryFault;
    const std::optional<BootGeometry> g = bootGeometry(floppy, geometryFault);
    if (!g) {
        verdict.reason = geometryFault;
        return verdict;
    }
    const SystemPair* pair = nullptr;
    // Must run before systemFilesFault, which takes the pair found here.
    const std::string code = bootCodeFault(floppy, pair);
    const std::string files = systemFilesFault(rootNames(floppy, *g), pair);
    if (code.empty() && files.empty()) {
        verdict.bootsDos = true;
        // `pair` is not null here: bootCodeFault returns an empty string only after it has found
        // one.
        verdict.systemFiles = std::string(pair->io) + ", " + pair->dos;
        return verdict;
    }
    verdict.reason = code.empty() ? files : files.empty() ? code : code + "; " + files;
    return verdict;
}

}  // namespace flashsim
