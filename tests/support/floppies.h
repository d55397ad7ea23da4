// SPDX-License-Identifier: GPL-2.0-or-later
// Small FAT12 floppy images for the tests, made and read with mtools as a
// user would: fresh ones, fake DOS boot floppies, and what an image holds.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace floppies {

using Bytes = std::vector<uint8_t>;

// A fresh image of that many kilobytes (1440, 1200, 720, 360), empty.
void format(const std::filesystem::path& image, int kilobytes);
// Puts bytes onto the image under a DOS path ("IO.SYS", "DOS/A.BIN").
void put(const std::filesystem::path& image, const std::string& dosPath, const Bytes& bytes);
void put(const std::filesystem::path& image, const std::string& dosPath, const std::string& text);
// A folder on the image ("SUB").
void makeFolder(const std::filesystem::path& image, const std::string& dosPath);
// mattrib letters: "+r", "+h +s".
void mark(const std::filesystem::path& image, const std::string& dosPath, const std::string& attributes);
// Boot code in place of mformat's stub, its parameter block kept, modelling
// what tells DOS's boot code from a stub: a DOS loader (MS-DOS's pair or PC
// DOS's) reads the disk through INT 13h and names the pair in directory form;
// a message stub prints and waits, naming nothing.
enum class BootCode { msDos, pcDos, messageStub };
void putBootCode(const std::filesystem::path& image, BootCode code);
// A boot floppy as far as a check can see: MS-DOS's model boot code, then
// IO.SYS and MSDOS.SYS of the given sizes (hidden, system, read-only) as the
// first two root entries, and COMMAND.COM.
void makeBootFloppy(const std::filesystem::path& image, int kilobytes, size_t ioBytes,
                    size_t msdosBytes, size_t commandBytes);
// Every file of the image (folders left out): its path, as mtools lists it, and bytes.
std::map<std::string, Bytes> files(const std::filesystem::path& image);
// One file's bytes.
Bytes file(const std::filesystem::path& image, const std::string& dosPath);
// Whether the file carries the read-only attribute.
bool readOnly(const std::filesystem::path& image, const std::string& dosPath);
// Free bytes as mdir counts them.
uint64_t freeBytes(const std::filesystem::path& image);

// The image's own names of its files and folders, as `mdir -/ -b` lists them
// (the long name where an entry has one: "longname1.bin").
std::vector<std::string> ownNames(const std::filesystem::path& image);
// Whether dosfstools' fsck.fat -n finds the image sound.
bool sound(const std::filesystem::path& image);
// Fills the root directory with small files (FILL0001.TXT ...) until only
// slotsLeft of its entries are free.
void fillRootDirectory(const std::filesystem::path& image, int slotsLeft);

Bytes readHost(const std::filesystem::path& path);
void writeHost(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace floppies
