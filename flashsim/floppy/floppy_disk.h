// A floppy image as the board's drive A: for one run: its files copied out
// with mtools into a folder of their own (read-only files without write
// permission), which the simulated DOS works in; afterwards, when the run
// changed anything, a new image is made from a copy of the old one with the
// changes put in, and renamed over it. A failure leaves the old image.
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/services/dos.h"
#include "flashsim/floppy/mtools.h"

namespace flashsim {

class FloppyDisk {
public:
    // Throws std::runtime_error when the image cannot be read as a FAT floppy
    // or another run holds it.
    explicit FloppyDisk(const std::filesystem::path& image);
    ~FloppyDisk();
    FloppyDisk(const FloppyDisk&) = delete;
    FloppyDisk& operator=(const FloppyDisk&) = delete;

    // hardDisk: the run has a drive C: as well.
    sim::FloppyDrive drive(bool hardDisk) const;
    // Puts the run's changes into the image; false when there were none.
    // Throws std::runtime_error naming the image when it cannot.
    bool saveIfChanged();

private:
    struct Held {
        std::vector<uint8_t> bytes;
        FatAttributes attributes;
        unsigned long inode = 0;  // follows a file the run renamed
    };
    std::map<std::string, Held> filesNow() const;
    void copyOutAll(const std::vector<FatEntry>& entries);
    void removeCopies();

    std::filesystem::path image_;
    // Held on the image for the run; closed also when the constructor throws.
    struct Lock {
        int fd = -1;
        ~Lock();
    } lock_;
    std::filesystem::path folder_;
    FatGeometry geometry_;
    std::map<std::string, Held> atStart_;    // DOS path -> what the image held
};

}  // namespace flashsim
