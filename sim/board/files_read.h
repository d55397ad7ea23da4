// SPDX-License-Identifier: GPL-2.0-or-later
// The bytes the program has read from files through DOS, as a tool needs them
// to tell what the flash part holds at the end of a run: the file read last
// before the part last changed (an erase or a byte programmed).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct FilesRead {
    // A file is kept to this many bytes: far more than any image, so that a
    // longer one still shows as too long, and a program reading a large file
    // costs no more.
    enum : size_t { keptLimit = 1 << 20 };

    struct File {
        std::vector<uint8_t> bytes;  // read in order from the file's start
        uint64_t partChangesBefore = 0;
        bool any = false;
    };
    File latest;
    File beforeLatest;  // the one read before it that the part changed after
    uint16_t handle = 0;

    // A read of `count` bytes at `position` of the file open on `handle`;
    // partChanges: the part's erases and bytes programmed so far in the run.
    void took(uint16_t fileHandle, uint64_t position, const uint8_t* data, size_t count,
              uint64_t partChanges) {
        const bool anew = !latest.any || fileHandle != handle || position == 0;
        if (anew) {
            if (latest.any && partChanges > latest.partChangesBefore) beforeLatest = latest;
            latest = File{{}, partChanges, true};
            handle = fileHandle;
        }
        if (position != latest.bytes.size()) return;  // a read elsewhere in the file
        latest.bytes.insert(latest.bytes.end(), data,
                            data + std::min<size_t>(count, keptLimit - latest.bytes.size()));
    }

    // The file read last before the part last changed; none when the part
    // has not changed since a file was read.
    const File* lastBeforeChange(uint64_t partChanges) const {
        if (latest.any && partChanges > latest.partChangesBefore) return &latest;
        if (beforeLatest.any) return &beforeLatest;
        return nullptr;
    }
};

}  // namespace sim
