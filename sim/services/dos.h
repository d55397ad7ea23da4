// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated DOS over a host folder, which is drive C:\, and optionally a
// floppy's files in another, drive A:, which is then the current drive. File services with
// DOS handles and error numbers, the disk faults, the Ctrl-C check and the
// critical-error road through the program's handler in the vector table.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/services/disk_fault.h"

namespace sim {

class Board;
class SimBios;

// Calls the handler whose far address (segment high, offset low) stands in the
// vector table; the native and emulated runners each know how.
class HandlerCaller {
public:
    virtual ~HandlerCaller() = default;
    virtual bool breakHandlerSaysGoOn(uint32_t farAddress) = 0;
    virtual uint8_t criticalErrorAction(uint32_t farAddress) = 0;  // 3: fail
};

// Drive A: as the board's DOS sees it: the host folder holding the floppy's
// files, and the room its FAT has left when the run starts. A file takes
// whole clusters; a write past the room writes what fits. The root directory
// holds a fixed number of entries, some taken by what the folder does not
// show (the volume label, long names, which DOS never frees): a new entry in
// a full one is refused with error 5, as DOS refuses it. On a write-protected
// floppy every call that would write it meets a critical error, once DOS has
// found what the call names. A folder's entries lie in its clusters: a new
// one in a full folder takes a free cluster for it first, out of the files'
// room, and with none free the call fails with error 5.
struct FolderEntries {
    uint32_t entries = 0;  // what its clusters hold
    uint32_t hidden = 0;   // taken by what the host folder does not show: "." and "..", long names
};

struct FloppyDrive {
    std::filesystem::path root;
    uint32_t clusterBytes = 512;
    uint64_t freeClusters = 0;
    bool hardDisk = true;  // false: a machine with no drive C:
    uint32_t rootEntries = 224;
    uint32_t rootEntriesHidden = 0;
    bool writeProtected = false;
    std::map<std::filesystem::path, FolderEntries> folders;  // by host path, under root
};

struct DosAnswer {
    bool failed = false;
    uint32_t value = 0;  // handle, count or size; DOS error number when failed
};

enum : uint16_t { dosErrorFailOnInt24 = 0x53 };

// Maps a DOS name to a path inside root or to a device; nullopt with the DOS
// error (2, 3 or 5) for names DOS refuses or that would leave the folder.
// (SimDos first takes the drive off a name and picks that drive's root.)
// - An optional drive "C:" or "c:"; any other drive gives 3.
// - '\' and '/' both separate; one leading separator means the root. An
//   empty component anywhere else ("a\\b", "\\server\x", a trailing
//   separator) gives 3.
// - ".." above the root gives 3; so does a missing or non-directory
//   component on the way, and any of * ? : " + , ; < = > [ ] | (past the
//   drive) or a control character (below 0x20, and 0x7F).
// - Each component is read as DOS does: upper case, the name cut to 8
//   characters and the extension to 3 ("longname1.bin" is LONGNAME.BIN). A
//   second dot or an empty name gives 2 as the last component, 3 on the way.
// - Device names (CON NUL AUX PRN COM1-4 LPT1-3 CLOCK$ CONFIG$, any
//   extension) as the last component, in a folder that exists, are the
//   device: no path, no error, device names it. On the way they give 3.
// - Each component matches an existing host entry regardless of case; a
//   missing one is taken in its 8.3 form, as DOS would create it. A host
//   entry whose name is no 8.3 name is outside DOS's view: it matches
//   nothing. One that matches two entries (names differing only in case,
//   which a DOS disk cannot hold) gives 5, so neither is touched.
// - A symlink is resolved and must stay inside the folder. One that leads
//   outside, or nowhere, is not there: 2 as the last component, 3 on the
//   way, as for a missing entry; its entry is kept (outsideLink), so that a
//   create or a rename onto it is refused (5) and the host never follows it.
struct MappedName {
    std::optional<std::filesystem::path> path;  // what the name reaches, links resolved
    std::filesystem::path entry;  // the folder entry itself: a link stays a link
    uint16_t error = 0;
    std::string device;  // the DOS device the name is ("NUL"), never a host file
    bool outsideLink = false;  // the name is a link that leads out of the folder
    bool isDevice() const { return !device.empty(); }
};
MappedName mapDosName(const std::filesystem::path& root, const std::string& dosName);

// Handles 5 to 19 (a job file table of 20, the standard devices below 5 are
// not modelled: they give 6). Every call first checks that interrupts are on
// (else a counted violation and a failed answer with value 0); the file calls
// then take a waiting ^C (BREAK ON) to the handler in slot 23h: go on, and
// the call proceeds; otherwise, or with DOS's own handler still in the slot,
// the program ends (exit, code 0) and the call fails with value 0. A critical
// error (a not-ready drive, a write or close fault) goes to the handler in slot 24h: fail (3), ignore or an unknown code
// fail the call with 0x53, retry meets the error again (a few times, then
// fail), abort ends the program (exit, code 0); DOS's own handler in the slot
// fails the call as well. Read-only means the host file lacks owner write
// permission. A device opens and creates in any mode and takes a handle; it
// reads nothing, takes every write, seeks to 0 and cannot be deleted or
// renamed (5). Delete and rename act on the folder entry (a symlink itself),
// and a delete gives its file's bytes back to a disk-full limit. Seek takes methods 0, 1 and 2 (else, or a position below 0,
// error 1). A write of 0 bytes cuts the file at the current position.
// DOS's own handlers (int 22h-24h) are IRETs at 0070:0180-01A0 (linear
// 0x880-0x8A0), which no program may overlap.
class SimDos {
public:
    SimDos(Board& board, SimBios& bios, std::filesystem::path root,
           std::vector<DiskFault> faults, std::optional<FloppyDrive> floppy = std::nullopt);
    ~SimDos();
    void setHandlerCaller(HandlerCaller* caller);

    // The program segment prefix at pspSegment; its word at offset 2 is
    // topParagraph. Below it the memory control blocks MS-DOS builds: the
    // program's own (owner the PSP, reaching topParagraph), a free block up
    // to memoryTop when the program's ends below it and, with memoryTop
    // upperMemoryLinkTop, DOS's block there reaching over to one free
    // upper-memory block, the last of the chain.
    void buildPsp(uint16_t pspSegment, uint16_t topParagraph, uint16_t memoryTop);
    // Power-on vectors for 23h and 24h (DOS's own handlers).
    void powerOnVectors();
    uint32_t originalVector(uint8_t interrupt) const;

    // accessMode is the low bits of AL: 0 read, 1 write, 2 both. A file DOS
    // may not write (read only) opens only for reading.
    DosAnswer openFile(const std::string& name, uint8_t accessMode);
    DosAnswer openRead(const std::string& name) { return openFile(name, 0); }
    DosAnswer createFile(const std::string& name);
    DosAnswer readFile(uint16_t handle, uint32_t linear, uint16_t count);
    DosAnswer writeFile(uint16_t handle, uint32_t linear, uint16_t count);
    DosAnswer seek(uint16_t handle, uint8_t method, int32_t offset);
    DosAnswer closeFile(uint16_t handle);
    DosAnswer deleteFile(const std::string& name);
    // 4400h: the device information word of an open handle (bit 7: a device).
    DosAnswer deviceInformation(uint16_t handle);
    // directory as typed, with or without its trailing '\' ("" and "C:" are
    // the root); created: directory, a '\' if it had none (also after "" and
    // "C:", as DOS 5 and later do), and the 8-hex-digit name.
    DosAnswer createUniqueFile(const std::string& directory, std::string& created);
    DosAnswer renameFile(const std::string& from, const std::string& to);
    void exitProcess(uint8_t code);  // ends the run with exit

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace sim
