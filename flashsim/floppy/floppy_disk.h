// SPDX-License-Identifier: GPL-2.0-or-later
// A floppy image as the board's drive A: for one run, as DOS sees it: its
// files copied out with mtools under their short (8.3) names into a folder of
// their own (read-only files without write permission), which the simulated
// DOS works in. A writable image gets a copy beside it at once, so that the
// room for the changes is had before the run; afterwards, when the run
// changed anything, the changes are put into that copy and it is renamed
// over the image, with the image's owner and mode. A failure leaves the old
// image; so does a signal (the temporaries go with it).
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "flashsim/files/tool_files.h"
#include "flashsim/floppy/mtools.h"
#include "sim/services/dos.h"

namespace flashsim {

class FloppyDisk {
public:
    // Throws std::runtime_error naming the image when it is no sound FAT12
    // floppy, cannot be read or another run holds it.
    explicit FloppyDisk(const std::filesystem::path& image);
    ~FloppyDisk();
    FloppyDisk(const FloppyDisk&) = delete;
    FloppyDisk& operator=(const FloppyDisk&) = delete;

    // hardDisk: the run has a drive C: as well.
    sim::FloppyDrive drive(bool hardDisk) const;
    // Why the floppy is write-protected for the run (its mode denies writing,
    // its folder cannot take the new image, the host disk has no room for
    // it); empty when it is not.
    const std::string& writeProtection() const { return protection_; }
    // Puts the run's changes into the image; false when there were none.
    // Throws std::runtime_error naming the image when it cannot.
    bool saveIfChanged();

private:
    struct Held {
        std::vector<uint8_t> bytes;
        FatAttributes attributes;
        ino_t inode = 0;  // follows a file the run renamed or wrote in place
    };
    bool saveChanges();
    std::map<std::string, Held> filesNow() const;
    void copyOutAll(const std::vector<FatEntry>& entries);
    void stageCopy(const struct ::stat& image);
    void putChanges(const std::map<std::string, Held>& now);
    std::runtime_error named(const std::runtime_error& error) const;

    std::filesystem::path image_;
    std::string shown_;  // the image as the user named it
    // Held on the image for the run; closed also when the constructor throws.
    struct Lock {
        int fd = -1;
        ~Lock();
    } lock_;
    TemporaryFolder folder_;
    std::filesystem::path drive_;  // drive A:'s files, in folder_
    std::filesystem::path pinned_;  // a link to each first file, so no inode is reused
    std::optional<StagedFile> staged_;
    unsigned mode_ = 0;
    FatGeometry geometry_;
    std::map<std::string, std::string> ownPath_;  // DOS path -> the image's own name
    std::map<std::string, Held> atStart_;           // DOS path -> what the image held
    std::map<std::string, sim::FolderEntries> folderEntries_;  // DOS path of a folder -> its entries
    std::string protection_;
};

}  // namespace flashsim
