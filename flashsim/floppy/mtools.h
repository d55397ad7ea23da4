// SPDX-License-Identifier: GPL-2.0-or-later
// Floppy images through Debian's mtools: every command run with an explicit
// argument list (never a shell), its standard input empty, and an environment
// of our own, so that no user configuration (~/.mtoolsrc, MTOOLS_* variables)
// changes what a command does. Images are named with -i; nothing is mounted.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace flashsim {

struct MtoolsRun {
    int status = -1;  // the command's exit status; -1 when it did not run to its end
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs an mtools command (program "mcopy", "mdir" ...) with args; a program
// that cannot be started is status -1 with the reason in err.
MtoolsRun runMtools(const std::string& program, const std::vector<std::string>& args);

// Whether the mtools programs (and dosfstools' fsck.fat) can be run here;
// the message says what to install.
std::string mtoolsMissing();

// DOS attributes as the image holds them.
struct FatAttributes {
    bool readOnly = false, hidden = false, system = false, archive = false;
};

// One entry of an image as DOS sees it: its path from the root by the short
// (8.3) names, '/' between the parts, upper case ("DOS/EMM386.EXE"); and by
// the image's own names, the long ones where it has them
// ("Long Folder/longname1.bin"), which mtools takes as well.
struct FatEntry {
    std::string path;
    std::string ownPath;
    bool directory = false;
    FatAttributes attributes;
    uint32_t slots = 1;  // directory entries it takes: its short one and those of its long name
    uint32_t clusters = 0;  // a folder's: the clusters its entries lie in
};

struct FatGeometry {
    uint32_t clusterBytes = 0;
    uint64_t freeClusters = 0;
    // The root directory's fixed number of entries, and how many are taken
    // (by files, folders, long names and the volume label).
    uint32_t rootSlots = 0;
    uint32_t rootSlotsTaken = 0;
};

// Every file and folder of the image, folders before what they hold, in the
// order of their directories; throws std::runtime_error naming the image
// when mtools cannot read it.
std::vector<FatEntry> listImage(const std::filesystem::path& image);
FatGeometry geometryOf(const std::filesystem::path& image);

// Throws std::runtime_error naming the image as `shownAs` unless it is a
// sound FAT12 floppy: a regular file of the size its boot sector describes,
// no larger than the largest floppy, FAT12, and passed by dosfstools'
// `fsck.fat -n` (a volume label that differs between the boot sector and the
// root directory is no fault to DOS and passes).
void checkSoundFloppy(const std::filesystem::path& image, const std::string& shownAs);

// Each throws std::runtime_error with mtools' own words when it fails.
void formatImage(const std::filesystem::path& image, int kilobytes);
// Gives the image a volume label and serial number (boot sector and root).
void labelImage(const std::filesystem::path& image, const std::string& label, uint32_t serial);
void copyOut(const std::filesystem::path& image, const std::string& dosPath,
             const std::filesystem::path& host);
// Files of one folder of the image, by their paths there, into an existing
// host folder under the names they are given by (a short name stays short),
// in one command.
void copyOutInto(const std::filesystem::path& image, const std::vector<std::string>& dosPaths,
                 const std::filesystem::path& hostFolder);
// Replaces a file of that name; a disk too full is the message "disk full".
void copyIn(const std::filesystem::path& image, const std::filesystem::path& host,
            const std::string& dosPath);
// Puts a new file on the image; one that finds the name taken (by a short or
// a long name) fails, and nothing is written over.
void copyInNew(const std::filesystem::path& image, const std::filesystem::path& host,
               const std::string& dosPath);
void makeFolder(const std::filesystem::path& image, const std::string& dosPath);
void removeFile(const std::filesystem::path& image, const std::string& dosPath);
void removeFolder(const std::filesystem::path& image, const std::string& dosPath);
void setAttributes(const std::filesystem::path& image, const std::string& dosPath,
                   const FatAttributes& attributes);

}  // namespace flashsim
