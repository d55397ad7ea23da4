// SPDX-License-Identifier: GPL-2.0-or-later
// What the simulated DOS can be told to fail at: a full disk, a short read, a
// not-ready drive, and a delete, rename, write or close that goes wrong.
#pragma once
#include <cstdint>
#include <string>

namespace sim {

enum class DiskFaultKind {
    diskFull,
    shortRead,
    critical,
    deleteError,
    renameError,  // renaming a file onto the name
    writeError,   // a write that would take the file past bytes
    closeError,   // closing the file after writing to it
};

struct DiskFault {
    DiskFaultKind kind;
    uint64_t bytes = 0;     // diskFull: the room left; writeError: the size the file may reach
    std::string name;       // a DOS name, "*" for any file; empty for diskFull and nth
    uint32_t nth = 0;       // deleteError, renameError: the Nth such call of the run (1-based)
    bool once = false;
};

}  // namespace sim
